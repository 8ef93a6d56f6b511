#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA2.h"
#include "iec/IECBUS.h"
#include "tests/support/RecordingPeripheral.h"

namespace {

// CIA2 and one recording device on a bus, port A's serial bits made outputs and all lines released.
struct PortABus {
    PortABus() {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        bus.attach(8, &device);
        bus.reset();
        cia.reset();
        cia.writeRegister(0xDD00, 0x00);
        cia.writeRegister(0xDD02, 0x3F);
        device.lineReports.clear();
    }
    IECBUS bus;
    CIA2 cia;
    RecordingPeripheral device;
};

// One port A write that pulls CLK and DATA together: the earlier CIA2 hands the bus one line at a time, so the device
// hears CLK go low while DATA still reads released; the current one applies all three outputs at once and DATA
// already reads low.
TEST(SerialBusOutputOrder, OnePortAWriteChangingClkAndData) {
    PortABus rig;
    rig.cia.writeRegister(0xDD00, 0x30);
#ifdef BRINVALE_EARLY
    const std::vector<std::string> pulled = {"clk L clk=L data=H", "data L clk=L data=L"};
#else
    const std::vector<std::string> pulled = {"clk L clk=L data=L", "data L clk=L data=L"};
#endif
    EXPECT_EQ(rig.device.lineReports, pulled);
    EXPECT_FALSE(rig.bus.clkLevel);
    EXPECT_FALSE(rig.bus.dataLevel);

    rig.device.lineReports.clear();
    rig.cia.writeRegister(0xDD00, 0x00);
#ifdef BRINVALE_EARLY
    const std::vector<std::string> released = {"clk H clk=H data=L", "data H clk=H data=H"};
#else
    const std::vector<std::string> released = {"clk H clk=H data=H", "data H clk=H data=H"};
#endif
    EXPECT_EQ(rig.device.lineReports, released);
}

// Both programs agree on which lines the outputs pull and on what port A reads back.
TEST(SerialBusOutputOrder, PortAOutputsAndInputsAgree) {
    PortABus rig;
    struct Case {
        uint8_t ddra;
        uint8_t pra;
        bool atnLow, clkLow, dataLow;
    };
    const Case cases[] = {
        {0x38, 0x08, true, false, false}, {0x3F, 0x10, false, true, false},  {0x3F, 0x20, false, false, true},
        {0x3F, 0x38, true, true, true},   {0x00, 0x38, true, true, true},    {0x00, 0xFF, true, true, true},
        {0x30, 0x38, true, true, true},   {0x3F, 0xC7, false, false, false}, {0x28, 0x00, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ddra " << int(c.ddra) << " pra " << int(c.pra));
        rig.cia.writeRegister(0xDD00, c.pra);
        rig.cia.writeRegister(0xDD02, c.ddra);
        EXPECT_EQ(rig.bus.lines.c64AtnLow, c.atnLow);
        EXPECT_EQ(rig.bus.lines.c64ClkLow, c.clkLow);
        EXPECT_EQ(rig.bus.lines.c64DataLow, c.dataLow);
        EXPECT_EQ(rig.bus.commands.busState, c.atnLow ? IECBusState::ATTENTION : IECBusState::IDLE);
        const uint8_t lines = uint8_t((c.clkLow ? 0 : 0x40) | (c.dataLow ? 0 : 0x80));
        EXPECT_EQ(rig.cia.readRegister(0xDD00) & 0xC0, lines) << "bits 6 and 7 read the resolved lines";
    }
}

// With the decoder switched on (as a loaded state does), the bytes sent under ATN reach the device
// alike in both programs; only the role flag UNLISTEN clears differs: the earlier decoder clears the
// listener flag (set by TALK) and keeps the talker flag LISTEN set.
TEST(SerialBusDecoder, BytesUnderAttentionInBothPrograms) {
    PortABus rig;
    rig.cia.decoder.enabled = true;
    constexpr uint8_t atn = 0x08, clk = 0x10, data = 0x20;
    auto clockByte = [&rig](uint8_t byte) {
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t pull = ((byte >> bit) & 1) ? 0 : data;
            rig.cia.writeRegister(0xDD00, atn | clk | pull);
            rig.cia.writeRegister(0xDD00, atn | pull);
        }
    };
    rig.cia.writeRegister(0xDD00, atn);
    rig.cia.writeRegister(0xDD00, atn | clk);
    rig.cia.writeRegister(0xDD00, atn);  // ready to send: no bit
    clockByte(0x28);
    clockByte(0x6F);
    EXPECT_EQ(rig.device.calls, (std::vector<std::string>{"listen 8", "secondary 8 15"}));
    EXPECT_EQ(rig.cia.decoder.device, 8);
    EXPECT_EQ(rig.cia.decoder.secondary, 15);
    clockByte(0x3F);
    EXPECT_EQ(rig.device.calls.back(), "unlisten 8");
#ifdef BRINVALE_EARLY
    EXPECT_TRUE(rig.cia.decoder.talker);
#else
    EXPECT_FALSE(rig.cia.decoder.talking);
#endif
    for (int bit = 0; bit < 5; ++bit) {
        rig.cia.writeRegister(0xDD00, atn | clk);
        rig.cia.writeRegister(0xDD00, atn);
    }
    rig.cia.writeRegister(0xDD00, 0x00);  // ATN released: the five bits are dropped
    EXPECT_EQ(rig.cia.decoder.bitCount, 0);
    EXPECT_EQ(rig.device.calls.size(), 3u);
}

}  // namespace

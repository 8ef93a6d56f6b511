/*
 * Drives CIA2's serial port against a bus with one recording device at address 8 and checks line
 * levels, trace texts, the FLAG interrupt and the command decoder. A port write drives the bus,
 * which reports line changes back to CIA2; with the decoder switched on, CLK releases under ATN
 * are gathered into bytes, and a finished command may reach the device as a recorded call. Most
 * tests need DDRA set to $3F before the port bits have effect, and the decoder needs an ATN edge
 * before the first byte. The command table test bypasses the lines and hands bytes straight to the
 * decoder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "iec/IECBUS.h"
#include "tests/support/RecordingPeripheral.h"

namespace {

constexpr uint16_t kPra = 0xDD00;
constexpr uint16_t kDdra = 0xDD02;
// A set port bit pulls its line low once DDRA makes the pin an output: PRA $17 has only bit 4 of
// these three, so CLK is L while ATN and DATA stay H.
constexpr uint8_t kAtn = 0x08, kClk = 0x10, kData = 0x20;

// CIA2 at the machine's end of a bus with one recording device at 8, IEC tracing at hand.
struct EarlySerialBus : ::testing::Test {
    // Chip, bus, processor and device are wired to each other first, so both resets run on the
    // connected set.
    EarlySerialBus() {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        cia.cpu = &cpu;
        cia.traceManager = &trace;
        bus.attach(8, &device);
        bus.reset();
        cia.reset();
    }

    // Only the IEC detail is switched on, which lets tests compare whole lists of lines; a test
    // that wants interrupt lines adds that detail itself.
    void traceIec() {
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Cia2, true);
        trace.setDetail(TraceDetail::CiaIec, true);
    }

    // The "[CIA2:IEC] ..." lines traced so far, without their stamps.
    std::vector<std::string> iecLines(const char* containing = "") const {
        // The filter looks at the whole line, and the empty default matches every one. Cutting at
        // the tag removes the stamp, so expected texts do not depend on the cycle count.
        std::vector<std::string> out;
        for (const std::string& line : trace.bufferedLines()) {
            const size_t at = line.find("[CIA2:IEC] ");
            if (at != std::string::npos && line.find(containing) != std::string::npos) out.push_back(line.substr(at));
        }
        return out;
    }

    void port(uint8_t value) { cia.writeRegister(kPra, value); }

    // ATN pulled from a released bus; the talker takes CLK and releases it (ready to send).
    void beginAttention() {
        // Clearing the port before opening DDRA means ATN first falls at the kAtn write, giving
        // the decoder a clean edge. The CLK pulse after it is the ready-to-send handshake, which
        // an enabled decoder discards instead of counting as a bit.
        port(0x00);
        cia.writeRegister(kDdra, 0x3F);
        port(kAtn);
        port(kAtn | kClk);
        port(kAtn);
    }

    // Eight CLK pulses under ATN, DATA released for a 1, least significant bit first.
    void clockByte(uint8_t byte) {
        // For $28 the order on the wire is 0, 0, 0, 1, 0, 1, 0, 0.
        for (int bit = 0; bit < 8; ++bit) clockBit((byte >> bit) & 1);
    }
    // DATA is set up with CLK low and held through the release, because the decoder takes the bit
    // when CLK is released. ATN stays pulled in both writes; dropping it would discard the byte.
    void clockBit(bool one) {
        const uint8_t data = one ? 0 : kData;
        port(kAtn | kClk | data);
        port(kAtn | data);
    }

    TraceManager trace;
    IECBUS bus;
    CPU cpu;
    CIA2 cia;
    RecordingPeripheral device;
};

// ---------------------------------------------------------------------------------------------
// Output drive and line reports

TEST_F(EarlySerialBus, DriveLineAndPortWriteTraces) {
    traceIec();
    cia.writeRegister(kDdra, 0x3F);
    // The DDRA write leaves IEC lines of its own, so the buffer is emptied before the write under
    // test.
    trace.clearBuffer();
    port(0x17);
    const std::vector<std::string> written = {"[CIA2:IEC] DRIVE ATN=H CLK=L DATA=H PRA=$17 DDRA=$3F",
                                              "[CIA2:IEC] PRA write=$17"};
    EXPECT_EQ(iecLines(), written) << "a CLK report has no line of its own";
    trace.clearBuffer();
    port(0x17);
    EXPECT_EQ(iecLines(), written) << "the outputs are driven on every write, changed or not";
}

TEST_F(EarlySerialBus, LineReportsAreStoredAndTraced) {
    traceIec();
    cia.writeRegister(kDdra, 0x3F);
    trace.clearBuffer();
    port(kAtn | kData);
    EXPECT_TRUE(cia.decoder.atnAsserted);
    EXPECT_TRUE(cia.decoder.atnLastSeen);
    EXPECT_TRUE(cia.decoder.dataAsserted);
    EXPECT_FALSE(cia.decoder.clkAsserted);
    // The bus reports ATN and DATA back while the outputs are being driven, so their lines come
    // before DRIVE, and the register line comes last. $08 and $20 together give PRA $28.
    EXPECT_EQ(iecLines(), (std::vector<std::string>{
                              "[CIA2:IEC] ATN=L falling=Y listen=N talk=N",
                              "[CIA2:IEC] DATA=L",
                              "[CIA2:IEC] DRIVE ATN=L CLK=H DATA=L PRA=$28 DDRA=$3F",
                              "[CIA2:IEC] PRA write=$28",
                          }));
    trace.clearBuffer();
    port(kData);
    EXPECT_FALSE(cia.decoder.atnAsserted);
    EXPECT_FALSE(cia.decoder.atnLastSeen);
    EXPECT_EQ(iecLines("ATN=H falling"), std::vector<std::string>{"[CIA2:IEC] ATN=H falling=N listen=N talk=N"});
    port(0x00);
    EXPECT_FALSE(cia.decoder.dataAsserted);
}

TEST_F(EarlySerialBus, ATraceStampComesFromTheProcessor) {
    traceIec();
    cpu.totalCycles = 4242;
    trace.clearBuffer();
    // Calling the handler directly leaves a single line, without the DRIVE and PRA lines a port
    // write would add.
    cia.onDataChanged(false);
    ASSERT_EQ(trace.bufferedLines().size(), 1u);
    EXPECT_NE(trace.bufferedLines()[0].find("4242"), std::string::npos) << trace.bufferedLines()[0];
}

TEST_F(EarlySerialBus, WithoutABusNothingIsDrivenAndNoBitIsTaken) {
    CIA2 alone;
    alone.reset();
    alone.decoder.enabled = true;
    alone.writeRegister(kDdra, 0x3F);
    alone.writeRegister(kPra, kAtn | kClk);
    // With no bus to send them, the reports are made by hand. ATN arms awaitFirstClock; of the two
    // CLK pulses, the first would pass as the handshake and the second would count as a bit if a
    // bus were connected.
    alone.onATNChanged(true);
    alone.onCLKChanged(true);
    alone.onCLKChanged(false);
    alone.onCLKChanged(true);
    alone.onCLKChanged(false);
    EXPECT_EQ(alone.decoder.bitCount, 0);
    EXPECT_TRUE(alone.decoder.awaitFirstClock) << "without a bus the CLK reports only store the level";
    EXPECT_FALSE(alone.decoder.clkAsserted);
}

// ---------------------------------------------------------------------------------------------
// SRQ and FLAG

TEST_F(EarlySerialBus, FallingSrqRaisesFlagAndTheNmi) {
    cia.writeRegister(0xDD0D, 0x90);  // FLAG enabled
    struct Step {
        bool level;
        bool flag;
        bool nmi;
        const char* why;
    };
    // The steps run in order on one chip, each starting from the level the previous one left. FLAG
    // stays set through the last step because nothing has read the interrupt register yet.
    const Step steps[] = {
        {false, false, false, "after reset the remembered level is low: no edge"},
        {true, false, false, "released"},
        {false, true, true, "released to low raises FLAG and drives the NMI input"},
        {false, true, true, "a second low report changes nothing"},
    };
    for (const Step& s : steps) {
        cia.onSRQChanged(s.level);
        EXPECT_EQ((cia.icr.flags & 0x10) != 0, s.flag) << s.why;
        EXPECT_EQ(cia.nmiOutput, s.nmi) << s.why;
        EXPECT_EQ(cpu.nmiLine, s.nmi) << s.why;
    }
    // This read acknowledges the interrupt: it returns the flags and lets go of the NMI input,
    // which the next check relies on.
    EXPECT_TRUE(cia.readRegister(0xDD0D) & 0x90);
    EXPECT_FALSE(cpu.nmiLine);

    device.srqLow = true;
    // The last step left the remembered level low, so a high report is needed first; without it
    // the bus's low report would be no edge.
    cia.onSRQChanged(true);
    bus.updateSrq();
    EXPECT_EQ(cia.icr.flags & 0x10, 0x10) << "a device's SRQ reaches CIA2 through the bus";
}

TEST_F(EarlySerialBus, FlagWithoutTheMaskLeavesTheNmiAlone) {
    traceIec();
    trace.setCategory(TraceCategory::Cia2, true);
    trace.setDetail(TraceDetail::CiaIrq, true);
    cia.onSRQChanged(true);
    trace.clearBuffer();
    // The flag is latched whatever the mask says; only the NMI needs the FLAG mask bit, which this
    // test never sets.
    cia.onSRQChanged(false);
    EXPECT_EQ(cia.icr.flags & 0x10, 0x10);
    EXPECT_FALSE(cia.nmiOutput);
    EXPECT_FALSE(cpu.nmiLine);
    EXPECT_EQ(iecLines("SRQ"), std::vector<std::string>{"[CIA2:IEC] SRQ=L falling=Y"});
    EXPECT_GE(trace.bufferedLines().size(), 2u) << "the interrupt trace follows";
}

// ---------------------------------------------------------------------------------------------
// Legacy decoder

TEST_F(EarlySerialBus, DecoderIsOffUntilALoadedStateSwitchesItOn) {
    CIA2 fresh;
    EXPECT_FALSE(fresh.decoder.enabled);
    cia.decoder.enabled = true;
    cia.reset();
    EXPECT_TRUE(cia.decoder.enabled) << "reset leaves the switch alone";
    cia.decoder.enabled = false;
    traceIec();
    beginAttention();
    // The same sequence yields a "listen 8" call in the next test; with the switch off, the ATN
    // edge does not even arm awaitFirstClock, and device keeps $FF, its value for none.
    clockByte(0x28);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(cia.decoder.device, 0xFF);
    EXPECT_EQ(cia.decoder.bitCount, 0);
    EXPECT_FALSE(cia.decoder.awaitFirstClock);
    EXPECT_TRUE(iecLines("CMD").empty());
    EXPECT_FALSE(iecLines("ATN=L").empty()) << "the lines are still traced";
}

TEST_F(EarlySerialBus, ListenThenSecondaryUnderOneAttention) {
    cia.decoder.enabled = true;
    traceIec();
    beginAttention();
    clockByte(0x28);
    EXPECT_EQ(device.calls, std::vector<std::string>{"listen 8"});
    EXPECT_EQ(iecLines("dev=8").size() + iecLines("CMD").size(), 2u);
    const std::vector<std::string> order = {"[CIA2:IEC] LISTEN dev=8", "[CIA2:IEC] CMD byte=$28"};
    std::vector<std::string> decoded;
    for (const std::string& line : iecLines()) {
        if (line.find("LISTEN") != std::string::npos || line.find("CMD") != std::string::npos) decoded.push_back(line);
    }
    EXPECT_EQ(decoded, order) << "the decoder's line comes before the byte's";
    EXPECT_EQ(cia.decoder.device, 8);
    // The flags run opposite to the command's name: LISTEN sets talker and TALK sets listener.
    EXPECT_TRUE(cia.decoder.talker);
    EXPECT_FALSE(cia.decoder.listener);

    // A second byte under the same ATN follows without another handshake. $6F is secondary address
    // 15, and it goes to device 8 because the decoder remembers the LISTEN.
    clockByte(0x6F);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"listen 8", "secondary 8 15"}));
    EXPECT_EQ(iecLines("SECONDARY"), std::vector<std::string>{"[CIA2:IEC] SECONDARY dev=8 sa=15"});
    EXPECT_EQ(cia.decoder.secondary, 15);
}

TEST_F(EarlySerialBus, AReadyToSendReleaseBeforeASecondByteIsABit) {
    cia.decoder.enabled = true;
    traceIec();
    beginAttention();
    clockByte(0x28);
    port(kAtn | kClk | kData);
    port(kAtn | kData);  // the talker's ready-to-send, DATA held low: taken as bit 0
    // The stray 0 takes bit 0 and pushes the seven bits sent here up by one, so $6F arrives as $6F
    // shifted left once, $DE, and the byte completes before the real bit 7 is sent.
    for (int bit = 0; bit < 7; ++bit) clockBit((0x6F >> bit) & 1);
    EXPECT_EQ(iecLines("UNKNOWN"), std::vector<std::string>{"[CIA2:IEC] UNKNOWN cmd=$DE"});
    EXPECT_EQ(device.calls, std::vector<std::string>{"listen 8"});
}

TEST_F(EarlySerialBus, ReleasingAttentionDropsAPartialByte) {
    cia.decoder.enabled = true;
    beginAttention();
    // Five ones fill bits 0 to 4, which makes the shift value $1F.
    for (int bit = 0; bit < 5; ++bit) clockBit(true);
    EXPECT_EQ(cia.decoder.bitCount, 5);
    EXPECT_EQ(cia.decoder.shift, 0x1F);
    port(0x00);
    EXPECT_EQ(cia.decoder.bitCount, 0);
    EXPECT_EQ(cia.decoder.shift, 0);
    EXPECT_FALSE(cia.decoder.awaitFirstClock);
    // Ten pulses rather than eight: eight counted bits would finish a byte and bring the count
    // back to 0, hiding the mistake.
    for (int bit = 0; bit < 10; ++bit) {
        port(kClk);
        port(0x00);
    }
    EXPECT_EQ(cia.decoder.bitCount, 0) << "CLK without ATN carries no bits";
    beginAttention();
    clockByte(0x48);
    EXPECT_EQ(device.calls, std::vector<std::string>{"talk 8"}) << "the next byte starts at bit 0";
}

// A count of 8 or more (only a loaded state leaves one) places no bit and completes no byte until an ATN edge starts
// over.
TEST_F(EarlySerialBus, ALoadedCountOfEightOrMoreCompletesNoByte) {
    cia.decoder.enabled = true;
    for (int32_t loaded : {8, 9, 1000}) {
        SCOPED_TRACE(loaded);
        device.calls.clear();
        // The previous round ends with ATN still pulled, so it is released here to make the kAtn
        // write a fresh edge.
        port(0x00);
        cia.writeRegister(kDdra, 0x3F);
        port(kAtn);
        // Both waiting flags are cleared so that every release below would count as a bit, leaving
        // the loaded count as the only thing that stops it.
        cia.decoder.awaitFirstClock = false;
        cia.decoder.skipNextRelease = false;
        cia.decoder.shift = 0;
        cia.decoder.bitCount = loaded;
        for (int bit = 0; bit < 20; ++bit) clockBit(true);
        // The count may stay or grow, but must not fall below 8, where bits would be placed again.
        EXPECT_GE(cia.decoder.bitCount, 8);
        EXPECT_EQ(cia.decoder.shift, 0) << "no bit above bit 7 is set, and none below";
        EXPECT_TRUE(device.calls.empty());
        port(0x00);
        beginAttention();
        clockByte(0x28);
        EXPECT_EQ(device.calls, std::vector<std::string>{"listen 8"}) << "an ATN edge brings the count back";
    }
}

TEST_F(EarlySerialBus, CommandBytesAsTheTableSays) {
    traceIec();
    struct Step {
        uint8_t byte;
        const char* call;  // nullptr: no call reaches the device
        const char* line;
        uint8_t device;
        uint8_t secondary;
        bool listener;
        bool talker;
    };
    // One decoder runs through all rows without a reset, so order matters and device, secondary
    // and flags carry over. While device is $FF, commands change state and return a text but make
    // no call. LISTEN and TALK put secondary back to $FF, UNLISTEN clears only listener, UNTALK
    // leaves listener set, and CLOSE makes no call even with a device selected.
    const Step steps[] = {
        {0x3F, nullptr, "UNLISTEN dev=255", 0xFF, 0xFF, false, false},
        {0x5F, nullptr, "UNTALK dev=255", 0xFF, 0xFF, false, false},
        {0x62, nullptr, "SECONDARY dev=255 sa=2", 0xFF, 2, false, false},
        {0xF3, nullptr, "OPEN dev=255 sa=3", 0xFF, 3, false, false},
        {0x28, "listen 8", "LISTEN dev=8", 8, 0xFF, false, true},
        {0xF2, "secondary 8 2", "OPEN dev=8 sa=2", 8, 2, false, true},
        {0xE2, nullptr, "CLOSE dev=8 sa=2", 8, 2, false, true},
        {0xC4, "secondary 8 4", "OPEN-TALK dev=8 sa=4", 8, 4, false, true},
        {0x6F, "secondary 8 15", "SECONDARY dev=8 sa=15", 8, 15, false, true},
        {0x35, nullptr, "UNKNOWN cmd=$35", 8, 15, false, true},
        {0x30, nullptr, "UNKNOWN cmd=$30", 8, 15, false, true},
        {0x5E, nullptr, "UNKNOWN cmd=$5E", 8, 15, false, true},
        {0x00, nullptr, "UNKNOWN cmd=$00", 8, 15, false, true},
        {0xB7, nullptr, "UNKNOWN cmd=$B7", 8, 15, false, true},
        {0x3F, "unlisten 8", "UNLISTEN dev=8", 8, 15, false, true},  // the talker flag LISTEN set stays
        {0x48, "talk 8", "TALK dev=8", 8, 0xFF, true, false},
        {0x3F, "unlisten 8", "UNLISTEN dev=8", 8, 0xFF, false, false},  // clears what TALK set
        {0x48, "talk 8", "TALK dev=8", 8, 0xFF, true, false},
        {0x5F, "untalk 8", "UNTALK dev=8", 8, 0xFF, true, false},
        {0x29, nullptr, "LISTEN dev=9", 9, 0xFF, false, true},  // nobody at 9
        {0x4F, nullptr, "TALK dev=15", 15, 0xFF, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "byte $" << std::hex << int(s.byte));
        device.calls.clear();
        trace.clearBuffer();
        // The decoder's switch is off here, yet the byte is decoded: the switch gates the bits
        // from the lines, not this call. The text comes back as the return value, without the
        // "[CIA2:IEC]" tag.
        const std::string line = cia.decoder.decodeCommandByte(s.byte, cia.iecBus, true);
        EXPECT_EQ(device.calls, s.call ? std::vector<std::string>{s.call} : std::vector<std::string>{});
        EXPECT_EQ(line, s.line);
        EXPECT_EQ(cia.decoder.device, s.device);
        EXPECT_EQ(cia.decoder.secondary, s.secondary);
        EXPECT_EQ(cia.decoder.listener, s.listener);
        EXPECT_EQ(cia.decoder.talker, s.talker);
    }
}

TEST_F(EarlySerialBus, RomDrivenProtocolKeepsCommandsFromTheDevices) {
    cia.decoder.enabled = true;
    traceIec();
    // This flag stops only the call to the device; the decoder still updates its state and traces
    // the command.
    bus.commands.romControlledProtocol = true;
    beginAttention();
    clockByte(0x28);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(cia.decoder.talker);
    EXPECT_EQ(cia.decoder.device, 8);
    EXPECT_EQ(iecLines("LISTEN"), std::vector<std::string>{"[CIA2:IEC] LISTEN dev=8"});
}

}  // namespace

/*
 * Drives a CIA2 chip through its registers and checks what comes out at its edges: serial-bus
 * lines, the VIC bank, RS232 lines, the processor's NMI input, report texts, trace lines and saved
 * bytes. The fixture ties chip, bus, processor and a recording drive together, so a port A write
 * travels to the bus, comes back as resolved line levels, and may end as a command string in the
 * drive's call list. The decoder is off after a reset, so tests that expect commands switch it on
 * before clocking bits. The save-state tests compare whole saved buffers, which makes any change
 * to the chip visible, and damage single bytes at offsets worked out from the chunk layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA2.h"
#include "board/RS232Device.h"
#include "cpu/CPU.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "iec/IECBUS.h"
#include "iec/Peripheral.h"
#include "tests/support/RecordingPeripheral.h"

namespace {

// A bus device that records the command-level calls it receives.
using RecordingDevice = RecordingPeripheral;

// Joins the parts before resetting them, so both resets run with bus, chip, processor and drive
// already connected. The bus is reset first because the chip's reset then puts its own levels on
// it: port A comes up as all inputs, which pulls ATN, CLK and DATA low. Tests that need released
// lines must therefore make PA3 to PA5 outputs at 0 first.
struct Cia2Fixture : ::testing::Test {
    Cia2Fixture() {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        cia.cpu = &cpu;
        bus.attach(8, &drive);
        cia.traceManager = &trace;
        bus.reset();
        cia.reset();
    }

    // Opens the master switch, the chip's category and the IEC detail, since the trace lines these
    // tests look for are filtered by category and detail. Call it before the writes whose lines
    // are wanted.
    void traceIec() {
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Cia2, true);
        trace.setDetail(TraceDetail::CiaIec, true);
    }

    // Cuts each line at its marker, which drops the text in front of it, and skips lines without
    // the marker. Tests can then compare exact bodies without knowing the timestamps.
    std::vector<std::string> iecBodies() const {
        std::vector<std::string> out;
        for (const std::string& line : trace.bufferedLines()) {
            const size_t at = line.find("[CIA2:IEC] ");
            if (at != std::string::npos) out.push_back(line.substr(at));
        }
        return out;
    }

    // The C64 as talker: ATN pulled, then one byte clocked out on CLK with DATA high for a 1.
    void sendUnderAtn(uint8_t byte, bool releaseAtn = true) {
        constexpr uint8_t atn = 0x08, clk = 0x10, data = 0x20;
        // Latch 0 with PA0 to PA5 as outputs releases all three lines, so the ATN write that
        // follows is a real change of level and not a repeat of the pulled state left by a reset.
        cia.writeRegister(0, 0x00);
        cia.writeRegister(2, 0x3F);
        cia.writeRegister(0, atn);
        cia.writeRegister(0, atn | clk);  // first CLK assertion ends the wait
        cia.writeRegister(0, atn);        // ready to send: not a data bit
        for (int bit = 0; bit < 8; ++bit) {
            // Bits go out lowest first, and a set port bit pulls its line low, so a 0 bit pulls
            // DATA. For $28 (binary 00101000) DATA is released for bits 3 and 5 and pulled for the
            // other six.
            const uint8_t dataPull = (byte >> bit) & 1 ? 0 : data;
            cia.writeRegister(0, atn | clk | dataPull);
            // The decoder takes the bit when CLK is released, so DATA must keep the same level in
            // both writes of the pair.
            cia.writeRegister(0, atn | dataPull);
        }
        // Releasing ATN throws away the decoder's partial state. Passing false keeps ATN pulled,
        // so that a second byte can follow under the same ATN.
        if (releaseAtn) cia.writeRegister(0, 0x00);
    }

    TraceManager trace;
    IECBUS bus;
    CPU cpu;
    CIA2 cia;
    RecordingDevice drive;
};

// ---------------------------------------------------------------------------------------------
// Ports

TEST(Cia2Ports, VicBankFollowsDirectionAndLatch) {
    CIA2 cia;
    cia.reset();
    EXPECT_EQ(cia.vicBankBase(), 0x0000) << "inputs read 1 on the pins and select bank 0";
    struct Case {
        uint8_t ddra;
        uint8_t pra;
        uint16_t base;
    };
    // The two pins select the bank inverted: base = (3 - pins) * $4000. With DDRA $01 and PRA $00,
    // PA0 drives 0 while PA1 is an input and reads 1, so the pins are 2 and the base is $4000. The
    // row $FF/$FC shows that the other six bits have no say.
    const Case cases[] = {
        {0x03, 0x00, 0xC000}, {0x03, 0x01, 0x8000}, {0x03, 0x02, 0x4000}, {0x03, 0x03, 0x0000},
        {0x01, 0x00, 0x4000}, {0x02, 0x00, 0x8000}, {0x00, 0x00, 0x0000}, {0xFF, 0xFC, 0xC000},
    };
    for (const Case& c : cases) {
        cia.writeRegister(2, c.ddra);
        cia.writeRegister(0, c.pra);
        EXPECT_EQ(cia.vicBankBase(), c.base) << "ddra " << int(c.ddra) << " pra " << int(c.pra);
        // The latch keeps the written value even for bits that are inputs and so do not show it on
        // their pins.
        EXPECT_EQ(cia.pra, c.pra);
    }
}

// An input pin floats high on the CIA's pull-up and its driver pulls the line as an output set does
// (a program that turns PA4 into an input pulls CLK).
TEST_F(Cia2Fixture, PortAOutputsDriveTheSerialBusThroughInvertingDrivers) {
    struct Case {
        uint8_t ddra;
        uint8_t pra;
        bool atnLow, clkLow, dataLow;
    };
    // A line is low when its bit in (PRA | ~DDRA) is 1. For DDRA $28 and PRA $00, PA3 and PA5 are
    // outputs at 0 and release ATN and DATA, while PA4 is an input and pulls CLK.
    const Case cases[] = {
        {0x3F, 0x08, true, false, false},  {0x3F, 0x10, false, true, false}, {0x3F, 0x20, false, false, true},
        {0x3F, 0x38, true, true, true},    {0x00, 0x00, true, true, true},    {0x08, 0x30, false, true, true},
        {0x30, 0x38, true, true, true},    {0x3F, 0xC7, false, false, false}, {0x38, 0x00, false, false, false},
        {0x28, 0x00, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ddra " << int(c.ddra) << " pra " << int(c.pra));
        // The latch is written before the direction, so the lines may pass through other levels in
        // between. The checks look at the state after both writes, which depends on the final pair
        // alone.
        cia.writeRegister(0, c.pra);
        cia.writeRegister(2, c.ddra);
        EXPECT_EQ(bus.lines.c64AtnLow, c.atnLow);
        EXPECT_EQ(bus.lines.c64ClkLow, c.clkLow);
        EXPECT_EQ(bus.lines.c64DataLow, c.dataLow);
        EXPECT_EQ(cia.decoder.atnAsserted, c.atnLow) << "the bus reports the resolved ATN back";
        EXPECT_EQ(bus.commands.busState, c.atnLow ? IECBusState::ATTENTION : IECBusState::IDLE);
    }
    cia.reset();
    EXPECT_TRUE(bus.lines.c64AtnLow && bus.lines.c64ClkLow && bus.lines.c64DataLow) << "reset leaves port A all inputs: all three pulled";
}

TEST_F(Cia2Fixture, DriveTraceLine) {
    traceIec();
    // The direction write logs lines of its own, so it comes before the buffer is cleared. What
    // remains belongs to the one PRA write.
    cia.writeRegister(2, 0x3F);
    trace.clearBuffer();
    cia.writeRegister(0, 0x0F);
    const std::vector<std::string> lines = iecBodies();
    // The two expected lines are indexed from the end, so further lines may come before them. In
    // $0F bit 3 is set and pulls ATN, bits 4 and 5 are clear and release CLK and DATA; the second
    // line shows $CF because bits 6 and 7, the CLK and DATA inputs, are high.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[CIA2:IEC] DRIVE ATN=L CLK=H DATA=H PRA=$0F DDRA=$3F");
    EXPECT_EQ(lines.back(), "[CIA2:IEC] PRA write=$CF");
}

TEST_F(Cia2Fixture, TraceStampTakesTheProcessorsCycleCount) {
    cpu.totalCycles = 123456;
    EXPECT_EQ(cia.logTimestamp().cycles, 123456u);
    EXPECT_EQ(cia.logTimestamp().rasterLine, 0) << "no video chip attached";
    // The processor still holds 123456 here, so the zero that follows comes from the missing trace
    // manager.
    cia.traceManager = nullptr;
    EXPECT_EQ(cia.logTimestamp().cycles, 0u) << "without a trace manager the stamp is zero";
}

TEST_F(Cia2Fixture, PortAReadsBusClkAndDataOnBits6And7) {
    cia.writeRegister(2, 0xFF);
    // All outputs at 0 release the chip's own CLK and DATA drivers, so whatever pulls a line from
    // here on is the drive. Its CLK clears bit 6 (leaving $80), then its DATA clears bit 7.
    cia.writeRegister(0, 0x00);
    EXPECT_EQ(cia.readRegister(0) & 0xC0, 0xC0) << "bus lines, not the latch, even for output bits";
    bus.setPeripheralClk(&drive, true);
    EXPECT_EQ(cia.readRegister(0) & 0xC0, 0x80);
    bus.setPeripheralData(&drive, true);
    EXPECT_EQ(cia.readRegister(0) & 0xC0, 0x00);
    // The bus tells the decoder about line changes even while decoding is off.
    EXPECT_TRUE(cia.decoder.dataAsserted);
    EXPECT_TRUE(cia.decoder.previousClkAsserted);

    CIA2 unwired;
    unwired.reset();
    // Bits 6 and 7 are outputs at 1 and 0, and the six low bits are inputs that read 1: $40 | $3F
    // = $7F.
    unwired.writeRegister(2, 0xC0);
    unwired.writeRegister(0, 0x40);
    EXPECT_EQ(unwired.readRegister(0), 0x7F) << "without a bus bits 6 and 7 follow the port";
}

TEST(Cia2Ports, UserPortLinesReachTheRS232Device) {
    CIA2 cia;
    RS232Device device;
    cia.rs232Device = &device;
    cia.reset();
    EXPECT_EQ(cia.readRegister(1), 0xFF);
    device.rxd = false;
    device.cts = false;
    // RXD is bit 0 and CTS is bit 6, so with both low the port reads $FF - $01 - $40 = $BE.
    EXPECT_EQ(cia.readRegister(1), 0xBE);
    cia.writeRegister(3, 0x07);  // PB0-2 outputs: RXD no longer read
    cia.writeRegister(1, 0xF9);  // RTS low, DTR low
    // Bits 0 to 2 now read what $F9 drives, binary 001, which hides the low RXD. CTS is still an
    // input and low, so the result is binary 10111001, or $B9.
    EXPECT_EQ(cia.readRegister(1), 0xB9);
    EXPECT_FALSE(device.rts);
    EXPECT_FALSE(device.dtr);
    EXPECT_TRUE(device.txd) << "PA2 is still an input";
    // TXD follows PA2, which floats high as an input. It drops once PA2 is an output at 0.
    cia.writeRegister(2, 0x04);
    cia.writeRegister(0, 0x00);
    EXPECT_FALSE(device.txd);

    device.queueTransmitByte(0x55);
    cia.tick(1);
    EXPECT_EQ(device.txState, RS232TxState::StartBit) << "the chip ticks its device";

    // Without a device the input half of the port reads 1s and the four outputs read their driven
    // 0s.
    CIA2 none;
    none.reset();
    none.writeRegister(3, 0x0F);
    none.writeRegister(1, 0x00);
    EXPECT_EQ(none.readRegister(1), 0xF0);
}

// ---------------------------------------------------------------------------------------------
// Interrupt output and SRQ

TEST_F(Cia2Fixture, InterruptOutputDrivesTheProcessorsNmiInput) {
    cia.writeRegister(4, 3);
    cia.tick(4);
    // The high-byte write copies the whole latch, 3, into the stopped counter, so it has to follow
    // the low byte. The gaps of four cycles let each write take effect before the next.
    cia.writeRegister(5, 0);  // loads the stopped counter
    cia.tick(4);
    cia.writeRegister(13, 0x81);
    cia.tick(4);
    cia.writeRegister(14, 0x01);  // W: underflow at W+5, output from W+6
    cia.tick(5);
    EXPECT_FALSE(cpu.nmiLine);
    cia.tick(1);
    EXPECT_TRUE(cia.nmiOutput);
    EXPECT_TRUE(cpu.nmiLine);
    EXPECT_EQ(cpu.nmiSources, static_cast<uint8_t>(NmiSource::CIA2));
    EXPECT_TRUE(cpu.nmiPending);
    // Reading the interrupt register drops the output at once, without a tick. The timer reloads 3
    // and underflows every 4 cycles, so after W+5 comes W+9 and the output returns at W+10: three
    // quiet ticks from W+6, then one more.
    cia.readRegister(13);
    EXPECT_FALSE(cia.nmiOutput);
    EXPECT_FALSE(cpu.nmiLine);
    cia.tick(3);
    EXPECT_FALSE(cpu.nmiLine);
    cia.tick(1);
    EXPECT_TRUE(cpu.nmiLine) << "the next underflow, four cycles on";
    // The NMI is asserted at this point, so the reset has to pass the released level on to the
    // processor as well as clear its own copy.
    cia.reset();
    EXPECT_FALSE(cpu.nmiLine);
    EXPECT_FALSE(cia.nmiOutput);
}

TEST_F(Cia2Fixture, SrqFallingEdgeRaisesFlagOnce) {
    // The flag is set on a change from high to low, judged against the level of the previous call.
    // A first call with low after a reset, or a repeated low, is no edge.
    cia.onSRQChanged(false);
    EXPECT_EQ(cia.interrupts.flags & 0x10, 0) << "after reset the previous level is low";
    cia.onSRQChanged(true);
    cia.onSRQChanged(false);
    EXPECT_EQ(cia.interrupts.flags & 0x10, 0x10);
    cia.readRegister(13);
    cia.onSRQChanged(false);
    EXPECT_EQ(cia.interrupts.flags & 0x10, 0);
    drive.srqLow = true;
    // The stored level is put back to high first. Otherwise the low that the bus reports for the
    // drive would not count as a falling edge.
    cia.onSRQChanged(true);
    bus.updateSrq();
    EXPECT_EQ(cia.interrupts.flags & 0x10, 0x10) << "the bus reports a device's SRQ";
}

// ---------------------------------------------------------------------------------------------
// Command decoder

TEST_F(Cia2Fixture, ListenFrameDecodesToListen8) {
    cia.decoder.enabled = true;
    traceIec();
    sendUnderAtn(0x28);
    ASSERT_EQ(drive.calls, std::vector<std::string>{"listen 8"});
    EXPECT_EQ(cia.decoder.device, 8);
    // The flags describe the C64's role: telling device 8 to listen makes the C64 the talker.
    EXPECT_TRUE(cia.decoder.talking);
    EXPECT_FALSE(cia.decoder.listening);
    EXPECT_EQ(bus.commands.listeners.size(), 1u);
    std::vector<std::string> commands;
    // Line-level messages carry the same marker, so the list is narrowed to the decoded commands.
    // The command's meaning is logged before its raw byte.
    for (const std::string& line : iecBodies()) {
        if (line.find("LISTEN") != std::string::npos || line.find("CMD") != std::string::npos) commands.push_back(line);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"[CIA2:IEC] LISTEN dev=8", "[CIA2:IEC] CMD byte=$28"}));
}

TEST_F(Cia2Fixture, DecoderOffOnlyTracksClk) {
    traceIec();
    sendUnderAtn(0x28);
    EXPECT_TRUE(drive.calls.empty());
    EXPECT_EQ(cia.decoder.device, 0xFF);
    EXPECT_EQ(cia.decoder.bitCount, 0);
    // The first CLK assertion ends the wait even with decoding off, while bits, device and bus
    // calls stay untouched.
    EXPECT_FALSE(cia.decoder.awaitingClkAssert);
    for (const std::string& line : iecBodies()) EXPECT_EQ(line.find("CMD"), std::string::npos);
}

TEST_F(Cia2Fixture, ReleasingAtnDiscardsPartialByteAndClkWithoutAtnIsIgnored) {
    cia.decoder.enabled = true;
    cia.writeRegister(2, 0x3F);
    // These three writes are the framing: pull ATN, assert CLK to end the wait, release CLK
    // without sending a bit. The five clock pulses after them are counted as data.
    cia.writeRegister(0, 0x08);
    cia.writeRegister(0, 0x18);
    cia.writeRegister(0, 0x08);
    for (int bit = 0; bit < 5; ++bit) {
        cia.writeRegister(0, 0x18);
        cia.writeRegister(0, 0x08);
    }
    EXPECT_EQ(cia.decoder.bitCount, 5);
    cia.writeRegister(0, 0x00);
    EXPECT_EQ(cia.decoder.bitCount, 0);
    EXPECT_EQ(cia.decoder.shift, 0);
    // Ten pulses are more than a byte needs, so if clocking without ATN were counted, a command
    // would have been decoded or the count would be above 0.
    for (int bit = 0; bit < 10; ++bit) {
        cia.writeRegister(0, 0x10);
        cia.writeRegister(0, 0x00);
    }
    EXPECT_EQ(cia.decoder.bitCount, 0);
    EXPECT_TRUE(drive.calls.empty());
}

TEST_F(Cia2Fixture, SecondByteUnderTheSameAtnSamplesEveryRelease) {
    cia.decoder.enabled = true;
    sendUnderAtn(0x28, false);
    // No wait-and-skip framing now: eight releases make the next byte.
    for (int bit = 0; bit < 8; ++bit) {
        // $6F is secondary address 15. The byte carries no device number, so the 8 in the expected
        // call is the one remembered from the LISTEN before it.
        const uint8_t dataPull = (0x6F >> bit) & 1 ? 0 : 0x20;
        cia.writeRegister(0, 0x18 | dataPull);
        cia.writeRegister(0, 0x08 | dataPull);
    }
    EXPECT_EQ(drive.calls, (std::vector<std::string>{"listen 8", "secondary 8 15"}));
}

TEST(Cia2Decoder, CommandByteClasses) {
    struct Case {
        uint8_t byte;
        IECCommandKind kind;
    };
    // The high digit picks the class. In the $3x and $5x groups just $3F and $5F are commands,
    // while in the $Fx group $FF is an ordinary OPEN with secondary 15.
    const Case cases[] = {
        {0x00, IECCommandKind::Unknown},   {0x1F, IECCommandKind::Unknown},  {0x20, IECCommandKind::Listen},
        {0x2F, IECCommandKind::Listen},    {0x30, IECCommandKind::Unknown},  {0x35, IECCommandKind::Unknown},
        {0x3E, IECCommandKind::Unknown},   {0x3F, IECCommandKind::Unlisten}, {0x40, IECCommandKind::Talk},
        {0x4F, IECCommandKind::Talk},      {0x5E, IECCommandKind::Unknown},  {0x5F, IECCommandKind::Untalk},
        {0x60, IECCommandKind::Secondary}, {0x6F, IECCommandKind::Secondary}, {0x70, IECCommandKind::Unknown},
        {0xBF, IECCommandKind::Unknown},   {0xC0, IECCommandKind::OpenTalk}, {0xCF, IECCommandKind::OpenTalk},
        {0xD0, IECCommandKind::Unknown},   {0xE2, IECCommandKind::Close},    {0xF2, IECCommandKind::Open},
        {0xFF, IECCommandKind::Open},
    };
    for (const Case& c : cases) EXPECT_EQ(IECCommandDecoder::classifyCommand(c.byte), c.kind) << int(c.byte);
}

TEST_F(Cia2Fixture, CommandBytesReachTheBusAsTheTableSays) {
    traceIec();
    struct Step {
        uint8_t byte;
        const char* call;  // nullptr: no bus call reaches the device
        const char* line;
        uint8_t device;
        uint8_t secondary;
    };
    // The steps build on each other through the decoder's remembered device and secondary. LISTEN
    // and TALK set the device and put the secondary back to $FF, UNLISTEN and UNTALK keep both,
    // and an unknown byte changes neither. Without a known device a secondary address is stored
    // but reaches nobody. $29 names device 9, which is not on the bus, so the decoder follows it
    // while the drive at 8 hears nothing.
    const Step steps[] = {
        {0x3F, nullptr, "UNLISTEN dev=255", 0xFF, 0xFF},
        {0x62, nullptr, "SECONDARY dev=255 sa=2", 0xFF, 2},
        {0x28, "listen 8", "LISTEN dev=8", 8, 0xFF},
        {0xF2, "secondary 8 2", "OPEN dev=8 sa=2", 8, 2},
        {0xE3, nullptr, "CLOSE dev=8 sa=3", 8, 3},
        {0xC4, "secondary 8 4", "OPEN-TALK dev=8 sa=4", 8, 4},
        {0x35, nullptr, "UNKNOWN cmd=$35", 8, 4},
        {0x3F, "unlisten 8", "UNLISTEN dev=8", 8, 4},
        {0x48, "talk 8", "TALK dev=8", 8, 0xFF},
        {0x5F, "untalk 8", "UNTALK dev=8", 8, 0xFF},
        {0x29, nullptr, "LISTEN dev=9", 9, 0xFF},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.byte));
        drive.calls.clear();
        // Hands over a finished byte directly, so neither the ATN and CLK framing nor the enabled
        // switch plays a part in this table.
        const std::string line = cia.decoder.decodeCommandByte(s.byte, cia.iecBus, true);
        if (s.call) {
            EXPECT_EQ(drive.calls, std::vector<std::string>{s.call});
        } else {
            EXPECT_TRUE(drive.calls.empty());
        }
        EXPECT_EQ(line, s.line);
        EXPECT_EQ(cia.decoder.device, s.device);
        EXPECT_EQ(cia.decoder.secondary, s.secondary);
    }
    EXPECT_FALSE(cia.decoder.listening);

    // The last step left device 9, so the 8 found below proves that the byte was still decoded
    // although the bus passed nothing on.
    bus.commands.romControlledProtocol = true;
    drive.calls.clear();
    cia.decoder.decodeCommandByte(0x28, cia.iecBus, false);
    EXPECT_TRUE(drive.calls.empty()) << "the bus ignores commands while the ROM drives the protocol";
    EXPECT_EQ(cia.decoder.device, 8);
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(Cia2Texts, ReportBlocksAfterReset) {
    CIA2 cia;
    cia.reset();
    EXPECT_EQ(cia.describe("vic"),
              "\nVIC-II Bank Control\n\n"
              "Current VIC Bank = $0000\n"
              "PA0 Bank Bit 0 latch = 0  direction=input\n"
              "PA1 Bank Bit 1 latch = 0  direction=input\n");
    EXPECT_EQ(cia.describe("nmi"), "\nCIA2 NMI Output\n\nNMI asserted = No\n");
    EXPECT_EQ(cia.describe("irq"), cia.describe("nmi"));
    EXPECT_EQ(cia.describe("serial"),
              "\nSerial Register\n\n"
              "Serial Data Register       = $00\n"
              "\nCIA2 RS232 mapping\n\n"
              "  PA2 TXD: input latch=L\n"
              "  PB1 RTS: input latch=L\n"
              "  PB2 DTR: input latch=L\n"
              "\nRS232 Device: none attached\n");
    // ATN shows as released here, although port A is all inputs and the summary below says
    // pull-low. This line reports the level that the bus told the decoder, and no bus is attached;
    // the summary works the output out from the port registers.
    EXPECT_EQ(cia.describe("iec"),
              "\nLegacy/software IEC state\n\n"
              "Device Number = 255\n"
              "Legacy C64 talker flag   = No\n"
              "Legacy C64 listener flag = No\n"
              "ATN Line = Released (high)\n"
              "\nCIA2 IEC output mapping\n"
              "  PA3 ATN out  latch=L direction=input\n"
              "  PA4 CLK out  latch=L direction=input\n"
              "  PA5 DATA out latch=L direction=input\n"
              "\nIEC Bus: none attached\n");
    EXPECT_EQ(cia.describeIEC(),
              "C64 CIA2 IEC:\n"
              "  PRA=$00  DDRA=$00\n"
              "  Outputs: ATN=pull-low  CLK=pull-low  DATA=pull-low\n"
              "  Inputs: CLK=H  DATA=H  SRQ=H\n"
              "  Legacy/software decode: enabled=no listening=no talking=no sa=$FF\n");
    // The full report is checked by the positions of its titles, so section order is pinned
    // without repeating the text of each section.
    const std::string all = cia.describe("all");
    const size_t rs232 = all.find("\nCIA2 RS232 mapping");
    const size_t vic = all.find("\nVIC-II Bank Control");
    const size_t iec = all.find("\nLegacy/software IEC state");
    const size_t nmi = all.find("\nCIA2 NMI Output");
    EXPECT_EQ(all.find("\nPort Registers"), 0u);
    EXPECT_LT(all.find("\nControl / Clock Sources"), rs232);
    EXPECT_LT(rs232, vic);
    EXPECT_LT(vic, iec);
    EXPECT_LT(iec, nmi);
    EXPECT_EQ(cia.describe("rom"), "");
}

TEST_F(Cia2Fixture, ReportWithBusAndDriveLines) {
    cia.writeRegister(2, 0x3F);
    cia.writeRegister(0, 0x08);
    // DATA is pulled by the drive alone. The report must therefore show the C64's DATA output as
    // released and the DATA input as low.
    bus.setPeripheralData(&drive, true);
    EXPECT_EQ(cia.describeIEC(),
              "C64 CIA2 IEC:\n"
              "  PRA=$08  DDRA=$3F\n"
              "  Outputs: ATN=pull-low  CLK=released  DATA=released\n"
              "  Inputs: CLK=H  DATA=L  SRQ=H\n"
              "  Legacy/software decode: enabled=no listening=no talking=no sa=$FF\n");
    const std::string iec = cia.describe("iec");
    EXPECT_NE(iec.find("ATN Line = Asserted (low)\n"), std::string::npos);
    EXPECT_NE(iec.find("  PA3 ATN out  latch=H direction=output\n  PA4 CLK out  latch=L direction=output\n"),
              std::string::npos);
    EXPECT_NE(iec.find("\nCIA2 IEC input lines\n  PA6 CLK in  = High/released\n  PA7 DATA in = Low/asserted\n"
                       "  SRQ         = High/released\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Save state

std::vector<uint8_t> saveChip(const CIA2& cia) {
    // Writes a complete file in memory, header included, so the result can go straight to the
    // loader. Equal chip states give equal bytes, and the tests use that to prove that nothing
    // changed.
    StateWriter writer(1);
    writer.beginFile();
    cia.saveState(writer);
    return writer.buffer();
}

// Loads the chunks in file order, stopping at the first that fails; with a tag, loads only that chunk.
bool loadChip(CIA2& cia, const std::vector<uint8_t>& bytes, const char* onlyTag = nullptr) {
    StateReader reader;
    reader.loadBuffer(bytes);
    if (!reader.readHeader()) return false;
    ChunkHeader header;
    while (reader.nextChunk(header)) {
        if (onlyTag != nullptr && !header.tagIs(onlyTag)) {
            reader.skipChunk(header);
            continue;
        }
        if (!cia.loadState(header, reader)) return false;
    }
    // Running out of chunks counts as success, even when no chunk carried the requested tag.
    return true;
}

// Offset of the decoder's bit count in a saved file: header 8, "CIA2" chunk 8 + 4 + 21, "CI2X" header 8,
// version 4, run-time payload 26, then thirteen bytes of decoder fields.
constexpr size_t kBitCountOffset = 8 + 33 + 8 + 4 + 26 + 13;

// Stores the value lowest byte first, as the file does. The cast to unsigned makes the shift well
// defined for negatives: -3 becomes FD FF FF FF. The caller must make sure that four bytes exist
// at the offset.
void patchI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

TEST_F(Cia2Fixture, ChunksRoundTripAndSwitchTheDecoderOn) {
    cia.decoder.enabled = true;
    // The save is made in the middle of things: ATN still pulled, a decoded LISTEN in the decoder,
    // and a timer B interrupt asserted after the seven ticks. A load that forgets one of these
    // shows up below.
    sendUnderAtn(0x28, false);
    cia.writeRegister(13, 0x82);
    cia.writeRegister(6, 2);
    cia.writeRegister(7, 0);
    cia.writeRegister(15, 0x01);
    cia.tick(7);
    const std::vector<uint8_t> saved = saveChip(cia);

    // The target has its own bus and processor, so the pulled ATN and the asserted NMI checked at
    // the end can only come from the load.
    CIA2 loaded;
    IECBUS otherBus;
    CPU otherCpu;
    loaded.iecBus = &otherBus;
    otherBus.cia2 = &loaded;
    loaded.cpu = &otherCpu;
    loaded.reset();
    EXPECT_FALSE(loaded.decoder.enabled);
    ASSERT_TRUE(loadChip(loaded, saved));
    EXPECT_TRUE(loaded.decoder.enabled);
    EXPECT_EQ(saveChip(loaded), saved);
    EXPECT_EQ(loaded.describe("all"), cia.describe("all"));
    EXPECT_TRUE(otherBus.lines.c64AtnLow) << "loading puts the port's outputs on the bus";
    EXPECT_TRUE(loaded.nmiOutput);
    EXPECT_TRUE(otherCpu.nmiLine);
}

// Any count from 8 up completes no byte: it loads as 8.
TEST_F(Cia2Fixture, LoadedBitCountIsClamped) {
    struct Case {
        int32_t stored;
        int32_t loaded;
    };
    for (const Case& c : {Case{12, 8}, Case{8, 8}, Case{5, 5}}) {
        std::vector<uint8_t> bytes = saveChip(cia);
        patchI32(bytes, kBitCountOffset, c.stored);
        CIA2 loaded;
        loaded.reset();
        ASSERT_TRUE(loadChip(loaded, bytes));
        EXPECT_EQ(loaded.decoder.bitCount, c.loaded) << c.stored;
    }
}

// No count is ever below 0: such a chunk is refused and the chip stays as it was.
TEST_F(Cia2Fixture, NegativeBitCountIsRefused) {
    std::vector<uint8_t> bytes = saveChip(cia);
    patchI32(bytes, kBitCountOffset, -3);
    CIA2 loaded;
    loaded.reset();
    const std::vector<uint8_t> before = saveChip(loaded);
    // Only the damaged chunk is loaded. The sound chunk ahead of it would otherwise be applied
    // first and alter the chip.
    EXPECT_FALSE(loadChip(loaded, bytes, "CI2X"));
    EXPECT_EQ(saveChip(loaded), before);
}

TEST_F(Cia2Fixture, LoadedBitCountOfEightDecodesNothingUntilAtnChanges) {
    cia.decoder.enabled = true;
    cia.writeRegister(2, 0x3F);
    cia.writeRegister(0, 0x08);
    cia.writeRegister(0, 0x18);
    cia.writeRegister(0, 0x08);
    std::vector<uint8_t> bytes = saveChip(cia);
    // The framing is already done, so the next CLK release counts as a bit. A byte completes when
    // the count arrives at 8; starting from 8 the next bit makes it 9 and that moment is passed.
    patchI32(bytes, kBitCountOffset, 8);
    ASSERT_TRUE(loadChip(cia, bytes));
    cia.writeRegister(0, 0x18);
    cia.writeRegister(0, 0x08);
    EXPECT_EQ(cia.decoder.bitCount, 9);
    EXPECT_TRUE(drive.calls.empty());
}

TEST_F(Cia2Fixture, RefusedChunkChangesNothing) {
    cia.writeRegister(2, 0x3F);  // the serial outputs released
    CIA2 source;
    source.reset();
    source.writeRegister(2, 0x3F);
    source.writeRegister(0, 0x12);
    source.decoder.enabled = true;
    const std::vector<uint8_t> good = saveChip(source);

    struct Case {
        const char* what;
        const char* tag;
        size_t offset;
        uint8_t value;
    };
    // The first chunk's version is at 16 and its registers start at 20. The second chunk begins at
    // 41, with its version at 49, run-time payload at 53 and decoder fields at 53 + 26 = 79. The
    // tag selects the damaged chunk, so that the intact one is not applied.
    const Case cases[] = {
        {"CIA2 version 5", "CIA2", 16, 5},
        {"tod hours 46", "CIA2", 20 + 16, 46},
        {"CI2X version 5", "CI2X", 49, 5},
        {"run-time shift count 17", "CI2X", 53 + 25, 17},
        {"decoder device $40", "CI2X", 53 + 26 + 1, 0x40},
        {"decoder secondary $10", "CI2X", 53 + 26 + 4, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        const std::vector<uint8_t> before = saveChip(cia);
        EXPECT_FALSE(loadChip(cia, bad, c.tag));
        EXPECT_EQ(saveChip(cia), before);
        // With PA3 an output at 0 ATN is released. A refused load that fell back to reset values
        // would turn it into an input and pull the line.
        EXPECT_FALSE(bus.lines.c64AtnLow);
    }
    // A CI2X chunk cut short.
    std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    // Offset 45 is the second chunk's length field, after its four tag bytes at 41. It is set to
    // the bytes left from 49 on, so the header agrees with the shorter file and the shortage is
    // met inside the payload.
    patchI32(cut, 45, static_cast<int32_t>(cut.size() - 49));
    const std::vector<uint8_t> before = saveChip(cia);
    StateReader reader;
    reader.loadBuffer(cut);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    reader.skipChunk(header);
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(header.tagIs("CI2X"));
    EXPECT_FALSE(cia.loadState(header, reader));
    EXPECT_EQ(saveChip(cia), before);

    ChunkHeader other;
    other.tag = {'C', 'I', 'A', '1'};
    EXPECT_FALSE(cia.loadState(other, reader));
}

}  // namespace

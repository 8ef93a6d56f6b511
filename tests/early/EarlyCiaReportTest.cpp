/*
 * Pins the text that CIA1 and CIA2 build for describe() and describeIEC(), mostly by setting chip
 * fields directly and comparing strings. The makeBusy helpers reset a chip and then fill its
 * fields, so the whole-report constants depend on both the reset values and the values set there.
 * The sections joined in report order must equal the whole report, and smaller tests then vary one
 * group of fields at a time. In the describe() reports CIA1 pads register values with zeros to
 * full width, while CIA2 prints them without leading zeros.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "board/RS232Device.h"
#include "iec/IECBUS.h"

namespace {

// Fills four consecutive bytes from field on, tenths first and hours last. The values are plain
// binary and the reports print them in hexadecimal, so 30 minutes appears as 1E.
void setTime(uint8_t* field, uint8_t tenths, uint8_t seconds, uint8_t minutes, uint8_t hours) {
    field[0] = tenths;
    field[1] = seconds;
    field[2] = minutes;
    field[3] = hours;
}

// A CIA1 with something to show in every section, no memory attached.
void makeBusy(CIA1& cia) {
    // The reset comes first because it would overwrite the fields below. What is not set
    // afterwards shows its reset value in the expected text, such as port B at $FF and the alarm
    // at FF:FF:FF.FF.
    cia.reset();
    cia.pra = 0x10;
    cia.ddra = 0xFF;
    cia.timerALatch = 0x1234;
    cia.timerA = 0x0FFF;
    // The snapshot differs from the running count, so the report has to print $0ABC and $0FFF from
    // their own fields.
    cia.timerASnapshot = 0x0ABC;
    cia.timerASnapshotValid = true;
    // 0x19 has bits 0, 3 and 4 set, reported as Start:On, Mode:One-shot and Load:Yes. Bit 5 is
    // clear, so the clock is the system clock.
    cia.cra = 0x19;
    cia.timerBLatch = 0x00FF;
    cia.timerB = 0x0010;
    // 0x61 has bit 0 set for Start:On, and bits 5 and 6 hold 3, which is reported as the clock
    // TimerA+CNT.
    cia.crb = 0x61;
    setTime(&cia.tod.time[0], 3, 5, 30, 12);
    // Flags 0x05 are bits 0 and 2, shown as TA and TOD. The mask 0x04 shares bit 2 with them,
    // which makes Master Pending read Yes.
    cia.icr.flags = 0x05;
    cia.icr.mask = 0x04;
    cia.sdr = 0xAB;
    // This field supplies the CNT Input Mode line alone. The timer section takes its clock word
    // from CRA, so the two can differ, as they do here.
    cia.timerACountsCnt = 1;
}

// The literal is split after \x86 because a hexadecimal escape takes in every hex digit that
// follows; written together, the 2 would become part of the escape.
const std::string kCia1All =
    "\nPort Registers \n\n"
    "PORT A (latch)             = $10\n"
    "PORT A DDR                 = $FF\n"
    "PORT A (effective)         = $10   [PA4 output bit:1]\n"
    "PORT B (latch)             = $FF\n"
    "PORT B DDR                 = $00\n"
    "PORT B (effective)         = $FF\n"
    "6510 $0001 motor           = OFF  (bit5 effective = 1)\n"
    "Cassette READ line         = High\n"
    "\nTimer Registers \n\n"
    "Timer A Latch Low          = $34\n"
    "Timer A Latch High         = $12\n"
    "Timer A Latched            = Yes  Snapshot = $0ABC (High will return "
    "snapshot: Yes)\n"
    "Timer A Current            = $0FFF\n"
    "Timer A Control Register   = $19  [Start:On PBON:No OUTMODE:Pulse "
    "Mode:One-shot Load:Yes Clock:\xCF\x86"
    "2]\n"
    "Timer B Latch Low          = $FF\n"
    "Timer B Latch High         = $00\n"
    "Timer B Latched            = No  Snapshot = $0000 (High will return "
    "snapshot: No)\n"
    "Timer B Current            = $0010\n"
    "Timer B Control Register   = $61  [Start:On PBON:No OUTMODE:Pulse "
    "Mode:Continuous Load:No Clock:TimerA+CNT]\n"
    "\nTOD Registers\n\n"
    "Current TOD                = 0C:1E:05.03\n"
    "TOD Alarm                  = FF:FF:FF.FF\n"
    "TOD Latch                  = 00:00:00.00\n"
    "TOD Alarm Set Mode         = No\n"
    "\nInterrupt Registers\n\n"
    "Interrupt Status (IFR)     = $05  [ TA TOD ]  Master Pending: Yes\n"
    "Interrupt Enable (IER)     = $04\n"
    "\nSerial Register\n\n"
    "Serial Data Register       = $AB\n"
    "\nControl Lines\n\n"
    "CNT Input Mode             = CNT-driven\n"
    "Previous FLAG state        = High\n";

TEST(EarlyCiaReport, Cia1WholeReport) {
    CIA1 cia;
    makeBusy(cia);
    EXPECT_EQ(cia.describe("all"), kCia1All);
    // Each section alone is its own piece of the whole, in the table's order.
    std::string joined;
    // The order of the words matters: it has to be the order in which the whole report prints its
    // sections.
    for (const char* word : {"port", "timer", "tod", "icr", "serial", "mode"}) joined += cia.describe(word);
    EXPECT_EQ(joined, kCia1All);
}

TEST(EarlyCiaReport, OnlyExactSectionWordsAnswer) {
    CIA1 cia1;
    makeBusy(cia1);
    CIA2 cia2;
    cia2.reset();
    // The command's plural words and regs mean nothing here, and neither does a trailing space.
    // The words vic and iec name sections of CIA2, and in the second list mode names one of CIA1.
    for (const char* word : {"", "ALL", "All", "ports", "timers", "regs", "port ", "vic", "iec"}) {
        EXPECT_EQ(cia1.describe(word), "") << "CIA1 '" << word << "'";
    }
    for (const char* word : {"", "ALL", "ports", "mode", "regs", "nmi", "rs232"}) {
        EXPECT_EQ(cia2.describe(word), "") << "CIA2 '" << word << "'";
    }
}

TEST(EarlyCiaReport, Cia1PortAndControlLines) {
    struct Case {
        uint8_t ddra;
        uint8_t pra;
        bool sense;
        uint8_t portLatch;
        const char* effective;
        const char* motor;
    };
    // An input bit of port A reads as 1 in the effective value: DDRA $0F with latch $05 gives $05
    // + $F0 = $F5. The tape sense is reported apart and inverted, so a true sense gives SENSE:0
    // while the byte still says $FF; with PA4 as an output its latch bit is shown instead. The
    // motor runs when bit 5 of the processor port is 0: latch $37 has it set, $17 does not.
    const Case cases[] = {
        {0xFF, 0x10, false, 0x37, "PORT A (effective)         = $10   [PA4 output bit:1]\n",
         "6510 $0001 motor           = OFF  (bit5 effective = 1)\n"},
        {0xFF, 0xEF, false, 0x17, "PORT A (effective)         = $EF   [PA4 output bit:0]\n",
         "6510 $0001 motor           = ON  (bit5 effective = 0)\n"},
        {0x00, 0x00, true, 0x07, "PORT A (effective)         = $FF   [PA4 SENSE:0]\n",
         "6510 $0001 motor           = ON  (bit5 effective = 0)\n"},
        {0x0F, 0x05, false, 0xFF, "PORT A (effective)         = $F5   [PA4 SENSE:1]\n",
         "6510 $0001 motor           = OFF  (bit5 effective = 1)\n"},
    };
    Memory memory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effective);
        CIA1 cia;
        makeBusy(cia);
        cia.memory = &memory;
        cia.ddra = c.ddra;
        cia.pra = c.pra;
        memory.port.cassetteSense = c.sense;
        memory.port.latch = c.portLatch;
        const std::string ports = cia.describe("port");
        EXPECT_NE(ports.find(c.effective), std::string::npos) << ports;
        EXPECT_NE(ports.find(c.motor), std::string::npos) << ports;
    }

    CIA1 cia;
    makeBusy(cia);
    // The two levels reach different sections: readLevel gives the cassette line in the port
    // section, flagLastLevel the previous FLAG state in the control lines.
    cia.tape.readLevel = false;
    cia.tape.flagLastLevel = false;
    EXPECT_NE(cia.describe("port").find("Cassette READ line         = Low\n"), std::string::npos);
    const char* const modes[] = {"Processor polling", "CNT-driven", "Timer A-driven", "Timer A + CNT", ""};
    for (uint8_t mode = 0; mode < 5; ++mode) {
        // The fifth pass uses 7, a value outside 0 to 3, and expects the line to be printed with
        // an empty mode name.
        cia.timerACountsCnt = mode == 4 ? 7 : mode;
        EXPECT_EQ(cia.describe("mode"), std::string("\nControl Lines\n\nCNT Input Mode             = ") + modes[mode] +
                                            "\nPrevious FLAG state        = Low\n");
    }
}

TEST(EarlyCiaReport, Cia1TimerClockWords) {
    CIA1 cia;
    makeBusy(cia);
    const char* const timerB[] = {
        "\xCF\x86"
        "2]",
        "CNT]", "TimerA]", "TimerA+CNT]"};
    for (uint8_t mode = 0; mode < 4; ++mode) {
        // Bits 5 and 6 of CRB select the clock, so the loop writes 0x00, 0x20, 0x40 and 0x60.
        // Timer A has just bit 5 for this: 0x20 means CNT, 0x00 the system clock, although
        // makeBusy left timerACountsCnt at 1.
        cia.crb = uint8_t(mode << 5);
        cia.cra = mode == 1 ? 0x20 : 0x00;
        const std::string timers = cia.describe("timer");
        const std::string aClock = std::string("Clock:") + (mode == 1 ? "CNT]"
                                                                      : "\xCF\x86"
                                                                        "2]");
        EXPECT_NE(timers.find("Timer A Control Register   = $" + std::string(mode == 1 ? "20" : "00") +
                              "  [Start:Off PBON:No OUTMODE:Pulse Mode:Continuous Load:No " + aClock + "\n"),
                  std::string::npos)
            << timers;
        EXPECT_NE(timers.find(std::string("Clock:") + timerB[mode] + "\n"), std::string::npos) << timers;
    }
}

// A CIA2 with something in every section, no bus and no RS-232 device.
void makeBusy(CIA2& cia) {
    cia.reset();
    cia.pra = 0x94;
    cia.ddra = 0x3F;
    cia.timerALatch = 0x1234;
    cia.timerA = 0x0AB0;
    cia.cra = 0x09;
    cia.timerBLatch = 0x0005;
    cia.timerB = 0;
    cia.crb = 0;
    setTime(&cia.tod.time[0], 4, 3, 2, 1);
    // The alarm takes 12 hours and 30 minutes, printed as C:1E:00.00: the hours get no leading
    // zero, the minutes and seconds do.
    setTime(&cia.tod.alarm[0], 0, 0, 30, 12);
    cia.tod.alarmWrite = true;
    // 0x12 has bits 1 and 4 set, which the report names TB and FLAG.
    cia.icr.flags = 0x12;
    cia.icr.mask = 0x10;
    cia.nmiOutput = true;
}

// The bank line follows from port A: $94 has bits 0 and 1 clear and $3F makes them outputs, which
// selects $C000. The same $94 has bit 2 set, so TXD is an output at level H.
const std::string kCia2All =
    "\nPort Registers \n\n"
    "PORT A = $94\n"
    "PORT A Data Direction Register = $3F\n"
    "PORT B = $FF\n"
    "PORT B Data Direction Register = $0\n"
    "\nTimer Registers \n\n"
    "Timer A Latch Low = $34\n"
    "Timer A Latch High = $12\n"
    "Timer A Current = $AB0\n"
    "Timer A Control Register = $9 Active: Yes Mode: One shot\n"
    "Timer B Latch Low = $5\n"
    "Timer B Latch High = $0\n"
    "Timer B Current = $0\n"
    "Timer B Control Register = $0 Active: No Mode: Continuous\n"
    "\nTOD Registers\n\n"
    "Current TOD = 1:02:03.04\n"
    "TOD Alarm   = C:1E:00.00\n"
    "TOD Latch   = 0:00:00.00\n"
    "TOD Alarm Set Mode = Yes\n"
    "\nInterrupt Registers\n\n"
    "Interrupt Status (IFR) = $12  [ TB FLAG ]\n"
    "Interrupt Enable (IER) = $10\n"
    "NMI Asserted = Yes\n"
    "\nSerial Register\n\n"
    "Serial Data Register = $FF\n"
    "\nCIA2 RS232 mapping:\n"
    "  PA2 TXD: output level=H\n"
    "  PB1 RTS: input level=H\n"
    "  PB2 DTR: input level=H\n"
    "\nRS232 Device: none attached\n"
    "\nVIC-II Bank Control\n\n"
    "Current VIC Bank = $C000\n"
    "\nLegacy/software IEC state\n\n"
    "Device Number = FF\n"
    "Legacy C64 talker flag   = No\n"
    "Legacy C64 listener flag = No\n"
    "ATN Line  = Released (high)\n\n";

TEST(EarlyCiaReport, Cia2WholeReport) {
    CIA2 cia;
    makeBusy(cia);
    EXPECT_EQ(cia.describe("all"), kCia2All);
    std::string joined;
    for (const char* word : {"port", "timer", "tod", "icr", "serial", "vic", "iec"}) joined += cia.describe(word);
    EXPECT_EQ(joined, kCia2All);
}

TEST(EarlyCiaReport, Cia2BankSerialLinesAndDecoderFields) {
    CIA2 cia;
    makeBusy(cia);
    struct Bank {
        uint8_t ddra;
        uint8_t pra;
        const char* base;
    };
    // The two low port bits select the bank inverted, base = (3 - bits) * $4000: bits 1 give 2 *
    // $4000 = $8000. Bits set as inputs count as 1, so DDRA 0 gives bank base 0 whatever the latch
    // holds.
    for (const Bank& b : {Bank{0x03, 0x00, "C000"}, Bank{0x03, 0x03, "0"}, Bank{0x03, 0x01, "8000"},
                          Bank{0x03, 0x02, "4000"}, Bank{0x00, 0x00, "0"}, Bank{0xFF, 0xFE, "4000"}}) {
        cia.ddra = b.ddra;
        cia.pra = b.pra;
        EXPECT_EQ(cia.describe("vic"), std::string("\nVIC-II Bank Control\n\nCurrent VIC Bank = $") + b.base + "\n");
    }

    // PA2 is now an input and reads H. DDRB 0x06 makes PB1 and PB2 outputs, and PRB 0x02 drives
    // PB1 high and PB2 low.
    cia.ddra = 0x00;
    cia.pra = 0x04;
    cia.ddrb = 0x06;
    cia.prb = 0x02;
    const std::string serial = cia.describe("serial");
    EXPECT_NE(serial.find("  PA2 TXD: input level=H\n  PB1 RTS: output level=H\n "
                          " PB2 DTR: output level=L\n"),
              std::string::npos)
        << serial;
    RS232Device device;
    cia.rs232 = &device;
    const std::string withDevice = cia.describe("serial");
    const std::string tail = "\n" + device.describe();
    // Without this stop a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw instead of the test failing cleanly.
    ASSERT_GE(withDevice.size(), tail.size());
    EXPECT_EQ(withDevice.substr(withDevice.size() - tail.size()), tail);
    EXPECT_EQ(withDevice.find("none attached"), std::string::npos);

    // The device number is printed in hexadecimal, so 10 becomes A.
    cia.decoder.device = 10;
    cia.decoder.talker = true;
    cia.decoder.atnAsserted = true;
    EXPECT_EQ(cia.describe("iec"),
              "\nLegacy/software IEC state\n\nDevice Number = A\nLegacy C64 "
              "talker flag   = Yes\n"
              "Legacy C64 listener flag = No\nATN Line  = Asserted (low)\n\n");
}

TEST(EarlyCiaReport, Cia2BusSummary) {
    CIA2 alone;
    makeBusy(alone);
    // With $3F as direction, $94 has bit 4 set and bits 3 and 5 clear: CLK is pulled low, ATN and
    // DATA are released. No bus is attached, so CLK still reads H as an input.
    EXPECT_EQ(alone.describeIEC(),
              "C64 CIA2 IEC:\n"
              "  PRA=$94  DDRA=$3F\n"
              "  Outputs: ATN=released  CLK=pull-low  DATA=released\n"
              "  Inputs: CLK=H  DATA=H  SRQ=H\n"
              "  Legacy/software decode: enabled=no listening=no talking=no sa=$FF\n");

    IECBUS bus;
    CIA2 cia;
    // The bus and the chip need pointers to each other before the register writes, since the
    // DATA=L expected below is the chip's own output seen back through the bus.
    bus.cia2 = &cia;
    cia.iecBus = &bus;
    bus.reset();
    cia.reset();
    // Bits 3 to 5 become outputs, then 0x28 sets bits 3 and 5: ATN and DATA are pulled low and CLK
    // stays released.
    cia.writeRegister(0xDD02, 0x38);
    cia.writeRegister(0xDD00, 0x28);
    cia.decoder.enabled = true;
    cia.decoder.listener = true;
    cia.decoder.secondary = 0x0F;
    EXPECT_EQ(cia.describeIEC(),
              "C64 CIA2 IEC:\n"
              "  PRA=$28  DDRA=$38\n"
              "  Outputs: ATN=pull-low  CLK=released  DATA=pull-low\n"
              "  Inputs: CLK=H  DATA=L  SRQ=H\n"
              "  Legacy/software decode: enabled=yes listening=yes talking=no "
              "sa=$0F\n");
}

TEST(EarlyCiaReport, HexadecimalHelpers) {
    struct Case {
        unsigned value;
        int width;
        const char* text;
    };
    // The value is cut to its low byte and the width then only pads: 300 is $12C and gives 2C,
    // $1FF at width 3 gives 0FF, and $AB at width 1 keeps both digits.
    for (const Case& c : {Case{300, 2, "2C"}, Case{5, 4, "0005"}, Case{5, 0, "5"}, Case{5, 1, "5"}, Case{0xAB, 1, "AB"},
                          Case{0, 2, "00"}, Case{0x1FF, 3, "0FF"}}) {
        EXPECT_EQ(formatHexByte(c.value, c.width), c.text) << c.value << " width " << c.width;
    }
    EXPECT_EQ(ciaHexByte(0x1FF), "FF");
    EXPECT_EQ(ciaHexByte(7), "07");
    EXPECT_EQ(ciaHexWord(0xABC), "0ABC");
    EXPECT_EQ(ciaHexWord(0xFFFF), "FFFF");
}

}  // namespace

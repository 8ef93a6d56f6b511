#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "iec/D1541.h"
#include "iec/D1541VIA.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/PayloadSupport.h"

namespace {

// What a register read sees in the cycles after a T1C-H write of N (reads of the counter after every
// tick): N, N-1, ..., 0, then $FFFF for the one cycle in which the timer times out, then N again from
// the latch: a period of N + 2 cycles, in one-shot mode too (one-shot only flags once per write).
TEST(DriveVIA, Timer1ShowsFfffWhileItTimesOutAndReloadsInEitherMode) {
    struct Mode {
        uint8_t acr;
        bool flagsAgain;
    };
    for (const Mode mode : {Mode{0x40, true}, Mode{0x00, false}}) {
        SCOPED_TRACE(testing::Message() << "ACR " << int(mode.acr));
        D1541VIA via;
        via.reset();
        via.writeRegister(11, mode.acr);
        via.writeRegister(14, 0xC0);
        via.writeRegister(4, 2);
        via.writeRegister(5, 0);
        via.tick(1);  // the write's own cycle
        struct Step {
            uint16_t counter;
            bool flag;
        };
        const Step expected[] = {{2, false},      {1, false}, {0, false}, {0xFFFF, true}, {2, false},
                                 {1, false},      {0, false}, {0xFFFF, mode.flagsAgain}, {2, false}};
        for (const Step& step : expected) {
            EXPECT_EQ(via.t1Counter, step.counter);
            EXPECT_EQ(via.readRegister(5), step.counter >> 8);
            EXPECT_EQ(bool(via.readRegister(13) & 0x40), step.flag);
            if (step.flag) via.writeRegister(13, 0x40);
            via.tick(1);
        }
    }
}

// Timer 2 counts through 0 to $FFFF and on without reloading, and flags the step past 0 once.
TEST(DriveVIA, Timer2FlagsItsStepPastZeroOnceAndCountsOn) {
    D1541VIA via;
    via.reset();
    via.writeRegister(8, 1);
    via.writeRegister(9, 0);
    via.tick(1);
    const uint16_t expected[] = {1, 0, 0xFFFF, 0xFFFE};
    for (uint16_t counter : expected) {
        EXPECT_EQ(via.t2Counter, counter);
        EXPECT_EQ(bool(via.registers[13] & 0x20), counter == 0xFFFF);
        if (counter == 0xFFFF) {
            EXPECT_EQ(via.readRegister(8), 0xFF) << "reading T2C-L clears the flag";
        }
        via.tick(1);
    }
    via.tick(0xFFFE);
    EXPECT_EQ(via.t2Counter, 0xFFFF);
    EXPECT_FALSE(via.registers[13] & 0x20) << "no second flag before T2C-H is written again";
    // Switched from counting pulses to counting cycles, it takes its first count a cycle later.
    via.writeRegister(11, 0x20);
    via.writeRegister(9, 0);
    via.tick(3);
    EXPECT_EQ(via.t2Counter, 1);
    via.writeRegister(11, 0x00);
    via.tick(1);
    EXPECT_EQ(via.t2Counter, 1);
    via.tick(1);
    EXPECT_EQ(via.t2Counter, 0);
}

// Timer 2 counts cycles or PB6 pulses as ACR5 stood a cycle earlier: the cycle of an ACR write still
// counts (or not) as before it, in either direction. The cycle that loads the counter from a T2C-H
// write passes in pulse-counting mode too.
TEST(DriveVIA, Timer2TakesAcr5FromTheCycleAfterTheWrite) {
    struct Case {
        uint8_t before;
        uint8_t after;
        uint16_t afterWriteCycle;
        uint16_t twoCyclesLater;
    };
    const Case cases[] = {
        {0x00, 0x20, 0x0D, 0x0D},  // counting cycles, then pulses: the write's cycle still counts
        {0x20, 0x00, 0x10, 0x0E},  // pulses, then cycles: the write's cycle does not
        {0x00, 0x00, 0x0D, 0x0B},
        {0x20, 0x20, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ACR " << int(c.before) << " to " << int(c.after));
        D1541VIA via;
        via.reset();
        via.writeRegister(11, c.before);
        via.writeRegister(8, 0x10);
        via.writeRegister(9, 0);
        via.tick(1);  // the T2C-H write's own cycle loads the counter
        via.tick(2);
        ASSERT_EQ(via.t2Counter, c.before & 0x20 ? 0x10 : 0x0E);
        via.writeRegister(11, c.after);
        via.tick(1);
        EXPECT_EQ(via.t2Counter, c.afterWriteCycle);
        via.tick(2);
        EXPECT_EQ(via.t2Counter, c.twoCyclesLater);
    }
}

// While the shift register runs at timer 2's rate (ACR4-2 = 001, 100, 101), timer 2's low byte takes
// the latch again the cycle after it passes 0, and the high byte counts those steps: the one flag per
// T2C-H write comes when the whole counter passes 0. In the other modes it counts all 16 bits.
TEST(DriveVIA, Timer2PacingTheShiftRegisterReloadsItsLowByte) {
    const uint16_t reloading[] = {0x0101, 0x0100, 0x00FF, 0x0002, 0x0001, 0x0000,
                                  0xFFFF, 0xFF02, 0xFF01, 0xFF00, 0xFEFF, 0xFE02};
    const uint16_t counting[] = {0x0101, 0x0100, 0x00FF, 0x00FE, 0x00FD, 0x00FC,
                                 0x00FB, 0x00FA, 0x00F9, 0x00F8, 0x00F7, 0x00F6};
    for (const uint8_t acr : {0x04, 0x10, 0x14, 0x50, 0x00, 0x08, 0x18, 0x1C}) {
        SCOPED_TRACE(testing::Message() << "ACR " << int(acr));
        const uint8_t mode = uint8_t((acr >> 2) & 7);
        const bool reloads = mode == 1 || mode == 4 || mode == 5;
        D1541VIA via;
        via.reset();
        via.writeRegister(11, acr);
        via.writeRegister(8, 2);
        via.writeRegister(9, 1);
        via.tick(1);
        for (size_t step = 0; step < 12; ++step) {
            via.tick(1);
            const uint16_t expected = reloads ? reloading[step] : counting[step];
            EXPECT_EQ(via.readRegister(9) << 8 | via.registers[8], expected) << "step " << step;
            EXPECT_EQ(bool(via.registers[13] & 0x20), reloads && step >= 6) << "step " << step;
        }
    }
}

// A payload saved before timer 2's mode fields (version 2) still loads: timer 2 counts as its ACR says,
// with no switch or reload due. The current one round-trips them.
TEST(DriveVIA, PayloadsWithAndWithoutTimer2ModeFieldsLoad) {
    D1541VIA source;
    source.reset();
    source.writeRegister(11, 0x30);
    source.writeRegister(9, 4);
    const std::vector<uint8_t> current = payloadOf(source);
    D1541VIA restored;
    restored.reset();
    ASSERT_TRUE(loadPayload(restored, current));
    EXPECT_EQ(payloadOf(restored), current);
    EXPECT_TRUE(restored.t2ModeSwitchDue);

    // Version, then the core up to the timer 2 latch's low byte: 36 bytes.
    std::vector<uint8_t> older = current;
    older[0] = 2;
    older.erase(older.begin() + 4 + 36, older.begin() + 4 + 36 + 3);
    D1541VIA old;
    old.reset();
    ASSERT_TRUE(loadPayload(old, older));
    EXPECT_TRUE(old.t2CountsPulses);
    EXPECT_FALSE(old.t2ModeSwitchDue);
    EXPECT_EQ(old.t2Counter, 0x0400);
}

TEST(DriveVIA, InterruptRegistersAndLatchWrites) {
    D1541VIA via;
    via.reset();
    via.writeRegister(14, 0xFF);
    EXPECT_EQ(via.readRegister(14), 0xFF);
    via.writeRegister(14, 0x7F);
    EXPECT_EQ(via.readRegister(14), 0x80) << "bit 7 clear disables every source; it reads back set";
    via.writeRegister(14, 0x82);
    EXPECT_EQ(via.registers[14], 0x02);
    via.writeRegister(14, 0xA0);
    EXPECT_EQ(via.registers[14], 0x22);
    via.writeRegister(14, 0xC0);
    via.writeRegister(4, 0);
    via.writeRegister(5, 0);
    via.tick(2);
    EXPECT_TRUE(via.irqActive());
    EXPECT_EQ(via.readRegister(5), 0xFF) << "reading T1C-H leaves the flag";
    EXPECT_TRUE(via.irqActive());
    via.writeRegister(7, 9);  // T1L-H: clears the flag, leaves the running counter
    EXPECT_FALSE(via.irqActive());
    EXPECT_EQ(via.t1Latch, 9 * 256);
    via.tick(1);
    EXPECT_EQ(via.t1Counter, 9 * 256) << "the next reload takes the new latch";
}

// With ACR7 set, PB7 reads timer 1's output, whatever DDRB says: high while ACR7 was clear, low
// from a T1C-H write, flipped at each time-out that flags.
TEST(DriveVIA, Pb7FollowsTimer1WhileAcr7IsSet) {
    D1541VIA via;
    via.reset();
    via.writeRegister(2, 0x00);
    via.writeRegister(11, 0xC0);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80);
    via.writeRegister(4, 1);
    via.writeRegister(5, 0);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00) << "the T1C-H write starts the low half";
    via.tick(2);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00);
    via.tick(1);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80) << "the time-out flips it";
    via.tick(2);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80);
    via.tick(1);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00) << "free-run: every N + 2 cycles";
    via.writeRegister(11, 0x40);
    via.writeRegister(11, 0xC0);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80) << "ACR7 dropped and set again starts high";
    via.writeRegister(11, 0x00);
    via.writeRegister(2, 0x80);
    via.writeRegister(0, 0x00);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00) << "ACR7 clear: PB7 is the port's";
}

// Quiet stretches, counted at once, end where single ticks would be, across a switch of what timer 2
// counts as well.
TEST(DriveVIA, QuietStretchesCountAsSingleTicksDo) {
    for (uint8_t acr : {0x00, 0x40, 0x20, 0x60, 0x10, 0x50}) {
        D1541VIA fast;
        D1541VIA slow;
        for (D1541VIA* via : {&fast, &slow}) {
            via->reset();
            via->writeRegister(11, acr);
            via->writeRegister(4, 3);
            via->writeRegister(5, 0);
            via->writeRegister(8, 40);
            via->writeRegister(9, 0);
        }
        for (int round = 0; round < 30; ++round) {
            if (round == 12 || round == 20) {
                for (D1541VIA* via : {&fast, &slow}) via->writeRegister(11, uint8_t(via->registers[11] ^ 0x20));
            }
            const uint32_t quiet = fast.quietCycles();
            const uint32_t step = quiet == 0 ? 1 : std::min<uint32_t>(quiet, 7);
            if (quiet == 0)
                fast.tick(1);
            else
                fast.skipQuiet(step);
            slow.tick(step);
            ASSERT_EQ(fast.t1Counter, slow.t1Counter) << int(acr) << " round " << round;
            ASSERT_EQ(fast.t1ReloadPending, slow.t1ReloadPending);
            ASSERT_EQ(fast.t2Counter, slow.t2Counter);
            ASSERT_EQ(fast.t2LowReloadPending, slow.t2LowReloadPending);
            ASSERT_EQ(fast.registers[13], slow.registers[13]);
        }
    }
}

// A 1541 on a bus with nothing else: the wiring as the drive's processor sees it.
struct WiredDrive {
    WiredDrive(int device = 8) : drive(device, DriveMachine::testRom("lo"), DriveMachine::testRom("hi")) {
        bus.attach(device, &drive);
    }
    IECBUS bus;
    D1541 drive;
    D1541VIA& via1() { return drive.serialVia(); }
    D1541VIA& via2() { return drive.diskVia(); }
};

TEST(D1541Wiring, AtnAcknowledgePullsDataUntilAtnaIsSetOrAtnReleased) {
    WiredDrive wired;
    wired.via1().writeRegister(2, 0x1A);
    wired.via1().writeRegister(0, 0x00);  // ATNA driven low
    ASSERT_TRUE(wired.bus.dataLevel);
    wired.bus.setC64Lines(false, true, true);
    EXPECT_FALSE(wired.bus.dataLevel) << "ATN asserted with ATNA low pulls DATA at once";
    EXPECT_EQ(wired.via1().readRegister(0) & 0x80, 0x80);
    wired.via1().writeRegister(0, 0x10);
    EXPECT_TRUE(wired.bus.dataLevel) << "setting ATNA releases the automatic pull";
    wired.via1().writeRegister(0, 0x00);
    EXPECT_TRUE(wired.bus.dataLevel) << "the pull is armed only on ATN's edge";
    wired.bus.setC64Lines(true, true, true);
    wired.bus.setC64Lines(false, true, true);
    EXPECT_FALSE(wired.bus.dataLevel);
    wired.bus.setC64Lines(true, true, true);
    EXPECT_TRUE(wired.bus.dataLevel) << "releasing ATN drops the pull; it never pulls DATA itself";
    wired.via1().writeRegister(0, 0x10);
    EXPECT_TRUE(wired.bus.dataLevel);
}

TEST(D1541Wiring, DeviceJumpersPortBitsAndByteReady) {
    const std::pair<int, uint8_t> jumpers[] = {{8, 0x00}, {9, 0x20}, {10, 0x40}, {11, 0x60}, {12, 0x00}};
    for (const auto& [device, bits] : jumpers) {
        WiredDrive wired(device);
        EXPECT_EQ(wired.via1().readRegister(0) & 0x60, bits) << device;
    }
    WiredDrive wired;
    EXPECT_EQ(wired.via1().readRegister(1) & 0x80, 0x80);
    wired.via2().writeRegister(12, 0xEC);  // CA2 low: SOE off
    wired.via2().diskByteArrived(0x33);
    EXPECT_FALSE(wired.drive.processor().sr & CPU::FlagV) << "with CA2 low byte-ready does not reach SO";
    EXPECT_EQ(wired.via2().readRegister(13) & 0x02, 0x02) << "CA1 flags it all the same";
    EXPECT_EQ(wired.via2().readRegister(1), 0x33);
    wired.via2().writeRegister(12, 0xEE);  // CA2 high: SOE on
    wired.via2().diskByteArrived(0x5A);
    EXPECT_EQ(wired.via1().readRegister(1) & 0x80, 0x00) << "PA7 is 0 while VIA 2 holds an unread byte";
    EXPECT_EQ(wired.via2().readRegister(15), 0xFF) << "register 15 does not give the head's byte";
    EXPECT_EQ(wired.via1().readRegister(1) & 0x80, 0x00) << "nor clear byte-ready";
    EXPECT_EQ(wired.via2().readRegister(1), 0x5A);
    EXPECT_EQ(wired.via1().readRegister(1) & 0x80, 0x80);
    EXPECT_TRUE(wired.drive.processor().sr & CPU::FlagV) << "byte-ready sets V through SO";

    wired.via2().syncChanged(true);
    EXPECT_EQ(wired.via2().readRegister(0) & 0x80, 0x00) << "PB7 is 0 over a sync";
    wired.via2().syncChanged(false);
    EXPECT_EQ(wired.via2().readRegister(0) & 0x80, 0x80) << "and 1 from the bit that ends it";
    EXPECT_EQ(wired.via1().readRegister(1) & 0x01, 0x01) << "head not on track 1";
}

// The drive's processor reaches a VIA on the cycle the 6502 makes the access: a read on the last
// cycle of LDX abs (its fourth) and of LDA (zp),Y (its fifth). Timer 2, started by a write and read
// back by three loads in a row, shows it: 5 and then 4 cycles pass between the reads, where reads on
// the instructions' first cycles would see 4 and then 5. Every stretch the run loop may be given
// sees the same.
TEST(D1541Wiring, RegisterReadsFallOnTheInstructionsOwnCycle) {
    const std::vector<uint8_t> program = {
        0x78,                                            // SEI
        0xA9, 0x08, 0x85, 0x10, 0xA9, 0x18, 0x85, 0x11,  // ($10) = $1808
        0xA0, 0x00,                                      // LDY #0
        0xA9, 0xFF, 0x8D, 0x08, 0x18, 0x8D, 0x09, 0x18,  // timer 2 = $FFFF
        0xAE, 0x08, 0x18,                                // LDX $1808
        0xB1, 0x10,                                      // LDA ($10),Y
        0xAC, 0x08, 0x18,                                // LDY $1808
        0x8E, 0x00, 0x03, 0x8D, 0x01, 0x03, 0x8C, 0x02, 0x03,  // STX, STA, STY $0300-$0302
        0x4C, 0x24, 0x05,                                // JMP *
    };
    for (uint32_t stretch : {1u, 3u, 7u, 100u}) {
        WiredDrive wired;
        std::copy(program.begin(), program.end(), wired.drive.memoryMap().ram.begin() + 0x0500);
        wired.drive.processor().pc = 0x0500;
        for (uint32_t done = 0; done < 200; done += stretch) wired.drive.tick(stretch);
        const auto& ram = wired.drive.memoryMap().ram;
        ASSERT_EQ(wired.drive.processor().pc, 0x0524) << stretch;
        EXPECT_EQ(uint8_t(ram[0x0300] - ram[0x0301]), 5) << "LDX abs to LDA (zp),Y, stretch " << stretch;
        EXPECT_EQ(uint8_t(ram[0x0301] - ram[0x0302]), 4) << "LDA (zp),Y to LDY abs, stretch " << stretch;
    }
}

TEST(D1541Wiring, StepperPhasesMoveTheHead) {
    WiredDrive wired;
    GCRDiskSurface& surface = wired.drive.surface();
    wired.via2().writeRegister(2, 0x6F);
    // Each phase held long enough for the head to get there.
    const auto phase = [&](uint8_t value) {
        wired.via2().writeRegister(0, value);
        surface.advance(GCRDiskSurface::kHalfTrackCycles);
    };
    const int start = surface.halfTrack;
    for (uint8_t p : {1, 2, 3, 0}) phase(p);
    EXPECT_EQ(surface.halfTrack, start + 4) << "0-1-2-3-0 is four half-tracks in";
    phase(3);
    EXPECT_EQ(surface.halfTrack, start + 3) << "0 to 3 steps out";
    phase(1);
    EXPECT_EQ(surface.halfTrack, start + 3) << "opposite phases do not move";
    for (int i = 0; i < 200; ++i) phase(uint8_t((3 - i) & 3));
    EXPECT_EQ(surface.halfTrack, 0);
    EXPECT_EQ(wired.via1().readRegister(1) & 0x01, 0x00) << "PA0 is 0 on track 1";
    for (int i = 0; i < 200; ++i) phase(uint8_t(i & 3));
    EXPECT_EQ(surface.halfTrack, GCRDiskSurface::kMaxHalfTrack) << "the head stops at half-track 84 (track 42.5)";
    wired.via2().writeRegister(0, 0x6C);  // motor, LED, density 3
    EXPECT_TRUE(wired.drive.isMotorOn());
    EXPECT_TRUE(wired.drive.ledOn());
    EXPECT_EQ(surface.density, 3);
    EXPECT_EQ(wired.via2().portView(), 0x03010101u);
}

// Byte-ready reaches SO only through the gate CA2 opens: the DOS drives CA2 low (PCR $EC) at the end
// of every controller interrupt, so code running then keeps its own V.
TEST(D1541Wiring, ByteReadySetsVOnlyWhileCa2IsHigh) {
    const std::pair<uint8_t, bool> cases[] = {{0xEE, true}, {0xEC, false}, {0xE0, true}, {0x0C, false}, {0xCE, true}};
    for (const auto& [pcr, setsV] : cases) {
        WiredDrive wired;
        wired.via2().writeRegister(12, pcr);
        wired.drive.processor().sr &= uint8_t(~CPU::FlagV);
        wired.via2().diskByteArrived(0x55);
        EXPECT_EQ((wired.drive.processor().sr & CPU::FlagV) != 0, setsV) << "PCR $" << std::hex << int(pcr);
        EXPECT_EQ(wired.via2().readRegister(13) & 0x02, 0x02) << "CA1 flags the byte either way";
    }
}

TEST(D1541Wiring, WriteModeFollowsDdraAndPcr) {
    WiredDrive wired;
    wired.via2().writeRegister(3, 0xFF);
    EXPECT_FALSE(wired.drive.surface().writeMode);
    wired.via2().writeRegister(12, 0xCE);
    EXPECT_TRUE(wired.drive.surface().writeMode);
    wired.via2().writeRegister(12, 0xEE);
    EXPECT_FALSE(wired.drive.surface().writeMode);
}

TEST(D1541Wiring, RepeatedBusReportsDoNotReachVia1) {
    WiredDrive wired;
    wired.drive.clkChanged(true);
    wired.via1().portBPins = 0;  // a report that reaches VIA 1 rewrites the bus bits
    wired.drive.clkChanged(true);
    EXPECT_EQ(wired.via1().portBPins, 0);
    wired.drive.clkChanged(false);
    EXPECT_EQ(wired.via1().portBPins & 0x04, 0);
    wired.drive.dataChanged(true);
    EXPECT_EQ(wired.via1().portBPins & 0x01, 0x01);
}

TEST(D1541Memory, MapMirrorsAndRomProtection) {
    WiredDrive wired;
    D1541Memory& map = wired.drive.memoryMap();
    map.write(0x1802, 0x1A);
    EXPECT_EQ(map.read(0x1812), 0x1A) << "VIA registers repeat every 16 bytes";
    map.write(0x07FF, 0x42);
    EXPECT_EQ(map.read(0x07FF), 0x42);
    const uint8_t rom = map.read(0xC000);
    map.write(0xC000, uint8_t(rom ^ 0xFF));
    EXPECT_EQ(map.read(0xC000), rom);
    EXPECT_EQ(map.read(0xFFFC) | map.read(0xFFFD) << 8, 0xE000) << "the test ROM's reset vector";
}

// Below $8000 the board decodes A0-A12 only: RAM and the VIAs repeat every 8 KB. Where no chip
// answers, a read finds the byte the bus carried last, read or written.
TEST(D1541Memory, UnmappedReadsFindTheLastByteOnTheBus) {
    WiredDrive wired;
    D1541Memory& map = wired.drive.memoryMap();
    map.ram[0x0123] = 0x5A;
    map.ram[0x0700] = 0x77;
    map.write(0x1802, 0x3C);
    struct Access {
        const char* what;
        uint16_t before;  // read first, to put its byte on the bus
        uint16_t address;
        uint8_t expected;
    };
    const Access accesses[] = {
        {"RAM at $2000", 0xC000, 0x2123, 0x5A},       {"RAM at $6000", 0xC000, 0x6123, 0x5A},
        {"VIA 1 at $3800", 0xC000, 0x3802, 0x3C},     {"VIA 1 at $7BF2", 0xC000, 0x7BF2, 0x3C},
        {"open $0800", 0x0700, 0x0800, 0x77},         {"open $17FF", 0x0123, 0x17FF, 0x5A},
        {"open $2800", 0x3802, 0x2800, 0x3C},         {"open $77FF", 0x0700, 0x77FF, 0x77},
        {"open $8000", 0x0123, 0x8000, 0x5A},         {"open $BFFF", 0x0700, 0xBFFF, 0x77},
    };
    for (const Access& access : accesses) {
        map.read(access.before);
        EXPECT_EQ(map.read(access.address), access.expected) << access.what;
    }
    map.write(0x6005, 0x99);
    EXPECT_EQ(map.ram[0x0005], 0x99) << "a write to a RAM repeat lands in RAM";
    map.write(0x8000, 0xE1);
    EXPECT_EQ(map.read(0x0800), 0xE1) << "a write drives the bus even where nothing takes it";
}

// The processor's own accesses leave their bytes on the bus too: the dummy read of an indexed read
// that crosses a page, the pointer's high byte of (zp),Y, the address's high byte of an absolute read.
TEST(D1541Memory, ProcessorReadsOfOpenAddressesSeeItsPreviousBusCycle) {
    WiredDrive wired;
    D1541& drive = wired.drive;
    D1541Memory& map = drive.memoryMap();
    const uint8_t program[] = {
        0x78,                    // SEI
        0xA2, 0x06,              // LDX #$06
        0xBD, 0xFF, 0x07,        // LDA $07FF,X: dummy read of $0705, then $0805
        0x8D, 0x00, 0x05,        // STA $0500
        0xA9, 0x23, 0x85, 0x14,  // LDA #$23 : STA $14
        0xA9, 0x48, 0x85, 0x15,  // LDA #$48 : STA $15
        0xA0, 0x10,              // LDY #$10
        0xB1, 0x14,              // LDA ($14),Y: $4833, after the pointer's $48
        0x8D, 0x01, 0x05,        // STA $0501
        0xAD, 0x00, 0x0F,        // LDA $0F00: after its own $0F
        0x8D, 0x02, 0x05,        // STA $0502
        0xAD, 0x05, 0x27,        // LDA $2705: RAM again
        0x8D, 0x03, 0x05,        // STA $0503
        0x4C, 0x24, 0x03,        // JMP $0324 (itself)
    };
    std::copy(std::begin(program), std::end(program), map.ram.begin() + 0x0300);
    map.ram[0x0705] = 0xA7;
    drive.processor().pc = 0x0300;
    drive.tick(200);
    EXPECT_EQ(map.ram[0x0500], 0xA7);
    EXPECT_EQ(map.ram[0x0501], 0x48);
    EXPECT_EQ(map.ram[0x0502], 0x0F);
    EXPECT_EQ(map.ram[0x0503], 0xA7);
}

}  // namespace

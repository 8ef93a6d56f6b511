#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "iec/D1541.h"
#include "iec/D1541VIA.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveMachineSupport.h"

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
        if (counter == 0xFFFF) EXPECT_EQ(via.readRegister(8), 0xFF) << "reading T2C-L clears the flag";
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

// Quiet stretches, counted at once, end where single ticks would be.
TEST(DriveVIA, QuietStretchesCountAsSingleTicksDo) {
    for (uint8_t acr : {0x00, 0x40}) {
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
    EXPECT_EQ(map.read(0x0800), 0xFF);
    EXPECT_EQ(map.read(0x8000), 0xFF);
    map.write(0x07FF, 0x42);
    EXPECT_EQ(map.read(0x07FF), 0x42);
    const uint8_t rom = map.read(0xC000);
    map.write(0xC000, uint8_t(rom ^ 0xFF));
    EXPECT_EQ(map.read(0xC000), rom);
    EXPECT_EQ(map.read(0xFFFC) | map.read(0xFFFD) << 8, 0xE000) << "the test ROM's reset vector";
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"
#include "iec/D1541VIA.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/DrivePairSupport.h"
#include "tests/iec/DriveRomSupport.h"

// The drive's whole-instruction steps (quiet VIA counting, the instruction finished at once, the bus
// running a lone drive behind the machine) against the cycle-by-cycle model they stand in for.
namespace {

struct TimerState {
    uint16_t t1Counter, t2Counter;
    bool t1ReloadPending, t1LoadDelay, t1Fired, t2LoadDelay, t2Fired;
    std::vector<uint8_t> registers;
    bool operator==(const TimerState&) const = default;
};

TimerState stateOf(const D1541VIA& via) {
    return {via.t1Counter,   via.t2Counter, via.t1ReloadPending, via.t1LoadDelay, via.t1Fired, via.t2LoadDelay,
            via.t2Fired, std::vector<uint8_t>(std::begin(via.registers), std::end(via.registers))};
}

TEST(DriveFastPath, QuietTimerCountingReadsAsCycleByCycleCounting) {
    struct Setup {
        const char* name;
        std::function<void(D1541VIA&)> program;
    };
    auto load = [](D1541VIA& via, uint8_t acr, int t1, int t2) {
        via.writeRegister(11, acr);
        via.writeRegister(14, 0xE0);
        if (t1 >= 0) {
            via.writeRegister(4, uint8_t(t1));
            via.writeRegister(5, uint8_t(t1 >> 8));
        }
        if (t2 >= 0) {
            via.writeRegister(8, uint8_t(t2));
            via.writeRegister(9, uint8_t(t2 >> 8));
        }
    };
    const Setup setups[] = {
        {"one-shot T1", [&](D1541VIA& via) { load(via, 0x00, 40, -1); }},
        {"free-running T1", [&](D1541VIA& via) { load(via, 0x40, 7, -1); }},
        {"both timers", [&](D1541VIA& via) { load(via, 0x40, 300, 25); }},
        {"T2 alone, counter 1", [&](D1541VIA& via) { load(via, 0x00, -1, 1); }},
        {"T2 counting pulses", [&](D1541VIA& via) { load(via, 0x20, 90, 3); }},
        {"T1 at 0 and 1", [&](D1541VIA& via) { load(via, 0x40, 0, 1); }},
        {"nothing running", [](D1541VIA&) {}},
    };
    for (const Setup& setup : setups) {
        // From every cycle of the first thousand: every stretch the VIA calls quiet counts alike.
        D1541VIA stepped;
        stepped.reset();
        setup.program(stepped);
        for (int start = 0; start < 1000; ++start) {
            const uint32_t quiet = std::min<uint32_t>(stepped.quietCycles(), 3000);
            for (uint32_t length : {uint32_t(1), uint32_t(2), quiet / 2, quiet}) {
                if (length == 0 || length > quiet) continue;
                D1541VIA reference = stepped;
                D1541VIA skipped = stepped;
                const uint8_t flags = reference.registers[13];
                for (uint32_t i = 0; i < length; ++i) reference.tick(1);
                skipped.skipQuiet(length);
                ASSERT_EQ(stateOf(skipped), stateOf(reference)) << setup.name << " start " << start << " length " << length;
                EXPECT_EQ(reference.registers[13], flags) << setup.name << ": a quiet stretch flags nothing";
            }
            stepped.tick(1);
            // Reading the counters at every cycle sees the same values (T1C-L clears T1's flag).
            if (start % 97 == 0) {
                D1541VIA reference = stepped;
                EXPECT_EQ(reference.readRegister(4), uint8_t(stepped.t1Counter));
                EXPECT_EQ(reference.readRegister(9), uint8_t(stepped.t2Counter >> 8));
            }
        }
    }
}

std::vector<uint8_t> chunkOf(const D1541& drive) {
    StateWriter writer;
    writer.beginFile();
    drive.saveState(writer);
    return writer.buffer();
}

// Two 1541s with copies of the test disk.
struct DrivePair : SteppedAndBatched<D1541> {
    explicit DrivePair(const ScratchDir& dir) : SteppedAndBatched(DriveMachine::testRom("lo"), DriveMachine::testRom("hi")) {
        for (int i = 0; i < 2; ++i) {
            const std::string disk = dir.file("disk" + std::to_string(i) + ".d64");
            std::filesystem::copy_file(DriveMachine::testDisk(), disk);
            EXPECT_TRUE(drive(i)->loadDisk(disk));
        }
    }
    void motor(bool on) {
        for (D1541* d : {&stepped, &batched}) d->surface().motorRunning = on;
    }
};

TEST(DriveFastPath, DriveRunInStretchesMatchesTheDriveRunCycleByCycle) {
    ScratchDir dir;
    DrivePair pair(dir);
    // Idle loop with the timer interrupt, the disk turning under it, and ATN sequences that send the
    // ROM through its listener code with the bytes' clock edges.
    const uint32_t stretches[] = {1, 2, 3, 7, 64, 1000, 20000};
    int round = 0;
    for (uint32_t stretch : stretches) {
        pair.motor(round % 2 == 0);
        pair.run(5000 + 37 * uint32_t(round), stretch);
        ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "idle, stretch " << stretch;
        pair.lines(false, true, true);  // ATN pulled
        pair.run(1500, stretch);
        pair.lines(false, false, true);
        for (int bit = 0; bit < 8; ++bit) {
            pair.run(60 + uint32_t(bit), stretch);
            pair.lines(false, true, (0x28 >> bit) & 1);
            pair.run(60, stretch);
            pair.lines(false, false, true);
        }
        pair.run(400, stretch);
        pair.lines(true, true, true);
        pair.run(3000, stretch);
        ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "after ATN, stretch " << stretch;
        ++round;
    }
    EXPECT_GT(pair.stepped.processor().totalCycles, 70000u);
}

// The chips trail the processor through quiet instructions and catch up when it reaches one: a
// program reading timers, flags and disk bytes between stretches of every length stores what the
// cycle-by-cycle drive reads, from every stretch the run loop may be given.
TEST(DriveFastPath, ChipReadsBetweenQuietStretchesSeeTheInstructionsCycle) {
    const std::vector<uint8_t> program = fileBytesOf(std::string(BRINVALE_ASM_DIR) + "/drive1541_chip_reads.prg");
    ASSERT_GT(program.size(), 2u);
    const uint16_t start = uint16_t(program[0] | (program[1] << 8));
    for (uint32_t stretch : {2u, 3u, 17u, 200u, 20000u}) {
        ScratchDir dir;
        DrivePair pair(dir);
        for (D1541* drive : {&pair.stepped, &pair.batched}) {
            std::copy(program.begin() + 2, program.end(), drive->memoryMap().ram.begin() + start);
            drive->processor().pc = start;
        }
        for (int part = 0; part < 8; ++part) {
            pair.run(9000, stretch);
            ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "stretch " << stretch << ", part " << part;
        }
        const auto& ram = pair.batched.memoryMap().ram;
        // The file's first two bytes are its load address; the idle loop is the code's last nine.
        EXPECT_GE(pair.batched.processor().pc, start + (program.size() - 2) - 9) << "the program reached its last loop";
        EXPECT_NE(std::count(ram.begin() + 0x700, ram.end(), uint8_t(0)), 256) << "disk bytes arrived";
    }
}

TEST(DriveFastPath, ALoneDriveRunsBehindAndCatchesUpBeforeTheMachineSeesTheLines) {
    ScratchDir dir;
    const std::string disk = dir.file("disk.d64");
    std::filesystem::copy_file(DriveMachine::testDisk(), disk);
    IECBUS bus;
    bus.driveClock.setC64ClockHz(985248.0);
    D1541 drive(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    bus.attach(8, &drive);
    ASSERT_TRUE(drive.loadDisk(disk));
    const uint32_t before = drive.processor().totalCycles;
    bus.tick(500);
    EXPECT_EQ(drive.processor().totalCycles, before) << "the cycles are owed, not run";
    bus.catchUp();
    EXPECT_NEAR(double(drive.processor().totalCycles - before), 500 * 1000000.0 / 985248.0, 1.0);
    bus.tick(100);
    bus.setC64Lines(false, true, true);
    EXPECT_NEAR(double(drive.processor().totalCycles - before), 600 * 1000000.0 / 985248.0, 1.0)
        << "a line change reaches the drive at the machine's cycle";
    // A second device makes every drive keep step with the machine again.
    D1541 second(9, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    bus.attach(9, &second);
    const uint32_t nine = second.processor().totalCycles;
    bus.tick(1000);
    EXPECT_NEAR(double(second.processor().totalCycles - nine), 1000 * 1000000.0 / 985248.0, 1.0);
    EXPECT_NEAR(double(drive.processor().totalCycles - before), 1600 * 1000000.0 / 985248.0, 1.0);
}

}  // namespace

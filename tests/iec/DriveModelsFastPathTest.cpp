#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveChunkSupport.h"
#include "tests/iec/DrivePairSupport.h"
#include "tests/iec/DriveRomSupport.h"

// The 1571's and 1581's whole-instruction steps (the instruction finished at once while no chip can
// flag anything and no disk byte is due, the bus running a lone drive behind the machine) against
// the cycle-by-cycle model they stand in for.
namespace {

// A drive pair of a model with the same ROM and disk, and mailbox requests for the sector ROMs.
template <typename Model>
struct ModelPair : SteppedAndBatched<Model> {
    using SteppedAndBatched<Model>::drive;
    using SteppedAndBatched<Model>::run;
    using SteppedAndBatched<Model>::lines;
    ModelPair(const ScratchDir& dir, const std::string& rom, const std::string& extension, size_t imageSize)
        : SteppedAndBatched<Model>(rom) {
        // One file for both (the chunk names the image); neither writes to it.
        const std::string disk = dir.file("disk" + extension);
        writeFileBytes(disk, std::vector<uint8_t>(imageSize, 0x11));
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(drive(i)->loadDisk(disk));
    }
    // A request for the sector test ROMs, whose mailbox is at $0300.
    void post(uint8_t kind, uint8_t track, uint8_t sector, uint8_t extra) {
        for (int i = 0; i < 2; ++i) {
            auto& ram = drive(i)->memoryMap().ram;
            ram[0x301] = track;
            ram[0x302] = sector;
            ram[0x303] = extra;
            ram[0x300] = kind;
        }
    }
    // The sector ROMs run with interrupts off; here the processors take them (the ROMs' handler only
    // returns, so a flag nobody clears interrupts again after every instruction): the fast step then
    // has to keep every change of the line at its cycle. `enable` writes the chips' enables.
    void takeInterrupts(const std::function<void(Model&)>& enable) {
        for (int i = 0; i < 2; ++i) {
            enable(*drive(i));
            drive(i)->processor().sr &= uint8_t(~CPU::FlagI);
        }
    }
    // LISTEN to device 8 under ATN, bit by bit, then ATN released.
    void listenSequence(uint32_t stretch) {
        lines(false, true, true);
        run(1500, stretch);
        lines(false, false, true);
        for (int bit = 0; bit < 8; ++bit) {
            run(120 + uint32_t(bit), stretch);
            lines(false, true, (0x28 >> bit) & 1);
            run(120, stretch);
            lines(false, false, true);
        }
        run(800, stretch);
        lines(true, true, true);
        run(3000, stretch);
    }
};

const uint32_t kStretches[] = {1, 2, 3, 7, 64, 1000, 20000};

TEST(DriveModelsFastPath, A1571RunInStretchesMatchesTheCycleByCycleRun) {
    struct Case {
        const char* rom;
        const char* extension;
        size_t size;
        bool interrupts = false;
    };
    // The file-serving ROMs (1 and 2 MHz) through ATN sequences; the sector ROM with the motor on at
    // density 3 through GCR header catches and controller reads, at 2 and 1 MHz.
    // With interrupts taken: byte ready (VIA 2 CA1) and the controller's INTRQ.
    for (const Case& c : {Case{"drive1571_load2mhz", ".d71", 349696}, Case{"drive1571_load1mhz", ".d64", 174848},
                          Case{"drive1571_paths", ".d71", 349696}, Case{"drive1571_paths", ".d71", 349696, true}}) {
        SCOPED_TRACE(std::string(c.rom) + (c.interrupts ? " taking interrupts" : ""));
        ScratchDir dir;
        ModelPair<D1571> pair(dir, testDriveRom(dir, c.rom), c.extension, c.size);
        int round = 0;
        for (uint32_t stretch : kStretches) {
            if (c.interrupts && round == 0) {
                pair.run(3000, 1);
                pair.takeInterrupts([](D1571& drive) { drive.memoryMap().write(0x1C0E, 0x82); });
            }
            pair.run(4000 + 37 * uint32_t(round), stretch);
            ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "idle, stretch " << stretch;
            pair.listenSequence(stretch);
            ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "after ATN, stretch " << stretch;
            pair.post(round % 2 ? 'F' : 'G', uint8_t(1 + round * 5), 0, round % 3 ? 0x20 : 0x00);
            for (int piece = 0; piece < 2000; ++piece) {
                pair.run(13, stretch);
                ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "request, stretch " << stretch << " piece " << piece;
            }
            ++round;
        }
        EXPECT_GT(pair.stepped.processor().totalCycles, 200000u);
    }
}

TEST(DriveModelsFastPath, A1581RunInStretchesMatchesTheCycleByCycleRun) {
    // The controller's INTRQ reaches the processor when it takes interrupts.
    for (const char* rom : {"drive1581_load", "drive1581_sectors", "interrupts"}) {
        SCOPED_TRACE(rom);
        const bool interrupts = std::string(rom) == "interrupts";
        ScratchDir dir;
        ModelPair<D1581> pair(dir, testDriveRom(dir, interrupts ? "drive1581_sectors" : rom), ".d81", 819200);
        int round = 0;
        for (uint32_t stretch : kStretches) {
            if (interrupts && round == 0) {
                pair.run(3000, 1);
                pair.takeInterrupts([](D1581&) {});
            }
            pair.run(4000 + 37 * uint32_t(round), stretch);
            ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "idle, stretch " << stretch;
            pair.listenSequence(stretch);
            ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "after ATN, stretch " << stretch;
            pair.post('R', uint8_t(round * 11), uint8_t(round % 11 + 1), uint8_t(round & 1));
            for (int piece = 0; piece < 2000; ++piece) {
                pair.run(13, stretch);
                ASSERT_EQ(chunkOf(pair.batched), chunkOf(pair.stepped)) << "request, stretch " << stretch << " piece " << piece;
            }
            ++round;
        }
        EXPECT_GT(pair.stepped.processor().totalCycles, 200000u);
    }
}

// Alone on the bus either model runs behind: its cycles are owed until the machine touches the lines.
TEST(DriveModelsFastPath, ALone1571Or1581RunsBehindAndCatchesUp) {
    ScratchDir dir;
    const std::function<std::unique_ptr<Drive>()> makers[] = {
        [&] { return std::make_unique<D1571>(8, testDriveRom(dir, "drive1571_load1mhz")); },
        [&] { return std::make_unique<D1581>(8, testDriveRom(dir, "drive1581_load")); },
    };
    for (const auto& make : makers) {
        std::unique_ptr<Drive> drive = make();
        SCOPED_TRACE(drive->modelName());
        const double rate = drive->clockHz() / 985248.0;
        IECBUS bus;
        bus.driveClock.setC64ClockHz(985248.0);
        bus.attach(8, drive.get());
        CPU& cpu = *drive->cpu();
        const uint32_t before = cpu.totalCycles;
        bus.tick(500);
        EXPECT_EQ(cpu.totalCycles, before) << "the cycles are owed, not run";
        bus.catchUp();
        EXPECT_NEAR(double(cpu.totalCycles - before), 500 * rate, 2.0);
        bus.tick(100);
        bus.setC64Lines(false, true, true);
        EXPECT_NEAR(double(cpu.totalCycles - before), 600 * rate, 2.0) << "a line change reaches the drive at the machine's cycle";
    }
}

}  // namespace

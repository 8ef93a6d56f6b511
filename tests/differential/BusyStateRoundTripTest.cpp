// Every check a load makes must pass every state this program writes: states saved at odd cycles of
// a busy machine (drives at work, REU transfers running, each kind of cartridge in) and states at the
// edges of the fields' ranges load back. A state loaded into a machine built anew saves again as it
// was saved, and both machines go on alike. Built for both programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/CIA2.h"
#include "cartridge/REU.h"
#include "iec/D1541.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "sound/SID.h"
#include "video/Vic.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Saves the machine and loads the save back: the load must take it. (Whether every field comes back
// exactly is the conformance runner's round trip's to tell.)
void expectLoadsBack(BootedMachine& machine, const std::string& moment) {
    StateManager& states = stateManagerOf(*machine.computer);
    const Bytes saved = states.saveToBuffer();
    EXPECT_TRUE(states.loadFromBytes(saved, moment)) << states.lastError();
}

// Runs the machine `cycles` on, stopping inside an instruction if that is where they end.
void runOn(BootedMachine& machine, uint32_t cycles) {
    ASSERT_TRUE(machine.session->runFramePart(cycles, true));
    machine.computer->paused.exchange(0);
}

// Runs the machine to an odd cycle, one a frame or an instruction would not end on.
void runTo(BootedMachine& machine, int step) { runOn(machine, uint32_t(1000 + (step * 7919) % 9000)); }

// Where two saves differ: the first chunk that does and its first byte, or "" when none.
std::string chunkDifference(const Bytes& first, const Bytes& second) {
    const StateFile a = StateFile::parse(first), b = StateFile::parse(second);
    if (a.tags() != b.tags()) return "the chunks differ";
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        const Bytes& p = a.chunks[i].payload;
        const Bytes& q = b.chunks[i].payload;
        if (p == q) continue;
        const auto [left, right] = std::mismatch(p.begin(), p.end(), q.begin(), q.end());
        const auto at = size_t(left - p.begin());
        const std::string was = left == p.end() ? "its end" : std::to_string(*left);
        const std::string now = right == q.end() ? "its end" : std::to_string(*right);
        return "the " + a.chunks[i].tag + " chunk at byte " + std::to_string(at) + " (" + was + ", then " + now + ")";
    }
    return "";
}

// The machine's save is loaded into a machine built anew as the emulator builds one (`build` fits it
// as the first was fitted), which must save it again byte for byte; then both run on alike and must
// save alike again, so a field the load put back otherwise shows once it matters. "" when all held.
std::string savesAgainAlike(BootedMachine& machine, const std::function<void(Computer&)>& build = {}) {
    StateManager& states = stateManagerOf(*machine.computer);
    const Bytes saved = states.saveToBuffer();
    BootedMachine fresh("PAL", build);
    // Only one machine here gets an audio device: the other makes its samples at the same rate, as a
    // second run of the emulator would.
    fresh.parts().sid->setSampleRate(machine.parts().sid->sampleRate());
    StateManager& loaded = stateManagerOf(*fresh.computer);
    if (!loaded.loadFromBuffer(saved, "the round trip")) return "the load refused it: " + loaded.lastError();
    std::string differs = chunkDifference(saved, loaded.saveToBuffer());
    if (!differs.empty()) return "saved again, " + differs;
    for (int part = 0; part < 3; ++part) {
        runOn(machine, 3001);
        runOn(fresh, 3001);
    }
    differs = chunkDifference(states.saveToBuffer(), loaded.saveToBuffer());
    return differs.empty() ? "" : "after both ran on, " + differs;
}

// The REU swapping screen memory with its RAM over and over: a transfer is under way at most cycles.
const Bytes kReuSwaps = {
    0x00, 0xC0,                                            // load address $C000
    0xA9, 0x00, 0x8D, 0x02, 0xDF, 0xA9, 0x04, 0x8D, 0x03, 0xDF,  // C64 address $0400
    0xA9, 0x00, 0x8D, 0x04, 0xDF, 0x8D, 0x05, 0xDF, 0x8D, 0x06, 0xDF,  // REU address 0
    0xA9, 0x00, 0x8D, 0x07, 0xDF, 0xA9, 0x04, 0x8D, 0x08, 0xDF,  // $0400 bytes
    0xA9, 0x92, 0x8D, 0x01, 0xDF,                          // swap, at once
    0x4C, 0x00, 0xC0,                                      // and again
};

struct BusyMachine {
    BusyMachine() {
        driveRom = testDriveRom(dir, "sectors1581");
        machine = std::make_unique<BootedMachine>("PAL", fitRoms());
        MediaManager& media = *machine->parts().mediaManager;
        media.enableReu(1);
        ready = machine->bootToReady() > 0;
        const std::string disk = dir.file("disk.d64");
        std::filesystem::copy_file(TestData::path("media/testdisk.d64"), disk);
        media.disks.attachDisk(8, 1, disk);
        media.disks.createBlankDisk(9, 2, dir.file("blank.d71"));
        media.disks.attachDisk(10, 3, patternedD81(dir));
    }
    D1541* d1541() { return dynamic_cast<D1541*>(machine->parts().drives[8].get()); }
    D1571* d1571() { return dynamic_cast<D1571*>(machine->parts().drives[9].get()); }
    D1581* d1581() { return dynamic_cast<D1581*>(machine->parts().drives[10].get()); }
    // The drive ROMs this machine has, for another built like it.
    std::function<void(Computer&)> fitRoms() const {
        return [rom = driveRom](Computer& computer) {
            computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
            computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
            computer.set1571Rom(rom);
            computer.set1581Rom(rom);
        };
    }

    ScratchDir dir;
    std::string driveRom;
    std::unique_ptr<BootedMachine> machine;
    bool ready = false;
};

TEST(BusyStateRoundTrip, StatesSavedAtOddCyclesOfBusyDrivesAndTransfersLoadBack) {
    BusyMachine busy;
    ASSERT_TRUE(busy.ready);
    ASSERT_NE(busy.d1541(), nullptr);
    ASSERT_NE(busy.d1581(), nullptr);
    BootedMachine& machine = *busy.machine;
    // The 1541 lists the disk over the bus; the 1581's ROM reads a sector at a time.
    typeIntoKeyboardBuffer(*machine.parts().memory, "LOAD\"$\",8\r");
    auto& ram1581 = busy.d1581()->memoryMap().ram;
    for (int step = 0; step < 60; ++step) {
        if (step % 6 == 0) {
            ram1581[0x301] = uint8_t(step % 80), ram1581[0x302] = 1, ram1581[0x303] = 0, ram1581[0x300] = 'R';
        }
        runTo(machine, step);
        expectLoadsBack(machine, "drives, step " + std::to_string(step));
    }
    ASSERT_TRUE(machine.startPrg(kReuSwaps));
    for (int step = 0; step < 40; ++step) {
        runTo(machine, step);
        expectLoadsBack(machine, "REU transfers, step " + std::to_string(step));
    }
    EXPECT_TRUE(machine.parts().reu->transferring() || machine.parts().reu->ram[0] != 0xFF)
        << "the transfers ran";
}

// Values at the edges of the fields' ranges, as a running machine can hold them.
TEST(BusyStateRoundTrip, StatesAtTheEdgesOfTheFieldsRangesLoadBack) {
    BusyMachine busy;
    ASSERT_TRUE(busy.ready);
    BootedMachine& machine = *busy.machine;
    MachineComponents& parts = machine.parts();
    // Each edge sets a field and tells what the loaded machine must hold again.
    struct Edge {
        const char* name;
        std::function<void()> set;
        std::function<bool()> kept;
    };
    GCRDiskSurface& surface = busy.d1541()->surface();
    FDC177x& fdc = busy.d1581()->memoryMap().fdc;
#ifdef BRINVALE_EARLY
    uint16_t& fdcIndex = fdc.index;
#else
    uint16_t& fdcIndex = fdc.dataIndex;
#endif
    REU& reu = *parts.reu;
    const Edge edges[] = {
        // LISTEN 20: a device number past 15 in the serial decoder.
        {"a serial decoder addressed at device 20", [&] { parts.cia2->decoder.device = 20; },
         [&] { return parts.cia2->decoder.device == 20; }},
        {"a serial decoder with a whole byte in", [&] { parts.cia2->decoder.bitCount = 8; },
         [&] { return parts.cia2->decoder.bitCount == 8; }},
        // A zone switched to a faster one while the cell clock stood past the faster zone's cell.
        {"a cell clock past the zone's cell after a zone switch",
         [&] {
             surface.cellClock = 60;
             surface.density = 3;
         },
         [&] { return surface.cellClock == 60 && surface.density == 3; }},
        {"the head on the last half-track",
         [&] {
             surface.halfTrack = GCRDiskSurface::kMaxHalfTrack;
             surface.trackIndex = GCRDiskSurface::kMaxHalfTrack / 2;
             surface.headUnits = surface.targetUnits = GCRDiskSurface::kMaxHalfTrack * GCRDiskSurface::kHalfTrackCycles;
         },
         [&] { return surface.halfTrack == GCRDiskSurface::kMaxHalfTrack; }},
        {"a controller at the end of its sector", [&] { fdcIndex = fdc.sectorLength; },
         [&] { return fdcIndex == fdc.sectorLength; }},
        {"the REU's highest bank", [&] { reu.reuBank = reu.startBank = reu.bankBits(); },
         [&] { return reu.reuBank == reu.bankBits(); }},
        {"a program count-down at its start", [&] { parts.mediaManager->autoloadCountdown = MediaManager::kAutoloadPasses; },
         [&] { return parts.mediaManager->autoloadCountdown == MediaManager::kAutoloadPasses; }},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        edge.set();
        expectLoadsBack(machine, edge.name);
        EXPECT_TRUE(edge.kept());
    }
}

// Each kind inserted after the one before, as a user swaps cartridges: the windows a kind does not fill
// and the lines its registers have not set yet (a kind without a reset of its own keeps the image
// header's, and so does every kind in emulator-early, whose reset leaves a cartridge as it is) come
// back as they were.
TEST(BusyStateRoundTrip, EveryCartridgeKindSavesAgainAlikeAtOddCycles) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    ScratchDir dir;
    MediaManager& media = *machine.parts().mediaManager;
    int kinds = 0;
    // The shapes the kinds take, tried until the kind takes one: two banks of 8 KB at $8000, one,
    // the same of 16 KB, and 8 KB at $E000.
    struct Shape {
        uint16_t banks, load;
        size_t size;
    };
    const Shape shapes[] = {
        {2, 0x8000, 8192}, {1, 0x8000, 8192}, {2, 0x8000, 16384}, {1, 0x8000, 16384}, {2, 0xE000, 8192},
    };
    for (uint16_t type = 0; type <= 85; ++type) {
        for (const Shape& shape : shapes) {
            if (media.cartridgeAttached) break;
            CrtWriter image;
            image.hardwareType(type).lines(0, shape.size > 8192 ? 0 : 1);
            for (uint16_t bank = 0; bank < shape.banks; ++bank)
                image.chip(bank, shape.load, CrtWriter::pattern(shape.size, uint8_t(bank * 16 + type)));
            const std::string path = dir.file("type" + std::to_string(type) + ".crt");
            image.writeTo(path);
            media.cartridgePath = path;
            media.attachCartridge();
        }
        if (!media.cartridgeAttached) continue;
        ++kinds;
        for (int step = 0; step < 3; ++step) {
            runTo(machine, step + type);
            EXPECT_EQ(savesAgainAlike(machine), "") << "hardware type " << type << ", step " << step;
        }
        media.detachCartridge();
    }
    EXPECT_GT(kinds, 30) << "most kinds take a plain image";
}

// States a running machine holds between two steps of a chip, each saved, loaded into a machine built
// anew and saved again: every field as it was, and both machines going on alike.
TEST(BusyStateRoundTrip, StatesBetweenAChipsStepsSaveAgainAlike) {
    BusyMachine busy;
    ASSERT_TRUE(busy.ready);
    BootedMachine& machine = *busy.machine;
    Vic& vic = *machine.parts().vic;
    auto& cia1571 = busy.d1571()->memoryMap().cia;
    auto& cia1581 = busy.d1581()->memoryMap().cia;
    struct Moment {
        const char* name;
        std::function<void()> reach;
    };
    const Moment moments[] = {
        // The chip evaluates the bad-line condition in a line's first cycle: a state saved before that
        // cycle of a bad line still holds the line before's, in idle state.
        {"before the first cycle of a bad line",
         [&] {
             for (int cycle = 0; cycle < 2 * 312 * 63; ++cycle) {
                 if (vic.rasterCycle == 0 && !vic.matrix.counters().displayEnabled &&
                     vic.matrix.condition(vic.rasterLine, vic.timing->lines, vic.registers.d011))
                     return;
                 runOn(machine, 1);
             }
             FAIL() << "no bad line came";
         }},
        // Its ROM masks every source; ATN's edges still set the FLAG bit.
        {"a 1581 CIA source its mask holds back",
         [&] {
             cia1581.reg[13] = 0;
#ifdef BRINVALE_EARLY
             cia1581.interruptData = 0x18;
#else
             cia1581.icrFlags = 0x18;
#endif
         }},
#ifndef BRINVALE_EARLY
        // A pin changed since the chip's last cycle: its next cycle sees the edge. (emulator-early's
        // drive CIA takes its pins from the bus inputs in every cycle, so its last levels are always
        // the pins'.)
        {"a CNT rise the 1581's CIA has yet to count",
         [&] {
             cia1581.cnt = true;
             cia1581.lastCnt = false;
         }},
        {"a CNT rise the 1571's CIA has yet to count",
         [&] {
             cia1571.cnt = true;
             cia1571.lastCnt = false;
         }},
        {"an SP level the 1571's CIA has yet to pass",
         [&] {
             cia1571.sp = true;
             cia1571.lastSp = false;
         }},
#endif
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        runTo(machine, 3);
        moment.reach();
        EXPECT_EQ(savesAgainAlike(machine, busy.fitRoms()), "");
    }
    (void)cia1571;
}

}  // namespace

// A VIC saved in the middle of a behaviour and loaded into a fresh chip goes on as the chip it was saved
// from, in both programs (each loads through its own loader).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/StateManager.h"
#include "support/ChunkFuzz.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/video/VicFixture.h"

namespace {

constexpr uint16_t kOldTarget = 100;
constexpr int kLine = 50;

// Raster interrupts on, the target at line 100, then line 50 written as the target in the very cycle
// the counter steps to line 50 (the chip stands before that cycle): the compare made in that cycle
// still sees line 100, so line 50 raises nothing this frame.
void writeTargetInLineStartCycle(VicRig& rig) {
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.vic.writeRegister(0xD012, kOldTarget);
    rig.runTo(kLine - 2, 10);
    rig.vic.writeRegister(0xD019, 0x0F);
    rig.runTo(kLine, 0);
    rig.vic.writeRegister(0xD012, kLine);
}

// The saved chip and a fresh one loaded from its save run `cycles` on; both then save alike.
void expectSameFuture(VicRig& saved, const std::vector<uint8_t>& state, int cycles) {
    VicRig loaded(saved.vic.videoMode);
    ASSERT_TRUE(loadBytes(loaded.vic, state));
    for (int done = 0; done < cycles; done += 7) {
        saved.vic.tick(7);
        loaded.vic.tick(7);
        ASSERT_EQ(loaded.vic.interrupts.pending(), saved.vic.interrupts.pending())
            << "line " << saved.vic.rasterLine << " cycle " << saved.vic.rasterCycle;
    }
    const std::vector<uint8_t> a = saveBytes(saved.vic), b = saveBytes(loaded.vic);
    EXPECT_TRUE(a == b) << chunkfuzz::firstDifference(a, b);
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Where the "VICX" chunk of a chip's save starts: after the file header (8) and the "VIC0" chunk.
size_t runtimeChunkAt(const std::vector<uint8_t>& bytes) { return 16 + u32At(bytes, 12); }

// The chip's save with its "VICX" payload cut after `keep` bytes and the version set to `version`.
std::vector<uint8_t> withRuntimeChunk(std::vector<uint8_t> bytes, size_t keep, uint32_t version) {
    const size_t vicx = runtimeChunkAt(bytes);
    bytes.resize(vicx + 8 + keep);
    for (size_t i = 0; i < 4; ++i) {
        bytes[vicx + 4 + i] = uint8_t(keep >> (8 * i));
        bytes[vicx + 8 + i] = uint8_t(version >> (8 * i));
    }
    return bytes;
}

struct Write {
    int line, cycle;
    uint16_t address;
    uint8_t value;
};

// The frame's register writes: YSCROLL 7 keeps lines 99-102 from being bad lines, so the row ends and
// the sequencer idles; YSCROLL 5 in cycle 30 of line 101 makes it a bad line there, which leaves VC
// between whole rows; sprites and their expansion come on below.
const std::vector<Write> kWrites = {
    {98, 60, 0xD011, 0x1F}, {100, 12, 0xD015, 0xFF}, {101, 30, 0xD011, 0x1D},
    {102, 10, 0xD011, 0x1B}, {110, 25, 0xD017, 0xAA},
};

// Runs `cycles` cycles, making each write of the frame in its cycle.
void play(VicRig& rig, int64_t cycles) {
    for (int64_t n = 0; n < cycles; ++n) {
        for (const Write& w : kWrites)
            if (w.line == rig.vic.rasterLine && w.cycle == rig.vic.rasterCycle) rig.vic.writeRegister(w.address, w.value);
        rig.vic.tick(1);
    }
}

// Screen bytes, and eight sprites over the rows around the late one.
void prepare(VicRig& rig) {
    for (uint16_t m = 0x400; m < 0x800; ++m) rig.memory.ram[m] = uint8_t(m * 13);
    for (unsigned i = 0; i < 8; ++i) {
        rig.vic.writeRegister(0xD000 + 2 * i, uint8_t(40 + 20 * i));
        rig.vic.writeRegister(0xD001 + 2 * i, uint8_t(95 + 3 * i));
    }
}

} // namespace

// Saved between the target write and the compare of the same cycle, the loaded chip still holds the
// interrupt off for line 50, in PAL and NTSC.
TEST(VicStateRoundTrip, TargetWrittenInTheLineStartCycleStaysTooLateAfterALoad) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        SCOPED_TRACE(mode == VideoMode::PAL ? "PAL" : "NTSC");
        VicRig rig(mode);
        writeTargetInLineStartCycle(rig);
        const std::vector<uint8_t> state = saveBytes(rig.vic);
        expectSameFuture(rig, state, 3 * rig.cyclesPerLine());
        EXPECT_EQ(rig.vic.interrupts.pending() & 0x01, 0) << "line 50 raised nothing in the frame of the write";
    }
}

// A "VICX" of version 6 holds no target write: it loads, and the chip compares with the target it
// loaded (as a chip with no write behind it does).
TEST(VicStateRoundTrip, RuntimeChunkBeforeTheTargetWriteComparesWithTheLoadedTarget) {
    VicRig rig;
    writeTargetInLineStartCycle(rig);
    const std::vector<uint8_t> state = saveBytes(rig.vic);
    // The target write's frame cycle (4 bytes) and the target before it (2) end version 7's payload.
    const size_t length = u32At(state, runtimeChunkAt(state) + 4);
    VicRig older;
    ASSERT_TRUE(loadBytes(older.vic, withRuntimeChunk(state, length - 6, 6)));
    older.vic.tick(3);
    EXPECT_EQ(older.vic.interrupts.pending() & 0x81, 0x81) << "line 50 compared with the loaded target";
}

// A machine's save whose "VICX" says a version past this program's is refused whole, says why, and
// leaves the machine as it was.
TEST(VicStateRoundTrip, RuntimeChunkOfALaterVersionIsRefusedWhole) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    StateManager& manager = *machine.parts().stateManager;
    manager.errorStream = nullptr;
    std::vector<uint8_t> later = manager.saveToBuffer();
    StateReader reader;
    reader.loadBuffer(later);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    while (reader.nextChunk(header) && !header.tagIs("VICX")) reader.skipChunk(header);
    ASSERT_TRUE(header.tagIs("VICX"));
    later[size_t(header.payloadOffset)] = uint8_t(kVicChunkVersion + 1);

    machine.session->runFrame();
    const std::vector<uint8_t> before = manager.saveToBuffer();
    EXPECT_FALSE(manager.loadFromBuffer(later, "later.c64s"));
    EXPECT_NE(manager.lastError().find("VICX"), std::string::npos) << manager.lastError();
    EXPECT_NE(manager.lastError().find("later version"), std::string::npos) << manager.lastError();
    EXPECT_NE(manager.lastError().find("the machine was left as it was"), std::string::npos) << manager.lastError();
    const std::vector<uint8_t> after = manager.saveToBuffer();
    EXPECT_TRUE(after == before) << chunkfuzz::firstDifference(before, after);
}

// Saved at any cycle around a row started late (a bad line made in the middle of an idle line, which
// leaves VC between whole rows), the loaded chip goes on alike, line by line, for a frame.
TEST(VicStateRoundTrip, LoadedAnywhereAroundARowStartedLateGoesOnAlike) {
    const int frame = 312 * 63;
    for (int point = 100 * 63; point < 103 * 63; point += 5) {
        SCOPED_TRACE("saved before line " + std::to_string(point / 63) + " cycle " + std::to_string(point % 63));
        VicRig saved;
        prepare(saved);
        play(saved, frame + point);
        VicRig loaded;
        prepare(loaded);
        ASSERT_TRUE(loadBytes(loaded.vic, saveBytes(saved.vic)));
        for (int line = 0; line < 312; ++line) {
            play(saved, 63);
            play(loaded, 63);
            const std::vector<uint8_t> a = saveBytes(saved.vic), b = saveBytes(loaded.vic);
            ASSERT_TRUE(a == b) << line << " lines on: " << chunkfuzz::firstDifference(a, b);
        }
    }
}

// The earlier VIC's loading of "VIC0"/"VICX": a chunk of the other standard refused, counters, cycles
// and windows the chip cannot hold refused, a reversed window put in order, logs of the wrong length
// refilled with fixed values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"
#include "video/VicFixture.h"

namespace {

// A PAL chip in the middle of a displayed row.
struct SavedRig : VicRig {
    SavedRig() { runTo(120, 30); }
};

// Each case sets fields of a saved chip's chunks and checks what a fresh PAL chip loads from them.
TEST(EarlyVicLoad, RuntimeFieldsAreBroughtIntoRange) {
    struct Case {
        const char* name;
        std::function<void(VicRuntimeChunk&)> set;
        std::function<void(const Vic&)> check;
    };
    auto counters = [](const Vic& v) -> const VicRowCounters& { return v.matrix.counters(); };
    const std::vector<Case> cases = {
        // A row started late leaves the bases between whole rows; the chip counts in ten bits.
        {"row base inside a row kept", [](VicRuntimeChunk& c) { c.vcBase = 950; },
         [&](const Vic& v) { EXPECT_EQ(counters(v).vcBase, 950); }},
        {"row base past the 25 rows kept", [](VicRuntimeChunk& c) { c.vcBase = 1010; },
         [&](const Vic& v) { EXPECT_EQ(counters(v).vcBase, 1010); }},
        {"side border window reversed",
         [](VicRuntimeChunk& c) {
             c.leftBorderOpenX = 351;
             c.rightBorderCloseX = 31;
         },
         [](const Vic& v) {
             EXPECT_EQ(v.border.openX(), 31);
             EXPECT_EQ(v.border.closeX(), 351);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedRig source;
        VicRig target;
        ASSERT_TRUE(loadBytes(target.vic, editedSaveBytes(source.vic, [&](VicRegisterChunk&, VicRuntimeChunk& r) { c.set(r); })));
        c.check(target.vic);
        target.vic.tick(2 * 19656); // and the chip runs on from there
        EXPECT_LT(target.vic.rasterLine, 312);
    }
}

// A counter, window or cycle the chip cannot hold refuses the chunk with the field named, and the
// chip stays as it was.
TEST(EarlyVicLoad, RuntimeFieldsOutOfRangeAreRefused) {
    struct Case {
        const char* field;
        std::function<void(VicRuntimeChunk&)> set;
    };
    const std::vector<Case> cases = {
        {"vcBase", [](VicRuntimeChunk& c) { c.vcBase = 0x5F0; }},
        {"vmliBase", [](VicRuntimeChunk& c) { c.vmliBase = 0x7FF; }},
        {"vmliFetchIndex", [](VicRuntimeChunk& c) { c.vmliFetchIndex = 77; }},
        {"rc", [](VicRuntimeChunk& c) { c.rc = 13; }},
        {"leftBorderOpenX", [](VicRuntimeChunk& c) { c.leftBorderOpenX = 500; }},
        {"rightBorderCloseX", [](VicRuntimeChunk& c) { c.rightBorderCloseX = -3; }},
        {"rasterCycle", [](VicRuntimeChunk& c) { c.rasterCycle = 70; }},
        {"rasterCycle", [](VicRuntimeChunk& c) { c.rasterCycle = -5; }},
        {"sprites[3].mc", [](VicRuntimeChunk& c) { c.sprites[3].mc = 0xFF; }},
        {"sprites[3].mcBase", [](VicRuntimeChunk& c) { c.sprites[3].mcBase = 0x47; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SavedRig source;
        expectEditedRuntimeChunkRefused(source.vic, c.set, std::string("field ") + c.field + " ");
    }
}

// A per-line log of another length becomes one of this standard's length with the power-on value on
// every line ($1B, $08, $14; the bank log the current bank); a log of the right length is kept.
TEST(EarlyVicLoad, LogsOfTheWrongLengthAreRefilled) {
    SavedRig source;
    VicRig target;
    ASSERT_TRUE(loadBytes(target.vic, editedSaveBytes(source.vic, [](VicRegisterChunk&, VicRuntimeChunk& c) {
        c.lineD011.assign(100, 0x3B);
        c.lineD016.assign(400, 0x18);
        c.lineD018.assign(7, 0x1C);
        c.lineBankBase.assign(3, 0x4000);
    })));
    ASSERT_EQ(target.vic.registerLog.lines(), 312u);
    ASSERT_EQ(target.vic.bus.lines(), 312u);
    for (int line = 0; line < 312; ++line) {
        EXPECT_EQ(target.vic.registerLog.latchedD011(line), 27) << line;
        EXPECT_EQ(target.vic.registerLog.latchedD016(line), 8) << line;
        EXPECT_EQ(target.vic.registerLog.latchedD018(line), 20) << line;
        EXPECT_EQ(target.vic.bus.lineBank(line), 0) << line;
    }

    SavedRig kept;
    VicRig other;
    ASSERT_TRUE(loadBytes(other.vic, editedSaveBytes(kept.vic, [](VicRegisterChunk&, VicRuntimeChunk& c) {
        c.lineD011[77] = 0x3B;
    })));
    EXPECT_EQ(other.vic.registerLog.latchedD011(77), 0x3B);
}

// A save of the other standard is refused by the chunk holding it and the chip keeps its standard;
// the register chunk before it was taken.
TEST(EarlyVicLoad, TheOtherStandardsRuntimeChunkIsRefused) {
    VicRig ntsc(VideoMode::NTSC);
    ntsc.vic.writeRegister(0xD020, 2);
    ntsc.runTo(40, 5);
    VicRig pal(VideoMode::PAL);
    EXPECT_FALSE(loadBytes(pal.vic, saveBytes(ntsc.vic)));
    EXPECT_EQ(pal.vic.videoMode, VideoMode::PAL);
    EXPECT_EQ(pal.vic.timing->lines, 312);
    EXPECT_EQ(pal.vic.registers.colors[0], 2);
    EXPECT_EQ(pal.vic.rasterLine, 40);
    pal.vic.tick(19656);
    EXPECT_EQ(pal.vic.rasterLine, 40);
}

// "VIC0" alone with raster line 300 on NTSC: the chip stands on line 37 and runs from there. No
// frame has a line 400: that is refused.
TEST(EarlyVicLoad, RegisterChunkRasterPastTheFrameWraps) {
    SavedRig source;
    std::vector<uint8_t> bytes = saveBytes(source.vic);
    // File header (8), chunk header (8), version (4), 16 sprite bytes, 16 register bytes, then the
    // raster line.
    const size_t raster = 8 + 8 + 4 + 16 + 16 + 8;
    for (const auto& [line, expected] : {std::pair{300, 37}, std::pair{400, -1}}) {
        SCOPED_TRACE(line);
        bytes[raster] = uint8_t(line & 0xFF);
        bytes[raster + 1] = uint8_t(line >> 8);
        VicPixelRig target(VideoMode::NTSC);
        StateReader reader;
        reader.loadBuffer(bytes);
        ASSERT_TRUE(reader.readHeader());
        ChunkHeader header;
        ASSERT_TRUE(reader.nextChunk(header));
        ASSERT_TRUE(header.tagIs("VIC0"));
        ASSERT_EQ(target.vic.loadState(header, reader), expected >= 0) << reader.refusal();
        if (expected < 0) continue;
        EXPECT_EQ(target.vic.rasterLine, expected);
        target.vic.tick(3 * 17095);
        EXPECT_EQ(target.vic.rasterLine, expected);
    }
}

// Damaged chunks: refused without change, or accepted into a state that saves alike and runs.
TEST(EarlyVicLoad, DamagedChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<VicFuzzRig>("VIC0", 40, 0x71C2);
    const auto outcome = chunkfuzz::fuzz<VicFuzzRig>("VICX", 100, 0x71C3);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

} // namespace

// The earlier VIC's loading of "VIC0"/"VICX": a chunk of the other standard refused, loaded counters
// and windows brought into range, logs of the wrong length refilled with fixed values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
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

// Each case sets fields of a saved chip and checks what a fresh PAL chip loads from the save.
TEST(EarlyVicLoad, RuntimeFieldsAreBroughtIntoRange) {
    struct Case {
        const char* name;
        std::function<void(Vic&)> set;
        std::function<void(const Vic&)> check;
    };
    const std::vector<Case> cases = {
        {"row base past the 25 rows", [](Vic& v) { v.vcBase = 1010; },
         [](const Vic& v) { EXPECT_EQ(v.vcBase, 1000); }},
        {"row base below the display kept", [](Vic& v) { v.vcBase = 1000; },
         [](const Vic& v) { EXPECT_EQ(v.vcBase, 1000); }},
        {"row base inside a row", [](Vic& v) { v.vcBase = 950; }, [](const Vic& v) { EXPECT_EQ(v.vcBase, 920); }},
        {"matrix base past the rows takes the row base",
         [](Vic& v) {
             v.vcBase = 400;
             v.vmliBase = 1040;
         },
         [](const Vic& v) {
             EXPECT_EQ(v.vmliBase, 400);
             EXPECT_EQ(v.vcBase, 400);
         }},
        {"fetch index and row counter",
         [](Vic& v) {
             v.vmliFetchIndex = 77;
             v.rc = 13;
         },
         [](const Vic& v) {
             EXPECT_EQ(v.vmliFetchIndex, 40);
             EXPECT_EQ(v.rc, 5);
         }},
        {"side border window out of range and reversed",
         [](Vic& v) {
             v.leftBorderOpenX = 500;
             v.rightBorderCloseX = -3;
         },
         [](const Vic& v) {
             EXPECT_EQ(v.leftBorderOpenX, 0);
             EXPECT_EQ(v.rightBorderCloseX, 384);
         }},
        {"cycle past the line", [](Vic& v) { v.rasterCycle = 70; }, [](const Vic& v) { EXPECT_EQ(v.rasterCycle, 7); }},
        {"negative cycle", [](Vic& v) { v.rasterCycle = -5; }, [](const Vic& v) { EXPECT_EQ(v.rasterCycle, 0); }},
        {"sprite counters",
         [](Vic& v) {
             v.sprites[3].mc = 0xFF;
             v.sprites[3].mcBase = 0x47;
         },
         [](const Vic& v) {
             EXPECT_EQ(v.sprites[3].mc, 0x3F);
             EXPECT_EQ(v.sprites[3].mcBase, 0x07);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedRig source;
        c.set(source.vic);
        VicRig target;
        ASSERT_TRUE(loadBytes(target.vic, saveBytes(source.vic)));
        c.check(target.vic);
        target.vic.tick(2 * 19656); // and the chip runs on from there
        EXPECT_LT(target.vic.rasterLine, 312);
    }
}

// A per-line log of another length becomes one of this standard's length with the power-on value on
// every line ($1B, $08, $14; the bank log the current bank); a log of the right length is kept.
TEST(EarlyVicLoad, LogsOfTheWrongLengthAreRefilled) {
    SavedRig source;
    source.vic.lineD011.assign(100, 0x3B);
    source.vic.lineD016.assign(400, 0x18);
    source.vic.lineD018.assign(7, 0x1C);
    source.vic.lineBankBase.assign(3, 0x4000);
    VicRig target;
    ASSERT_TRUE(loadBytes(target.vic, saveBytes(source.vic)));
    EXPECT_EQ(target.vic.lineD011, std::vector<uint8_t>(312, 27));
    EXPECT_EQ(target.vic.lineD016, std::vector<uint8_t>(312, 8));
    EXPECT_EQ(target.vic.lineD018, std::vector<uint8_t>(312, 20));
    EXPECT_EQ(target.vic.lineBankBase, std::vector<uint16_t>(312, 0));

    SavedRig kept;
    kept.vic.lineD011[77] = 0x3B;
    VicRig other;
    ASSERT_TRUE(loadBytes(other.vic, saveBytes(kept.vic)));
    EXPECT_EQ(other.vic.lineD011[77], 0x3B);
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
    EXPECT_EQ(pal.vic.colors[0], 2);
    EXPECT_EQ(pal.vic.rasterLine, 40);
    pal.vic.tick(19656);
    EXPECT_EQ(pal.vic.rasterLine, 40);
}

// "VIC0" with raster line 400 on PAL: the chip stands on line 88 and runs from there.
TEST(EarlyVicLoad, RegisterChunkRasterPastTheFrameWraps) {
    SavedRig source;
    std::vector<uint8_t> bytes = saveBytes(source.vic);
    // File header (8), chunk header (8), version (4), 16 sprite bytes, 16 register bytes, then the
    // raster line.
    const size_t raster = 8 + 8 + 4 + 16 + 16 + 8;
    bytes[raster] = uint8_t(400 & 0xFF);
    bytes[raster + 1] = uint8_t(400 >> 8);
    VicPixelRig target;
    StateReader reader;
    reader.loadBuffer(bytes);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(header.tagIs("VIC0"));
    ASSERT_TRUE(target.vic.loadState(header, reader));
    EXPECT_EQ(target.vic.rasterLine, 88);
    target.vic.tick(3 * 19656);
    EXPECT_EQ(target.vic.rasterLine, 88);
}

// Damaged chunks: refused without change, or accepted into a state that saves alike and runs.
TEST(EarlyVicLoad, DamagedChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<VicFuzzRig>("VIC0", 40, 0x71C2);
    const auto outcome = chunkfuzz::fuzz<VicFuzzRig>("VICX", 100, 0x71C3);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

} // namespace

// The saved state and the standard switch, which VicStateLoader hands to the units. Its interface is a
// view of the whole chip (a "VIC0"/"VICX" payload in, every unit settled), so these tests save and load
// whole chips.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "VicFixture.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/IO.h"

TEST(VicVideoMode, SwitchClampsThePosition) {
    VicRig rig(VideoMode::PAL);
    rig.runTo(290, 30);
    rig.vic.setVideoMode(VideoMode::NTSC);
    EXPECT_EQ(rig.vic.rasterLine, 0);
    EXPECT_EQ(rig.vic.rasterCycle, 30);
    EXPECT_EQ(rig.vic.registerLog.lines(), 263u);

    rig.runTo(100, 64);
    rig.vic.setVideoMode(VideoMode::PAL);
    EXPECT_EQ(rig.vic.rasterLine, 100);
    EXPECT_EQ(rig.vic.rasterCycle, 1);
    EXPECT_EQ(rig.vic.registerLog.lines(), 312u);
    rig.vic.tick(19656);
    EXPECT_EQ(rig.vic.rasterLine, 100);
}

namespace {

// A busy machine: bad lines, sprites mid-DMA, pending interrupt.
void makeBusy(VicRig& rig) {
    for (int i = 0; i < 8; ++i) rig.vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(90 + i));
    rig.vic.writeRegister(0xD015, 0xFF);
    rig.vic.writeRegister(0xD017, 0x0F);
    rig.vic.writeRegister(0xD016, 0xC8);
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.vic.writeRegister(0xD012, 95);
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.vic.writeRegister(0xD021, 6);
    rig.runTo(107, 37);
}

} // namespace

TEST(VicState, SaveLoadResaveGivesIdenticalBytesAndTheSameFuture) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        VicRig a(mode);
        makeBusy(a);
        std::vector<uint8_t> saved = saveBytes(a.vic);

        VicRig b(mode == VideoMode::PAL ? VideoMode::NTSC : VideoMode::PAL);
        ASSERT_TRUE(loadBytes(b.vic, saved));
        EXPECT_EQ(b.vic.videoMode, mode);
        EXPECT_EQ(saveBytes(b.vic), saved);
        EXPECT_TRUE(b.irq.active);

        a.vic.tick(5000);
        b.vic.tick(5000);
        EXPECT_EQ(saveBytes(b.vic), saveBytes(a.vic));
    }
}

TEST(VicState, TruncatedOrForeignChunksChangeNothing) {
    VicRig a;
    makeBusy(a);
    std::vector<uint8_t> saved = saveBytes(a.vic);
    VicRig b;
    b.runTo(3, 3);
    const std::vector<uint8_t> before = saveBytes(b.vic);

    // Cut the file inside each chunk and shorten the chunk's length to match, so every field
    // after the cut is simply missing.
    const uint32_t vic0Length = saved[12] | saved[13] << 8 | saved[14] << 16 | uint32_t(saved[15]) << 24;
    const size_t vicxStart = 16 + vic0Length;
    for (size_t chunkStart : {size_t(8), vicxStart}) {
        const uint32_t length = saved[chunkStart + 4] | saved[chunkStart + 5] << 8 |
                                saved[chunkStart + 6] << 16 | uint32_t(saved[chunkStart + 7]) << 24;
        for (uint32_t keep : {0u, 3u, 4u, 20u, length / 2, length - 90, length - 9}) {
            if (keep >= length) continue;
            std::vector<uint8_t> cut(saved.begin(), saved.begin() + long(chunkStart + 8 + keep));
            cut[chunkStart + 4] = uint8_t(keep);
            cut[chunkStart + 5] = uint8_t(keep >> 8);
            cut[chunkStart + 6] = uint8_t(keep >> 16);
            cut[chunkStart + 7] = uint8_t(keep >> 24);
            StateReader reader;
            reader.loadBuffer(cut);
            ASSERT_TRUE(reader.readHeader());
            ChunkHeader header;
            // Skip complete chunks before the cut one.
            while (reader.nextChunk(header)) {
                if (header.payloadOffset == chunkStart + 8) {
                    EXPECT_FALSE(b.vic.loadState(header, reader)) << chunkStart << " keep " << keep;
                    break;
                }
                reader.skipChunk(header);
            }
            EXPECT_EQ(saveBytes(b.vic), before) << chunkStart << " keep " << keep;
        }
    }

    // A version newer than this program's is refused.
    std::vector<uint8_t> wrongVersion = saved;
    wrongVersion[vicxStart + 8] = uint8_t(kVicChunkVersion + 1);
    EXPECT_FALSE(loadRuntimeChunk(b.vic, wrongVersion).accepted);
    EXPECT_EQ(saveBytes(b.vic), before);
}

// Whatever a chunk's bytes hold, a load that succeeds leaves a chip that runs and draws.
TEST(VicState, CorruptedChunksNeverBreakTheChip) {
    VicRig source;
    makeBusy(source);
    const std::vector<uint8_t> saved = saveBytes(source.vic);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = saved;
        const int flips = 1 + int(next() % 8);
        for (int i = 0; i < flips; ++i) {
            const size_t at = 16 + next() % (bytes.size() - 16);
            bytes[at] = uint8_t(next());
        }
        VicRig rig(round & 1 ? VideoMode::NTSC : VideoMode::PAL);
        IO io{IO::Headless{}};
        rig.vic.frameSink = &io;
        loadBytes(rig.vic, bytes);
        rig.vic.tick(rig.vic.timing->cyclesPerFrame() + 17);
        EXPECT_LT(rig.vic.rasterLine, rig.vic.timing->lines);
        EXPECT_LT(rig.vic.rasterCycle, int(rig.vic.timing->cyclesPerLine));
    }
}

// Files from the versions before the appended fields load: version 1 lacks each sprite's display
// flag and flip-flop and the line's display-state fields, version 2 the latter.
TEST(VicState, OlderRuntimeChunksStillLoad) {
    VicRig a;
    makeBusy(a);
    const std::vector<uint8_t> saved = saveBytes(a.vic);
    const uint32_t vic0Length = saved[12] | saved[13] << 8 | saved[14] << 16 | uint32_t(saved[15]) << 24;
    const size_t vicxStart = 16 + vic0Length;
    for (auto [version, cut] : {std::pair{1u, size_t(8 + 6)}, std::pair{2u, size_t(6)}}) {
        std::vector<uint8_t> old(saved.begin(), saved.end() - std::ptrdiff_t(cut));
        const uint32_t length = uint32_t(old.size() - vicxStart - 8);
        for (int i = 0; i < 4; ++i) old[vicxStart + 4 + size_t(i)] = uint8_t(length >> (8 * i));
        old[vicxStart + 8] = uint8_t(version);
        VicRig b;
        ASSERT_TRUE(loadBytes(b.vic, old)) << version;
        for (int i = 0; i < 8; ++i) {
            const VicSprite& s = b.vic.sprites.sprite(size_t(i));
            if (s.dma) { EXPECT_TRUE(s.display) << version << " sprite " << i; }
        }
        b.vic.tick(2 * 19656);
        EXPECT_EQ(b.vic.rasterCycle, a.vic.rasterCycle);
    }
}

// The fields of the line in progress that the chip keeps in range without a check of their own are
// brought into range (the rest is checked as it is read, see below), and the chip then runs and draws
// a frame.
TEST(VicState, LineInProgressIsBroughtIntoRange) {
    struct Case {
        const char* name;
        std::function<void(VicRuntimeChunk&)> set;
        std::function<void(const VicRig&)> check;
    };
    const std::vector<Case> cases = {
        {"a collision due past the line's last cycle",
         [](VicRuntimeChunk& c) {
             c.collisionsDue[0] = {{140, 0x03}};
             c.collisionsDue[1].clear();
         },
         [](const VicRig& r) { EXPECT_TRUE(r.vic.collisions.dueCycles().none()); }},
        {"a sequencer shifted past its 24 bits",
         [](VicRuntimeChunk& c) {
             VicSprite& s = c.sprites[2];
             s.shifting = true;
             s.shiftPos = 90;
         },
         [](const VicRig& r) { EXPECT_EQ(r.vic.sprites.sprite(2).shiftPos, 24); }},
        {"a watched span that ends before it starts",
         [](VicRuntimeChunk& c) {
             c.watchFrom = 0x3000;
             c.watchTo = 0x1000;
         },
         [](const VicRig& r) { EXPECT_TRUE(r.memory.vicView.writeWatch->covers(0x3FFF)) << "the span is set anew"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VicRig source;
        makeBusy(source);
        VicRig target;
        IO io{IO::Headless{}};
        target.vic.frameSink = &io;
        ASSERT_TRUE(loadBytes(target.vic, editedSaveBytes(source.vic, [&](VicRegisterChunk&, VicRuntimeChunk& r) { c.set(r); })));
        c.check(target);
        target.vic.tick(target.vic.timing->cyclesPerFrame() + 17);
        EXPECT_LT(target.vic.rasterLine, target.vic.timing->lines);
    }
}

// A field of the line in progress that indexes a table, bounds a loop or names a cycle, out of the
// range the chip can put it in, refuses the chunk with the field named, and the chip stays as it was.
TEST(VicState, LineInProgressOutOfRangeIsRefused) {
    struct Case {
        const char* field;
        std::function<void(VicRuntimeChunk&)> set;
    };
    const std::vector<Case> cases = {
        {"floatingColourSlot", [](VicRuntimeChunk& c) { c.floatingColourSlot = 77; }},
        {"foreseenFirstCell", [](VicRuntimeChunk& c) { c.foreseenFirstCell = 200; }},
        {"spriteDisplayCycle", [](VicRuntimeChunk& c) { c.spriteDisplayCycle = 200; }},
        {"sprites[2].shiftStep", [](VicRuntimeChunk& c) { c.sprites[2].shiftStep = 7; }},
        {"sprites[2].lastSelect", [](VicRuntimeChunk& c) { c.sprites[2].lastSelect = 9; }},
        {"lineStartBank", [](VicRuntimeChunk& c) { c.lineStartBank = 0x1234; }},
        {"bankChanges.bank", [](VicRuntimeChunk& c) { c.bankChanges = {{40, 0xFFFF}}; }},
        {"collisionsDue half cycle", [](VicRuntimeChunk& c) { c.collisionsDue[0] = {{150, 0x03}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        VicRig source;
        makeBusy(source);
        expectEditedRuntimeChunkRefused(source.vic, c.set, c.field);
    }
}

// A state saved on a line the other standard's frame does not have loads on that line: the raster
// line of "VIC0" waits for the standard "VICX" brings.
TEST(VicState, ALineOnlyTheSavedStandardHasLoads) {
    VicRig pal(VideoMode::PAL);
    pal.runTo(300, 20);
    VicRig ntsc(VideoMode::NTSC);
    ASSERT_TRUE(loadBytes(ntsc.vic, saveBytes(pal.vic)));
    EXPECT_EQ(ntsc.vic.videoMode, VideoMode::PAL);
    EXPECT_EQ(ntsc.vic.rasterLine, 300);
    EXPECT_EQ(saveBytes(ntsc.vic), saveBytes(pal.vic));
}

#include <gtest/gtest.h>

#include <vector>

#include "VicFixture.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/IO.h"

TEST(VicRegisters, FirstReadsAfterResetAndTheBitsWithoutALatch) {
    struct Case {
        unsigned address;
        uint8_t value;
    };
    // Straight after reset the processor's first cycle is the last one of line 311.
    for (Case tc : {Case{0xD011, 0x9B}, Case{0xD012, 0x37}, Case{0xD016, 0xC8}, Case{0xD018, 0x15},
                    Case{0xD019, 0x70}, Case{0xD01A, 0xF0}, Case{0xD020, 0xF0}, Case{0xD031, 0xFF}}) {
        VicRig rig;
        EXPECT_EQ(rig.vic.readRegister(tc.address), tc.value) << std::hex << tc.address;
    }
    VicRig rig;
    EXPECT_EQ(rig.vic.readRegister(0xD012), 0x37);
    EXPECT_EQ(rig.vic.busValue, 0x37); // each read becomes the bus value
    // Spare bits read 1 whatever the bus holds (PEEK(53270) gives 200 after power-on).
    rig.vic.busValue = 0x00;
    for (Case tc : {Case{0xD016, 0xC8}, Case{0xD018, 0x15}, Case{0xD019, 0x70}, Case{0xD01A, 0xF0},
                    Case{0xD02F, 0xFF}, Case{0xD030, 0xFF}, Case{0xD03F, 0xFF}}) {
        EXPECT_EQ(rig.vic.readRegister(tc.address), tc.value) << std::hex << tc.address;
        rig.vic.busValue = 0x00;
    }
}

// The raster counter steps in cycle 0 of a line, in line 0 one cycle later. A read made while the
// chip stands before cycle c is the processor's access in cycle c - 1.
TEST(VicRegisters, RegistersRepeatEvery64BytesAndRasterStepsInCycleZeroExceptLineZero) {
    VicRig rig;
    rig.vic.writeRegister(0xD040, 0x42); // folded by the caller's mask
    EXPECT_EQ(rig.vic.spriteX[0], 0x42);
    rig.vic.writeRegister(0xD3FF, 0x01);
    rig.runTo(99, 0);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 98);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 99);
    rig.runTo(0, 1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 311 & 0xFF);
    EXPECT_EQ(rig.vic.readRegister(0xD011) & 0x80, 0x80);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 0);
    EXPECT_EQ(rig.vic.readRegister(0xD011) & 0x80, 0);
}

// The compare register powers up at 0: line 0 latches the raster flag every frame, and with the
// interrupt not enabled nothing is raised. The flag reads back in $D019 with the unused bits set.
TEST(VicInterrupts, PowerOnCompareMatchesLineZeroEveryFrame) {
    for (const VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        VicRig rig(mode);
        rig.runTo(0, 1);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x70) << "not before cycle 1 of line 0";
        rig.runTo(10, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x71);
        EXPECT_FALSE(rig.irq.active);
        rig.vic.writeRegister(0xD019, 0x01);
        rig.runTo(rig.lines() - 1, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x70);
        rig.runTo(0, 2);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x71) << "the next frame's line 0 again";
    }
}

TEST(VicInterrupts, RasterInterruptInCycleZeroOfItsLineAndCycleOneOfLineZero) {
    struct Case {
        VideoMode mode;
        int line, cycle;
    };
    for (const Case& tc : {Case{VideoMode::PAL, 100, 0}, Case{VideoMode::PAL, 311, 0}, Case{VideoMode::PAL, 0, 1},
                           Case{VideoMode::NTSC, 262, 0}, Case{VideoMode::NTSC, 0, 1}}) {
        VicRig rig(tc.mode);
        rig.runTo(5, 0);
        rig.vic.writeRegister(0xD012, uint8_t(tc.line));
        rig.vic.writeRegister(0xD011, uint8_t(0x1B | ((tc.line >> 1) & 0x80)));
        rig.vic.writeRegister(0xD019, 0x0F);  // line 0 matched the power-on compare value
        rig.vic.writeRegister(0xD01A, 0x01);
        rig.runTo(tc.line, tc.cycle);
        EXPECT_FALSE(rig.irq.active) << tc.line;
        rig.vic.tick(1);
        EXPECT_TRUE(rig.irq.active) << tc.line;
        EXPECT_EQ(rig.vic.readRegister(0xD012), tc.line & 0xFF);
    }
    VicRig rig;
    rig.vic.writeRegister(0xD012, 100);
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(100, 0);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.irq.sourceMask, 0x10);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x81);

    rig.vic.writeRegister(0xD019, 0x00); // clears nothing
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x01);
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x00);
}

// The compare runs all the time: a target moved onto the line shown raises the interrupt at once,
// once per match; the next frame's line raises it again.
TEST(VicInterrupts, CompareWrittenOnItsOwnLineFiresAtOnceAndAgainNextFrame) {
    VicRig rig;
    rig.vic.writeRegister(0xD011, 0x1B); // compare bit 8 clear
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(100, 10);
    rig.vic.writeRegister(0xD012, 100);
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x01);
    rig.vic.writeRegister(0xD012, 100); // unchanged target: no second edge
    rig.runTo(100, 0);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active);
}

// The compare for a line is made in the cycle the counter steps to it: a target written in that very
// cycle is compared only with the line before, so it raises nothing on its line; written one cycle
// sooner it raises the interrupt as the line starts. Rewritten in that cycle every line, the
// interrupt never comes.
TEST(VicInterrupts, TargetWrittenInItsLinesCompareCycleIsHeldOff) {
    VicRig rig;
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(99, rig.cyclesPerLine() - 1);
    rig.vic.writeRegister(0xD019, 0x0F); // line 0 matched the power-on compare value
    rig.vic.writeRegister(0xD012, 100);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_FALSE(rig.irq.active) << "the line before";
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active) << "written a cycle before the compare";
    rig.vic.writeRegister(0xD019, 0x01);

    for (int line = 101; line < 140; ++line) {
        rig.runTo(line, 0);
        rig.vic.writeRegister(0xD012, uint8_t(line));
        rig.vic.tick(1);
        EXPECT_FALSE(rig.irq.active) << line;
    }
    rig.runTo(140, 0);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x01, 0x00) << "no line of the held run matched";
    EXPECT_EQ(rig.vic.readRegister(0xD012), 139);
}

TEST(VicInterrupts, EnableWithPendingSourceRaisesAtOnceAndCollisionsClearOnRead) {
    VicRig rig;
    rig.vic.raiseInterrupt(0x04);
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019), 0x74);
    rig.vic.writeRegister(0xD01A, 0x04);
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x84);
    rig.vic.writeRegister(0xD01A, 0x00);
    EXPECT_FALSE(rig.irq.active);

    rig.vic.d01e = 0x21;
    rig.vic.d01f = 0x02;
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x21);
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x00);
    EXPECT_EQ(rig.vic.readRegister(0xD01F), 0x02);
    EXPECT_EQ(rig.vic.readRegister(0xD01F), 0x00);
}

TEST(VicWriteLog, ChangesAndTimelines) {
    VicRig rig;
    rig.runTo(10, 20);
    rig.vic.writeRegister(0xD020, 5);
    rig.vic.writeRegister(0xD020, 5);
    rig.vic.writeRegister(0xD016, 0x08); // unchanged: no change entry
    rig.vic.writeRegister(0xD001, 7);     // sprite Y: no record
    rig.vic.writeRegister(0xD015, 0x03);
    EXPECT_EQ(rig.vic.colorWrites.size(), 2u);
    ASSERT_EQ(rig.vic.changes.size(), 2u);
    EXPECT_EQ(rig.vic.changes[0].kind, uint8_t(VicChangeKind::Color));
    EXPECT_EQ(rig.vic.changes[0].raster, 10u);
    EXPECT_EQ(rig.vic.changes[0].cycle, 20u);
    EXPECT_EQ(rig.vic.changes[1].kind, uint8_t(VicChangeKind::D015));
    EXPECT_EQ(rig.vic.d015Writes.size(), 1u);

    rig.vic.writeRegister(0xD018, 0x24);
    EXPECT_EQ(rig.vic.memoryPointersAt(10, Vic::cycleToX(20) - 1), 0x14);
    EXPECT_EQ(rig.vic.memoryPointersAt(10, Vic::cycleToX(20)), 0x24);

    rig.runTo(0, 1); // the next frame moved the changes to the previous frame's list
    EXPECT_TRUE(rig.vic.colorWrites.empty());
    EXPECT_EQ(rig.vic.previousChanges.size(), 3u);
    EXPECT_EQ(rig.vic.memoryPointersAt(10, 383, true), 0x24);
}

TEST(VicVideoMode, SwitchClampsThePosition) {
    VicRig rig(VideoMode::PAL);
    rig.runTo(290, 30);
    rig.vic.setVideoMode(VideoMode::NTSC);
    EXPECT_EQ(rig.vic.rasterLine, 0);
    EXPECT_EQ(rig.vic.rasterCycle, 30);
    EXPECT_EQ(rig.vic.lineD011.size(), 263u);

    rig.runTo(100, 64);
    rig.vic.setVideoMode(VideoMode::PAL);
    EXPECT_EQ(rig.vic.rasterLine, 100);
    EXPECT_EQ(rig.vic.rasterCycle, 1);
    EXPECT_EQ(rig.vic.lineD011.size(), 312u);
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

    // A version newer than 5 is refused.
    std::vector<uint8_t> wrongVersion = saved;
    wrongVersion[vicxStart + 8] = 6;
    StateReader reader;
    reader.loadBuffer(wrongVersion);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    reader.skipChunk(header);
    ASSERT_TRUE(reader.nextChunk(header));
    EXPECT_FALSE(b.vic.loadState(header, reader));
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
            const VicSpriteUnit& s = b.vic.sprites[size_t(i)];
            if (s.dma) { EXPECT_TRUE(s.display) << version << " sprite " << i; }
        }
        b.vic.tick(2 * 19656);
        EXPECT_EQ(b.vic.rasterCycle, a.vic.rasterCycle);
    }
}

// The previous frame's $D018 at a line starts from that frame's own value, not from this frame's
// log once the line has been drawn again.
TEST(VicTimeline, PreviousFrameD018StartsFromThatFramesLine) {
    VicRig rig;
    rig.runTo(90, 0);
    rig.vic.writeRegister(0xD018, 0x14);
    rig.runTo(0, 0);
    rig.runTo(90, 0);
    rig.vic.writeRegister(0xD018, 0x18);
    rig.runTo(120, 0);
    EXPECT_EQ(rig.vic.memoryPointersAt(100, 31, true), 0x14);
    EXPECT_EQ(rig.vic.memoryPointersAt(100, 31, false), 0x18);
}

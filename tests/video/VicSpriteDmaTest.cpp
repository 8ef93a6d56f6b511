#include <gtest/gtest.h>

#include <array>

#include "VicFixture.h"

namespace {

// Sprite i's block lives at pointer 0x80 + i ($2000 + 64 i); row k of it holds (i, k, 0x80 | k) with
// the sprite number in the high nibble of the first byte.
void fillSpriteBlocks(Memory& memory) {
    for (int i = 0; i < 8; ++i) {
        memory.ram[0x07F8 + i] = uint8_t(0x80 + i);
        for (int k = 0; k < 21; ++k) {
            int base = 0x2000 + 64 * i + 3 * k;
            memory.ram[size_t(base)] = uint8_t(0x10 * i + 1);
            memory.ram[size_t(base + 1)] = uint8_t(k);
            memory.ram[size_t(base + 2)] = uint8_t(0x80 | k);
        }
    }
}

std::array<uint8_t, 3> rowBytes(int sprite, int row) {
    return {uint8_t(0x10 * sprite + 1), uint8_t(row), uint8_t(0x80 | row)};
}

} // namespace

// All eight sprites at one Y: each shows rows 0-20 whole, on the lines Y+1 .. Y+21, whatever its
// fetch cycles, also across bad lines (sprite 7's data cycles overlap the matrix fetches on PAL).
TEST(VicSpriteDma, AllSpritesShowEveryRowOnTheSameLines) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        VicRig rig(mode);
        fillSpriteBlocks(rig.memory);
        const int y = 100; // rows span bad lines 107 and 115
        for (int i = 0; i < 8; ++i) rig.vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(y));
        rig.vic.writeRegister(0xD015, 0xFF);
        const int last = rig.cyclesPerLine() - 1;
        for (int line = y; line <= y + 22; ++line) {
            // Before a line's last cycle every sprite holds the row that line will show.
            rig.runTo(line, last);
            for (int i = 0; i < 8; ++i) {
                const VicSprite& s = rig.vic.sprites.sprite(size_t(i));
                const int row = line - y - 1;
                if (row < 0 || row > 20) {
                    EXPECT_FALSE(s.rowDataLatched) << "mode " << int(mode) << " sprite " << i << " line " << line;
                    continue;
                }
                ASSERT_TRUE(s.rowDataLatched) << "mode " << int(mode) << " sprite " << i << " line " << line;
                EXPECT_EQ(s.shiftBytes, rowBytes(i, row))
                    << "mode " << int(mode) << " sprite " << i << " line " << line;
            }
        }
        for (int i = 0; i < 8; ++i) EXPECT_FALSE(rig.vic.sprites.sprite(size_t(i)).dma) << i;
    }
}

TEST(VicSpriteDma, YExpandedSpriteShowsEachRowTwice) {
    VicRig rig(VideoMode::PAL);
    fillSpriteBlocks(rig.memory);
    rig.vic.writeRegister(0xD00B, 60); // sprite 5
    rig.vic.writeRegister(0xD017, 0x20);
    rig.vic.writeRegister(0xD015, 0x20);
    for (int line = 61; line <= 103; ++line) {
        rig.runTo(line, 62);
        const VicSprite& s = rig.vic.sprites.sprite(5);
        if (line == 103) {
            EXPECT_FALSE(s.rowDataLatched);
            break;
        }
        ASSERT_TRUE(s.rowDataLatched) << line;
        EXPECT_EQ(s.shiftBytes, rowBytes(5, (line - 61) / 2)) << line;
    }
    EXPECT_FALSE(rig.vic.sprites.sprite(5).dma);
}

TEST(VicSpriteDma, DmaStartsOnlyAtTheCheckCycleAndIgnoresLaterDisable) {
    VicRig rig(VideoMode::PAL);
    fillSpriteBlocks(rig.memory);
    rig.vic.writeRegister(0xD001, 80);
    rig.runTo(80, 56);
    rig.vic.writeRegister(0xD015, 0x01); // lands in cycle 55, after its check: too late for line 80
    rig.runTo(81, 0);
    EXPECT_FALSE(rig.vic.sprites.sprite(0).dma);

    rig.vic.writeRegister(0xD001, 90);
    rig.runTo(90, 55);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).dma);
    rig.runTo(90, 58);
    rig.vic.writeRegister(0xD015, 0x00); // after the display check: DMA and display run on to the last row
    rig.runTo(110, 62);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).rowDataLatched);
    EXPECT_EQ(rig.vic.sprites.sprite(0).shiftBytes, rowBytes(0, 19));
}

// A sprite disabled between the DMA check that started it and the display check of sprite 0's
// pointer cycle fetches its rows to the end but never shows them (spriteenable4: $D015 cleared in
// cycle 57 leaves no sprite on screen); the display check wants the enable bit as well.
TEST(VicSpriteDma, DisabledBeforeTheDisplayCheckTheRunStaysUnseen) {
    VicRig rig(VideoMode::PAL);
    fillSpriteBlocks(rig.memory);
    rig.vic.writeRegister(0xD001, 90);
    rig.vic.writeRegister(0xD015, 0x01);
    rig.runTo(90, 57);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).dma);
    rig.vic.writeRegister(0xD015, 0x00);
    for (int line = 91; line <= 110; ++line) {
        rig.runTo(line, 62);
        EXPECT_TRUE(rig.vic.sprites.sprite(0).dma) << line;
        EXPECT_FALSE(rig.vic.sprites.sprite(0).display) << line;
        EXPECT_FALSE(rig.vic.sprites.sprite(0).rowDataLatched) << line;
    }
}

// Sprite 0's DMA started by the second check (cycle 55 on the 6569) lowers BA two cycles before its
// pointer cycle: AEC cannot follow in time for the data access in that cycle's phi2, and the row's
// first byte reads $FF (spriteenable2). Started by the first check, it reads the byte in RAM.
TEST(VicSpriteDma, SpriteZeroStartedByTheSecondCheckReadsFFAsItsFirstByte) {
    for (int enableCycle : {54, 55, 56}) {
        VicRig rig(VideoMode::PAL);
        fillSpriteBlocks(rig.memory);
        rig.vic.writeRegister(0xD001, 90);
        rig.runTo(90, enableCycle); // written in the cycle before: seen by the check of that cycle on
        rig.vic.writeRegister(0xD015, 0x01);
        rig.runTo(90, 62);
        const VicSprite& s = rig.vic.sprites.sprite(0);
        if (enableCycle == 56) {
            EXPECT_FALSE(s.dma) << "too late for both checks";
            continue;
        }
        ASSERT_TRUE(s.dma) << enableCycle;
        const std::array<uint8_t, 3> expected =
            enableCycle == 55 ? std::array<uint8_t, 3>{0xFF, 0, 0x80} : rowBytes(0, 0);
        EXPECT_EQ(s.fetchedBytes, expected) << "enabled before cycle " << enableCycle;
    }
}

TEST(VicSpriteDma, D018WriteMovesLaterPointerFetchesOfTheLine) {
    VicRig rig(VideoMode::PAL);
    rig.memory.ram[0x07F8 + 1] = 0x11;
    rig.memory.ram[0x0BF8 + 1] = 0x22; // screen at $0800
    rig.runTo(30, 40);
    rig.vic.writeRegister(0xD018, 0x24);
    rig.runTo(31, 0); // sprite 1's pointer cycle (57) came after the write
    EXPECT_EQ(rig.vic.sprites.sprite(1).pointer, 0x22);
}

// Sprite crunch: $D017 cleared between the two MCBASE steps of a line whose flip-flop was clear (in
// the cycle before the second, cycle 15) sets the flip-flop in the middle of the step, and MCBASE
// takes the odd bits of MCBASE AND MC and the even bits of MCBASE OR MC, MC being MCBASE + 3 after
// the line's fetches (the spritecrunch readme: row bytes 00 lead to 01, 03 to 07, 06 to 05). Cleared
// before the first step the row moves on as usual; after the second, it is repeated.
TEST(VicSpriteDma, ClearingYExpansionBetweenTheStepsCrunchesMcbase) {
    struct Case {
        int evenLine;  // lines 100, 102, ...: the flip-flop is clear at their first step
        int cycle;     // the chip stands before this cycle when $D017 is cleared
        int mcBase;    // MCBASE after the line's steps
    };
    const Case cases[] = {
        {0, 15, 0x01}, {1, 15, 0x07}, {2, 15, 0x05}, // MCBASE 00, 03, 06 crunched
        {1, 14, 0x06}, {1, 16, 0x03},                // before both steps, after both
    };
    for (const Case& tc : cases) {
        VicRig rig;
        fillSpriteBlocks(rig.memory);
        rig.vic.writeRegister(0xD001, 99);
        rig.vic.writeRegister(0xD017, 0x01);
        rig.vic.writeRegister(0xD015, 0x01);
        const int line = 100 + 2 * tc.evenLine;
        rig.runTo(line, tc.cycle);
        ASSERT_EQ(rig.vic.sprites.sprite(0).mcBase, 3 * tc.evenLine) << line;
        rig.vic.writeRegister(0xD017, 0x00);
        rig.runTo(line, 20);
        EXPECT_EQ(rig.vic.sprites.sprite(0).mcBase, tc.mcBase) << "line " << line << " cycle " << tc.cycle;
    }
}

// A crunched MCBASE that jumps over 63 does not end the run: only exactly 63 in cycle 15 does.
TEST(VicSpriteDma, CrunchedRunEndsOnlyAtExactly63) {
    VicRig rig;
    fillSpriteBlocks(rig.memory);
    rig.vic.writeRegister(0xD001, 99);
    rig.vic.writeRegister(0xD017, 0x01);
    rig.vic.writeRegister(0xD015, 0x01);
    // Crunch every line (the toggle clears the flip-flop each time): 00 -> 01 -> 05 -> 05 ...: the
    // run never reaches 63.
    for (int line = 100; line < 200; ++line) {
        rig.runTo(line, 15);
        rig.vic.writeRegister(0xD017, 0x00);
        rig.runTo(line, 20);
        rig.vic.writeRegister(0xD017, 0x01);
    }
    EXPECT_TRUE(rig.vic.sprites.sprite(0).dma);
    EXPECT_EQ(rig.vic.sprites.sprite(0).mcBase, 0x05);
}

// The flip-flop toggle of cycle 54 takes a $D017 bit set in the cycle after it: with the bit cleared
// earlier in the line, setting it before cycle 56 lets the toggle clear the flip-flop (the next line
// repeats the row), setting it later leaves the flip-flop set (the row moves on). spritecrunch2.
TEST(VicSpriteDma, YExpansionToggleTakesABitSetInTheCycleAfterIt) {
    for (int setCycle : {54, 55, 56, 57}) {
        VicRig rig;
        fillSpriteBlocks(rig.memory);
        rig.vic.writeRegister(0xD001, 99);
        rig.vic.writeRegister(0xD017, 0x01);
        rig.vic.writeRegister(0xD015, 0x01);
        rig.runTo(101, 45);
        rig.vic.writeRegister(0xD017, 0x00);
        rig.runTo(101, setCycle);
        rig.vic.writeRegister(0xD017, 0x01);
        const int before = rig.vic.sprites.sprite(0).mcBase;
        rig.runTo(102, 20);
        const bool repeated = setCycle <= 55;
        EXPECT_EQ(rig.vic.sprites.sprite(0).mcBase, repeated ? before : before + 3) << "set in cycle " << setCycle;
    }
}

// Every slot's three bytes reach the screen together, also the slot that straddles the line's end
// (the 6567R8's sprite 3: pointer and byte 0 in the last cycle, bytes 1 and 2 in cycle 0): its
// register loads early in the line from the slot begun in the line before, not from the byte 0
// fetched for the next row at this line's end. Rows alternate $FF 00 00 and $00 00 00 (the last,
// row 20, is $FF 00 00), so each line shows 8 sprite pixels or none.
TEST(VicSpriteDma, EachLineShowsTheThreeBytesOfOneRow) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("mode " + std::to_string(int(mode)) + " sprite " + std::to_string(i));
            VicPixelRig rig(mode);
            const int y = 100;
            rig.memory.ram[0x07F8 + size_t(i)] = 0x80;
            for (int k = 0; k < 21; ++k) rig.memory.ram[0x2000 + size_t(3 * k)] = k % 2 ? 0x00 : 0xFF;
            rig.vic.writeRegister(0xD000 + 2 * unsigned(i), 100);
            rig.vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(y));
            rig.vic.writeRegister(0xD015, uint8_t(1 << i));
            for (int line = y; line <= y + 23; ++line) {
                rig.draw(line);
                const VicPixelSnapshot& shown = rig.vic.output.pixelSnapshots()[size_t(line)];
                int lit = 0;
                for (uint8_t m : shown.spriteMask) lit += m != 0;
                const int row = line - y - 1;
                EXPECT_EQ(lit, row >= 0 && row <= 20 && row % 2 == 0 ? 8 : 0) << "line " << line;
            }
        }
    }
}

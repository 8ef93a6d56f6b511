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

TEST(VicSpriteDma, D018WriteMovesLaterPointerFetchesOfTheLine) {
    VicRig rig(VideoMode::PAL);
    rig.memory.ram[0x07F8 + 1] = 0x11;
    rig.memory.ram[0x0BF8 + 1] = 0x22; // screen at $0800
    rig.runTo(30, 40);
    rig.vic.writeRegister(0xD018, 0x24);
    rig.runTo(31, 0); // sprite 1's pointer cycle (57) came after the write
    EXPECT_EQ(rig.vic.sprites.sprite(1).pointer, 0x22);
}

// Sprite registers written while a sprite is being shown: the pixel from which each write counts and
// what the sequencer makes of a mode that changes under a half-shifted register.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VicFixture.h"

namespace {

constexpr int kLine = 100;      // sprite 0 (Y 99) shows its row 0 here
constexpr int kWriteCycle = 28; // the writes below are made while the chip stands before this cycle

// A PAL chip showing sprite 0 (colour 1, multicolours 13 and 0) over a background of 5 with no
// foreground, every row `pattern`.
struct SplitRig : VicPixelRig {
    explicit SplitRig(uint32_t pattern) {
        memory.ram[0x07F8] = 0x30; // block at $0C00
        for (int k = 0; k < 21; ++k) {
            memory.ram[0x0C00 + 3 * size_t(k)] = uint8_t(pattern >> 16);
            memory.ram[0x0C00 + 3 * size_t(k) + 1] = uint8_t(pattern >> 8);
            memory.ram[0x0C00 + 3 * size_t(k) + 2] = uint8_t(pattern);
        }
        for (size_t i = 0; i < memory.charRom.size(); ++i) memory.charRom[i] = 0;
        memory.ram[0x3FFF] = 0;
        vic.writeRegister(0xD021, 5);
        vic.writeRegister(0xD027, 1);
        vic.writeRegister(0xD025, 13);
        vic.writeRegister(0xD026, 0);
        vic.writeRegister(0xD001, kLine - 1);
        vic.writeRegister(0xD015, 0x01);
    }
    // Frame pixels from sprite X `x` on (X 0 falls on frame x 7) as hex digits.
    std::string pixels(int x, int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) out += "0123456789abcdef"[pixel(x + 7 + i, kLine) & 15];
        return out;
    }
};

} // namespace

// Multicolour and X expansion rule the sequencer from line pixel 8c - 5 for a write before cycle c,
// which for cycle 28 falls between X $77 and $78: a sprite at X $60 switches at its pixel 23, one at
// $61 at pixel 22. The register shifts one bit a pixel (every second pixel expanded) whatever the
// mode; the output latch takes a bit at each shift in hires and a pair at every second shift in
// multicolour. A hires-to-multicolour switch repeats the last hires pixel once and then takes pairs
// from the switch on, so with 0101... data a switch at an odd pixel shows 01 pairs ($D025) and one
// at an even pixel 10 pairs (the sprite colour) that run a pixel past the sprite. Expansion set
// mid-sprite holds the shown bit one pixel more before doubling; cleared, the pairs run on at once.
// (The spritesplit pictures of a 6569.)
TEST(VicSpriteSplit, ModeWritesActOnTheShiftingSprite) {
    struct Case {
        const char* name;
        uint16_t reg;
        uint8_t before, after;
        uint8_t multicolour, expand; // kept all line (the written register's own value comes from before/after)
        uint32_t pattern;
        int x;
        const char* expected;
    };
    const Case cases[] = {
        {"hires to multicolour at pixel 23", 0xD01C, 0, 1, 0, 0, 0x555555, 0x60, "5151515151515151515151555"},
        {"hires to multicolour at pixel 22", 0xD01C, 0, 1, 0, 0, 0x555555, 0x61, "51515151515151515151511115"},
        {"hires to multicolour at pixel 19", 0xD01C, 0, 1, 0, 0, 0x555555, 0x64, "51515151515151515155dddd5"},
        {"multicolour to hires expanded at pixel 23", 0xD01C, 1, 0, 0, 1, 0x555555, 0x60,
         "dddddddddddddddddddddddd5511551155115511551155115"},
        {"multicolour to hires expanded at pixel 22", 0xD01C, 1, 0, 0, 1, 0x555555, 0x61,
         "dddddddddddddddddddddd115511551155115511551155115"},
        {"expansion set at pixel 23", 0xD01D, 0, 1, 0, 0, 0x555555, 0x60, "5151515151515151515151551155"},
        {"expansion set at pixel 22", 0xD01D, 0, 1, 0, 0, 0x555555, 0x61, "51515151515151515151511551155"},
        {"expansion cleared at pixel 23", 0xD01D, 1, 0, 1, 0, 0x999999, 0x60,
         "1111000011110000111100011001100110055"},
        {"expansion cleared at pixel 21", 0xD01D, 1, 0, 1, 0, 0x999999, 0x62,
         "1111000011110000111100110011001100555"},
    };
    for (const Case& tc : cases) {
        SplitRig rig(tc.pattern);
        if (tc.pattern == 0x999999) {
            rig.vic.writeRegister(0xD025, 0);
            rig.vic.writeRegister(0xD026, 13);
        }
        rig.vic.writeRegister(0xD000, uint8_t(tc.x));
        rig.vic.writeRegister(0xD01C, tc.multicolour);
        rig.vic.writeRegister(0xD01D, tc.expand);
        rig.vic.writeRegister(tc.reg, tc.before);
        rig.runTo(kLine, kWriteCycle);
        rig.vic.writeRegister(tc.reg, tc.after);
        rig.draw(kLine);
        const std::string expected = tc.expected;
        EXPECT_EQ(rig.pixels(tc.x, int(expected.size())), expected) << tc.name;
    }
}

// Colours show from frame x 8c - 104 (eleven pixels before the graphics of cycle c: X $71 for cycle
// 28), priority from line pixel 8c - 6 (one before multicolour: X $76), and the comparators see a new X
// from pixel 8c - 4 (X $78): a sprite at $77 starts there, one at $78 starts at the written X.
TEST(VicSpriteSplit, ColourPriorityAndXWritesCountFromTheirPixels) {
    {
        SplitRig rig(0xCCCCCC);
        rig.vic.writeRegister(0xD000, 0x60);
        rig.vic.writeRegister(0xD027, 0);
        rig.runTo(kLine, kWriteCycle);
        rig.vic.writeRegister(0xD027, 1);
        rig.vic.writeRegister(0xD021, 13);
        rig.draw(kLine);
        EXPECT_EQ(rig.pixels(0x60 - 4, 30), "5555005500550055005501dd11dddd") << "colour";
    }
    {
        // A bitmap of set pixels in colour 0 in front of which the sprite hides once its bit is set.
        SplitRig rig(0x555555);
        for (size_t a = 0x2000; a < 0x4000; ++a) rig.memory.ram[a] = 0xFF;
        for (size_t a = 0x0400; a < 0x07F8; ++a) rig.memory.ram[a] = 0x00;
        rig.vic.writeRegister(0xD011, 0x3B);
        rig.vic.writeRegister(0xD018, 0x18);
        rig.vic.writeRegister(0xD000, 0x61);
        rig.runTo(kLine, kWriteCycle);
        rig.vic.writeRegister(0xD01B, 1);
        rig.draw(kLine);
        EXPECT_EQ(rig.pixels(0x61, 24), "010101010101010101010000") << "priority";
    }
    for (int x : {0x77, 0x78}) {
        SplitRig rig(0xFFFFFF);
        rig.vic.writeRegister(0xD000, uint8_t(x));
        rig.runTo(kLine, kWriteCycle);
        rig.vic.writeRegister(0xD000, 0x96);
        rig.draw(kLine);
        const bool early = x == 0x77;
        EXPECT_EQ(rig.pixels(x, 1), early ? "1" : "5") << "X " << x;
        EXPECT_EQ(rig.pixels(0x96, 1), early ? "5" : "1") << "X " << x;
    }
}

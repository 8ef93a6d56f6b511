#include <gtest/gtest.h>

#include <cstdint>

#include "VicFixture.h"

namespace {

// Sprite s's block at pointer 0x80 + s ($2000 + 64 s), every row `pattern` (bit 23 the first pixel).
void fillRows(VicRig& rig, int s, uint32_t pattern) {
    rig.memory.ram[0x07F8 + size_t(s)] = uint8_t(0x80 + s);
    for (int k = 0; k < 21; ++k) {
        const size_t base = 0x2000 + 64 * size_t(s) + 3 * size_t(k);
        rig.memory.ram[base] = uint8_t(pattern >> 16);
        rig.memory.ram[base + 1] = uint8_t(pattern >> 8);
        rig.memory.ram[base + 2] = uint8_t(pattern);
    }
}

void placeSprite(VicRig& rig, int s, int x, int y) {
    rig.vic.writeRegister(0xD000 + 2 * unsigned(s), uint8_t(x));
    const uint8_t high = uint8_t((rig.vic.registers.d010 & ~(1 << s)) | ((x >> 8) << s));
    rig.vic.writeRegister(0xD010, high);
    rig.vic.writeRegister(0xD001 + 2 * unsigned(s), uint8_t(y));
}

} // namespace

// Two sprites over the whole run of rows, their collisions read after it: whether their pixels met
// anywhere on the line, including the border and the blanking the frame does not show. Each sprite
// has a fetch window from the pixel before its pointer cycle to pixel 11 of it: the shift register
// stops there, holding its pixel, and an X match inside it shows nothing (the gaps of the spritegap
// and spritescan dumps). The 6567R8's X counter shows $180-$187 twice, so on it a match at $187 comes
// two times, and the pixel after a sprite at $187 is no longer at X $188.
TEST(VicSpriteSequencer, FetchWindowsAndTheCounterDecideWhatCollides) {
    struct Case {
        const char* name;
        VideoMode mode;
        int a, xa;
        uint32_t patternA;
        int b, xb;
        uint32_t patternB;
        bool collide;
    };
    const Case cases[] = {
        {"PAL sprite 0 before its window", VideoMode::PAL, 0, 0x162, 0x800000, 2, 0x162, 0x800000, true},
        {"PAL sprite 0 at its window's first pixel", VideoMode::PAL, 0, 0x163, 0x800000, 2, 0x163, 0x800000, false},
        {"PAL sprite 0 at its window's last pixel", VideoMode::PAL, 0, 0x16E, 0x800000, 2, 0x16E, 0x800000, false},
        {"PAL sprite 0 after its window", VideoMode::PAL, 0, 0x16F, 0x800000, 2, 0x16F, 0x800000, true},
        {"PAL sprite 5 before its window", VideoMode::PAL, 5, 0x1B2, 0x800000, 7, 0x1B2, 0x800000, true},
        {"PAL sprite 5 in its window", VideoMode::PAL, 5, 0x1B3, 0x800000, 7, 0x1B3, 0x800000, false},
        {"PAL sprite 5 after its window", VideoMode::PAL, 5, 0x1BF, 0x800000, 7, 0x1BF, 0x800000, true},
        {"PAL no X $1F8", VideoMode::PAL, 0, 0x1F8, 0xFFFFFF, 1, 0x1F8, 0xFFFFFF, false},
        // Sprite 0 from $14C reaches its window with pixel 22 set and holds it on: sprite 1's pixel 23
        // (X $163) meets it (demusinterruptus). With pixel 22 clear nothing is held.
        {"PAL held pixel", VideoMode::PAL, 0, 0x14C, 0x020202, 1, 0x14C, 0x555555, true},
        {"PAL nothing held", VideoMode::PAL, 0, 0x14C, 0x020200, 1, 0x14C, 0x555555, false},
        {"NTSC sprite 1 before its window", VideoMode::NTSC, 1, 0x17A, 0x800000, 3, 0x17A, 0x800000, true},
        {"NTSC sprite 1 in its window", VideoMode::NTSC, 1, 0x17B, 0x800000, 3, 0x17B, 0x800000, false},
        {"NTSC sprite 1 at its window's last pixel", VideoMode::NTSC, 1, 0x186, 0x800000, 3, 0x186, 0x800000, false},
        {"NTSC sprite 1 after its window", VideoMode::NTSC, 1, 0x187, 0x800000, 3, 0x187, 0x800000, true},
        {"NTSC sprite 2 at $187, first shown before its window", VideoMode::NTSC, 2, 0x187, 0x800000, 4, 0x187,
         0x800000, true},
        {"NTSC sprite 2 at $188, inside its window", VideoMode::NTSC, 2, 0x188, 0x800000, 4, 0x188, 0x800000,
         false},
        {"NTSC $186 then $187", VideoMode::NTSC, 0, 0x186, 0x400000, 1, 0x187, 0x800000, true},
        {"NTSC $187 then $188 are not neighbours", VideoMode::NTSC, 0, 0x187, 0x400000, 1, 0x188, 0x800000, false},
        {"NTSC $188 then $189", VideoMode::NTSC, 0, 0x188, 0x400000, 1, 0x189, 0x800000, true},
    };
    for (const Case& tc : cases) {
        VicRig rig(tc.mode);
        rig.memory.ram[0x3FFF] = 0;
        fillRows(rig, tc.a, tc.patternA);
        fillRows(rig, tc.b, tc.patternB);
        placeSprite(rig, tc.a, tc.xa, 100);
        placeSprite(rig, tc.b, tc.xb, 100);
        rig.vic.writeRegister(0xD015, uint8_t((1 << tc.a) | (1 << tc.b)));
        rig.runTo(90, 0);
        rig.vic.readRegister(0xD01E);
        rig.runTo(125, 0);
        const uint8_t bits = uint8_t((1 << tc.a) | (1 << tc.b));
        EXPECT_EQ(rig.vic.readRegister(0xD01E), tc.collide ? bits : 0) << tc.name;
    }
}

// From the display event (sprite 0's pointer cycle) to its own window a sprite shows what its slot
// left in the register the line before: on the run's first line (Y) the bytes the slot filled without
// DMA ($FF, the idle byte, $FF), then rows 0-19; on line Y+21 the display is off there, so row 20 is
// never shown. A sprite at an ordinary X shows rows 0-20 on lines Y+1 to Y+21.
TEST(VicSpriteSequencer, RightOfTheDisplayEventTheRunStartsWithTheIdleSlotAndLosesItsLastRow) {
    struct Case {
        VideoMode mode;
        int x;
        int frameX;
        bool edge;
    };
    const Case cases[] = {
        {VideoMode::PAL, 100, 107, false},
        {VideoMode::PAL, 0x168, 367, true},
        {VideoMode::NTSC, 0x170, 375, true},
    };
    for (const Case& tc : cases) {
        VicPixelRig rig(tc.mode);
        rig.memory.ram[0x3FFF] = 0;
        rig.memory.ram[0x07F9] = 0x80;
        for (int k = 0; k < 21; ++k) {
            rig.memory.ram[0x2000 + 3 * size_t(k)] = uint8_t(k + 1);
            rig.memory.ram[0x2000 + 3 * size_t(k) + 1] = 0;
            rig.memory.ram[0x2000 + 3 * size_t(k) + 2] = 0;
        }
        placeSprite(rig, 1, tc.x, 100);
        rig.vic.writeRegister(0xD015, 0x02);
        for (int line = 99; line <= 123; ++line) {
            rig.draw(line);
            const VicPixelSnapshot& snap = rig.vic.output.pixelSnapshots()[size_t(line)];
            int shown = 0;
            for (int i = 0; i < 8; ++i)
                if (snap.spriteMask[size_t(tc.frameX + i)] & 2) shown |= 0x80 >> i;
            const int row = line - 101;
            int expected = row >= 0 && row <= 20 ? row + 1 : 0;
            if (tc.edge && line == 100) expected = 0xFF;
            if (tc.edge && row == 20) expected = 0;
            EXPECT_EQ(shown, expected) << "mode " << int(tc.mode) << " X " << tc.x << " line " << line;
        }
    }
}

// X, multicolour and expansion written after the line's look-ahead: a collision it foresaw with the
// old values and the new ones no longer give never reaches the register (spritex testsuite, NTSC).
TEST(VicSpriteSequencer, WritesAfterTheLookAheadReplaceItsCollisions) {
    struct Case {
        const char* name;
        int x, x7;
        uint8_t expand;
        uint16_t reg;
        uint8_t value;
        bool collide;
    };
    const Case cases[] = {
        {"X moved off", 94, 71, 0, 0xD000, 95, false},
        {"X moved onto", 95, 71, 0, 0xD000, 94, true},
        {"expansion cleared", 50, 95, 1, 0xD01D, 0, false},
        {"expansion set", 50, 95, 0, 0xD01D, 1, true},
    };
    for (const Case& tc : cases) {
        VicRig rig(VideoMode::NTSC);
        fillRows(rig, 0, 0xFFFFFF);
        rig.memory.ram[0x07FF] = 0xFC; // sprite 7: pixels 0 and 23 of row 6 only
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x3F00 + size_t(k)] = 0;
        rig.memory.ram[0x3F12] = 0x80;
        rig.memory.ram[0x3F14] = 0x01;
        placeSprite(rig, 0, tc.x, 49);
        placeSprite(rig, 7, tc.x7, 49); // its pixels 0 and 23
        rig.vic.writeRegister(0xD01D, tc.expand);
        rig.vic.writeRegister(0xD015, 0x81);
        rig.runTo(56, 4);
        rig.vic.readRegister(0xD01E);
        rig.runTo(56, 16); // past the look-ahead, before X 50
        rig.vic.writeRegister(tc.reg, tc.value);
        rig.runTo(60, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD01E), tc.collide ? 0x81 : 0) << tc.name;
    }
}

// A processor write of sprite X in cycle c reaches the X compare half a cycle before the cycle's
// eight pixels: on the 6569 a write in cycle 25 (pixels X 100-107) is compared from X 96 on. The
// spritex testsuite's PAL references bracket it: a move out of 95 comes after that compare (the old
// position shows), one out of 96 or 97 before it (the new one shows, or neither when it moves back).
TEST(VicSpriteSequencer, AnXWriteIsComparedFromHalfACycleBeforeItsCycle) {
    struct Case {
        int from, to, x7;
        bool collide;
    };
    const Case cases[] = {
        {95, 96, 119, false},  // shown at 95 (95-118): misses sprite 7's pixel at 119
        {95, 96, 72, true},    // shown at 95: meets its pixel at 95
        {96, 97, 120, true},   // shown at 97 (97-120)
        {96, 97, 73, false},   // not at 96
        {96, 95, 119, false},  // 95 passed before the write, 96 no longer matches: not shown
        {97, 96, 73, true},    // shown at 96: meets its pixel at 96
    };
    for (const Case& tc : cases) {
        VicRig rig(VideoMode::PAL);
        fillRows(rig, 0, 0xFFFFFF);
        rig.memory.ram[0x07FF] = 0xFC;  // sprite 7: pixels 0 and 23 of row 6 only
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x3F00 + size_t(k)] = 0;
        rig.memory.ram[0x3F12] = 0x80;
        rig.memory.ram[0x3F14] = 0x01;
        placeSprite(rig, 0, tc.from, 49);
        placeSprite(rig, 7, tc.x7, 49);
        rig.vic.writeRegister(0xD015, 0x81);
        rig.runTo(56, 4);
        rig.vic.readRegister(0xD01E);
        rig.runTo(56, 25);
        rig.vic.writeRegister(0xD000, uint8_t(tc.to));
        rig.runTo(57, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD01E), tc.collide ? 0x81 : 0) << tc.from << " to " << tc.to << ", sprite 7 at " << tc.x7;
    }
}

// The graphics' character set or mode written after the line's look-ahead: the sprite-background
// collisions of the rest of the line follow the graphics the line shows from the write on.
TEST(VicSpriteSequencer, GraphicsWritesAfterTheLookAheadReplaceItsBackgroundCollisions) {
    struct Case {
        const char* name;
        uint8_t d016Before, d018Before;
        uint16_t reg;
        uint8_t value;
        bool collide;
    };
    // Character 0 of the set at $2800 is $55 on every row, of the set at $3000 empty; colour 8 makes
    // a multicolour cell of it whose "01" pairs are background.
    const Case cases[] = {
        {"character set emptied", 0x08, 0x1A, 0xD018, 0x1C, false},
        {"character set filled", 0x08, 0x1C, 0xD018, 0x1A, true},
        {"multicolour set", 0x08, 0x1A, 0xD016, 0x18, false},
        {"multicolour cleared", 0x18, 0x1A, 0xD016, 0x08, true},
    };
    for (const Case& tc : cases) {
        VicRig rig(VideoMode::PAL);
        for (size_t i = 0; i < 1000; ++i) {
            rig.memory.ram[0x0400 + i] = 0;
            rig.memory.colorRam[i] = 8;
        }
        for (size_t row = 0; row < 8; ++row) {
            rig.memory.ram[0x2800 + row] = 0x55;
            rig.memory.ram[0x3000 + row] = 0x00;
        }
        fillRows(rig, 0, 0xFFFFFF);
        placeSprite(rig, 0, 100, 55);
        rig.vic.writeRegister(0xD011, 0x1B);
        rig.vic.writeRegister(0xD016, tc.d016Before);
        rig.vic.writeRegister(0xD018, tc.d018Before);
        rig.vic.writeRegister(0xD015, 0x01);
        rig.runTo(60, 4);
        rig.vic.readRegister(0xD01F);
        rig.runTo(60, 16); // past the look-ahead, before the sprite's first pixel
        rig.vic.writeRegister(tc.reg, tc.value);
        rig.runTo(61, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD01F), tc.collide ? 0x01 : 0) << tc.name;
    }
}

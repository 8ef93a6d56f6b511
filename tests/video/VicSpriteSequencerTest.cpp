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

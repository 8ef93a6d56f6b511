#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VicRenderRig.h"
#include "board/PLA.h"
#include "frontend/IO.h"
#include "video/VicBankSource.h"

TEST(VicOutput, BackgroundWriteTakesEffectAtItsPixel) {
    RenderRig rig;
    rig.runTo(kLine, 35); // written in cycle 34: shows from x 8 * 35 - 104 = 176
    rig.vic.writeRegister(0xD021, 5);
    rig.draw(kLine);
    EXPECT_EQ(rig.run(0, 30, kLine), 2);
    EXPECT_EQ(rig.run(31, 175, kLine), 6);
    EXPECT_EQ(rig.run(176, 350, kLine), 5);
    EXPECT_EQ(rig.run(351, 383, kLine), 2);
    rig.draw(kLine + 1); // a line without writes uses the register's value
    EXPECT_EQ(rig.run(31, 350, kLine + 1), 5);
}

TEST(VicOutput, SpritesOverlapPriorityAndCollisions) {
    RenderRig rig;
    rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
    rig.setSprite(0, 100, kLine, 0x80, 1);
    rig.setSprite(5, 110, kLine, 0x80, 8);
    rig.vic.writeRegister(0xD015, 0x21);
    rig.vic.writeRegister(0xD01A, 0x04);
    rig.draw(kLine + 1);
    // Sprite 0 covers x 107-130, sprite 5 x 117-140; the lower number is on top.
    EXPECT_EQ(rig.run(107, 130, kLine + 1), 1);
    EXPECT_EQ(rig.run(131, 140, kLine + 1), 8);
    EXPECT_EQ(rig.pixel(106, kLine + 1), 6);
    EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteSprite), 0x21);
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x04);
    rig.draw(kLine + 2); // bits still latched: no new interrupt
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x21);
    rig.draw(kLine + 3);
    EXPECT_TRUE(rig.irq.active);
}

TEST(VicOutput, SpriteBehindForegroundAndBackgroundCollision) {
    RenderRig rig;
    rig.setChar(1, 0xF0);
    rig.memory.ram[0x0400 + 12 * 40 + 10] = 1; // row 12: lines 147-154
    rig.memory.colorRam[12 * 40 + 10] = 7;
    rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
    rig.setSprite(0, 100, 149, 0x80, 1); // column 10 begins at x 111
    rig.setSprite(1, 100, 149, 0x80, 3);
    rig.vic.writeRegister(0xD015, 0x03);
    rig.vic.writeRegister(0xD01B, 0x01); // sprite 0 behind the graphics
    rig.draw(150);
    EXPECT_EQ(rig.run(111, 114, 150), 7);  // sprite 0 wins over sprite 1 and hides behind the text
    EXPECT_EQ(rig.run(115, 118, 150), 1);  // background pixels show sprite 0
    EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), 0x03);
}

TEST(VicOutput, MulticolourExpandedSpriteAndOffscreenX) {
    RenderRig rig;
    rig.fillSpriteBlock(0x80, 0x1B, 0x00, 0x00); // pairs 00 01 10 11
    rig.vic.writeRegister(0xD025, 10);
    rig.vic.writeRegister(0xD026, 14);
    rig.setSprite(2, 200, kLine, 0x80, 4);
    rig.setSprite(3, 380, kLine, 0x80, 4);
    rig.vic.writeRegister(0xD01C, 0x04);
    rig.vic.writeRegister(0xD01D, 0x04);
    rig.vic.writeRegister(0xD015, 0x0C);
    rig.draw(kLine + 1);
    EXPECT_EQ(rig.run(207, 210, kLine + 1), 6);  // 00 transparent
    EXPECT_EQ(rig.run(211, 214, kLine + 1), 10); // 01 $D025
    EXPECT_EQ(rig.run(215, 218, kLine + 1), 4);  // 10 sprite colour
    EXPECT_EQ(rig.run(219, 222, kLine + 1), 14); // 11 $D026
    EXPECT_EQ(rig.vic.sprites.sprite(2).width, 48);
    EXPECT_FALSE(rig.vic.sprites.sprite(3).rowPrepared && rig.vic.sprites.sprite(3).xStart < 384);
    EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteSprite), 0);
}

// Sprite 0's fetch window (X $163-$16E on the 6569) stops its register: the output holds the pixel
// it stood on up to X $169 and shows nothing after. A multicolour pair brought up by the shift at X
// $162, one pixel before the window, is never settled into the output: its first bit shows as a hires
// pixel in the sprite's colour (spritefetchbug, X $136 expanded: "no longer multicolor"). A pair
// settled before the window is held in its own colour. Line 120 has its side border open; the
// colours of frame x 353-373 (X $15A-$16E): 6 background, 1 sprite, 3 $D025, 4 $D026.
TEST(VicOutput, FetchWindowHoldsTheLastPixelAndLeavesAFreshPairHires) {
    struct Case {
        const char* name;
        int x;
        bool multicolor, expand;
        uint8_t lastByte;
        const char* colours;
    };
    const Case cases[] = {
        {"expanded, pair 10 up at $162", 0x136, true, true, 0x02, "666666661111111166666"},
        {"expanded, pair 11 up at $162 shows hires", 0x136, true, true, 0x03, "666666661111111166666"},
        {"expanded, pair 01 up at $162 shows nothing", 0x136, true, true, 0x05, "666633336666666666666"},
        {"expanded, pair 11 settled at $161 is held", 0x138, true, true, 0x0C, "666666444444444466666"},
        {"unexpanded, pair 11 up at $162 shows hires", 0x14C, true, false, 0x0F, "666666441111111166666"},
        {"hires pixel 11 held", 0x158, false, false, 0xFF, "111111111111111166666"},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        rig.fillSpriteBlock(0x80, tc.multicolor ? 0x00 : 0xFF, tc.multicolor ? 0x00 : 0xFF, tc.lastByte);
        rig.vic.writeRegister(0xD025, 3);
        rig.vic.writeRegister(0xD026, 4);
        rig.setSprite(0, tc.x, 110, 0x80, 1);
        rig.vic.writeRegister(0xD01C, tc.multicolor ? 0x01 : 0x00);
        rig.vic.writeRegister(0xD01D, tc.expand ? 0x01 : 0x00);
        rig.vic.writeRegister(0xD015, 0x01);
        rig.runTo(120, 56); // 38 columns from cycle 55: the right border stays open
        rig.vic.writeRegister(0xD016, 0x00);
        rig.runTo(121, 5);
        rig.vic.writeRegister(0xD016, 0x08);
        std::string shown;
        for (int x = 353; x <= 373; ++x) shown += "0123456789ABCDEF"[rig.pixel(x, 120) & 15];
        EXPECT_EQ(shown, tc.colours) << tc.name;
    }
}

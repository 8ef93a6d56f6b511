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

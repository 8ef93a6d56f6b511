#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VicRenderRig.h"
#include "board/PLA.h"
#include "frontend/IO.h"
#include "video/VicBankSource.h"

// RSEL 0 shows 24 rows inside its border, but the 25th row is fetched and drawn where it is open.
TEST(VicBorder, RowSelectMovesOnlyTheBorder) {
    RenderRig rig;
    rig.setChar(1, 0xFF);
    for (int i = 0; i < 40; ++i) rig.memory.ram[0x0400 + 960 + i] = 1; // row 24
    for (int i = 0; i < 40; ++i) rig.memory.colorRam[960 + i] = 7;
    rig.vic.writeRegister(0xD011, 0x13);
    rig.draw(54);
    EXPECT_EQ(rig.run(0, 383, 54), 2);
    rig.draw(55);
    EXPECT_EQ(rig.run(31, 350, 55), 6);
    rig.draw(246); // row 24 (lines 243-250) inside the 24-row window
    EXPECT_EQ(rig.run(31, 350, 246), 7);
    rig.draw(247);
    EXPECT_EQ(rig.run(0, 383, 247), 2);
}

TEST(VicBorder, BorderHidesSpritesAndAllRowsAreDrawn) {
    RenderRig rig;
    rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
    rig.setSprite(0, 0, kLine, 0x80, 1);   // x 7-30: all in the left border
    rig.setSprite(1, 200, kLine, 0x80, 1);
    rig.vic.writeRegister(0xD015, 0x03);
    for (int line = kLine; line <= kLine + 22; ++line) {
        rig.draw(line);
        const bool shown = line >= kLine + 1 && line <= kLine + 21;
        EXPECT_EQ(rig.pixel(208, line), shown ? 1 : 6) << line;
        EXPECT_EQ(rig.run(0, 30, line), 2) << line;
    }
}

TEST(VicBorder, NtscBottomRowsTakeTheBorderColourAtFrameEnd) {
    VicRig rig(VideoMode::NTSC);
    IO io{IO::Headless{}};
    rig.vic.frameSink = &io;
    rig.vic.writeRegister(0xD020, 9);
    rig.vic.tick(17095);
    EXPECT_EQ(rig.vic.frameReady, 1);
    for (int row : {243, 263}) {
        EXPECT_EQ(io.backPixels()[size_t(row) * 384], io.palette[9]) << row;
        EXPECT_EQ(io.backPixels()[size_t(row) * 384 + 383], io.palette[9]) << row;
    }
}

// DEN acts at line $30 (bad lines) and at the top compare line (the border); cleared for a moment
// in mid-frame it changes nothing, cleared over the top compare it keeps the frame's border closed.
TEST(VicBorder, DisplayEnableActsOnlyAtLine48AndTheTopCompare) {
    RenderRig rig;
    rig.runTo(99, 62);
    rig.vic.writeRegister(0xD011, 0x0B);
    rig.runTo(100, 5);
    rig.vic.writeRegister(0xD011, 0x1B);
    for (int line : {100, 101, 200, 250}) {
        rig.draw(line);
        EXPECT_EQ(rig.run(0, 30, line), 2) << line;
        EXPECT_EQ(rig.run(31, 350, line), 6) << line;
    }
    rig.runTo(50, 0);
    rig.vic.writeRegister(0xD011, 0x0B);
    rig.runTo(52, 0);
    rig.vic.writeRegister(0xD011, 0x1B);
    for (int line : {51, 100, 250}) {
        rig.draw(line);
        EXPECT_EQ(rig.run(0, 383, line), 2) << line;
    }
    rig.draw(51); // the next frame opens again
    EXPECT_EQ(rig.run(31, 350, 51), 6);
}

// The textbook open borders: RSEL cleared on lines 248-250 moves the bottom compare to 247, already
// passed, so the border flip-flop stays reset through the bottom and top borders; CSEL cleared in
// the cycle that shows x 344-350 does the same for the right and left border of the line.
TEST(VicBorder, OpenBordersByTheTextbookTricks) {
    RenderRig rig;
    rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
    rig.setSprite(0, 100, 255, 0x80, 1); // lines 256-276, in the bottom border
    rig.vic.writeRegister(0xD015, 0x01);
    rig.runTo(249, 10);
    rig.vic.writeRegister(0xD011, 0x13);
    rig.runTo(260, 0);
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.draw(260);
    EXPECT_EQ(rig.run(107, 130, 260), 1); // the sprite shows where the border would be
    EXPECT_EQ(rig.run(31, 106, 260), 6);
    rig.draw(20); // the top border of the next frame is open as well
    EXPECT_EQ(rig.run(31, 350, 20), 6);
    rig.draw(251); // RSEL left alone: closed again
    EXPECT_EQ(rig.run(0, 383, 251), 2);

    rig.runTo(120, 56); // written in cycle 55, whose X values hold $158
    rig.vic.writeRegister(0xD016, 0x00);
    rig.runTo(121, 5);
    rig.vic.writeRegister(0xD016, 0x08);
    EXPECT_EQ(rig.run(31, 383, 120), 6); // line 120 was drawn before the second write
    rig.draw(122);
    EXPECT_EQ(rig.run(0, 30, 121), 6); // open until line 121 meets its right compare
    EXPECT_EQ(rig.run(351, 383, 121), 2);
    EXPECT_EQ(rig.run(0, 30, 122), 2);
}

// The vertical flip-flop only keeps the left compare from clearing the main one: a right border
// opened on the last display line and on every line after it leaves the main flip-flop clear through
// the bottom and top borders (border-250, hvborder2). The sequencer loads nothing there, so those
// lines show an empty pattern: background 0 in text mode, sprites over it.
TEST(VicBorder, SideBorderKeptOpenOpensTheVerticalBorderToo) {
    RenderRig rig;
    rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
    rig.setSprite(0, 100, 255, 0x80, 1); // lines 256-276, in the bottom border
    rig.vic.writeRegister(0xD015, 0x01);
    for (int line = 249; line <= 262; ++line) {
        rig.runTo(line, 56);
        rig.vic.writeRegister(0xD016, 0x00);
        rig.runTo(line + 1, 5);
        rig.vic.writeRegister(0xD016, 0x08);
    }
    // The loop ends in line 263: every line up to 262 is drawn.
    for (int line : {251, 253, 255}) EXPECT_EQ(rig.run(0, 383, line), 6) << line;
    EXPECT_EQ(rig.run(107, 130, 260), 1);
    EXPECT_EQ(rig.run(0, 106, 260), 6);
    rig.draw(264); // line 263 meets its right compare; 264 is border again
    EXPECT_EQ(rig.run(131, 350, 263), 6);
    EXPECT_EQ(rig.run(351, 383, 263), 2);
    EXPECT_EQ(rig.run(0, 383, 264), 2);
}

// Past its last cell the sequencer shows an empty pattern in the c-data of that cell: in hires
// bitmap the cell's low nibble, in the open right border and on into the next line until its first
// cell, and all along a vertical-border line that loads nothing (border-bm-idle, border-bm-ysh).
TEST(VicBorder, OpenBorderShowsTheLastCellsBackground) {
    RenderRig rig;
    rig.vic.writeRegister(0xD011, 0x3B); // hires bitmap, the matrix at $0400
    for (int n = 0; n < 40; ++n) {
        rig.memory.ram[0x0400 + 23 * 40 + size_t(n)] = 0x10;
        rig.memory.ram[0x0400 + 24 * 40 + size_t(n)] = uint8_t(0x10 + (n == 39 ? 7 : 3));
    }
    for (int line = 248; line <= 252; ++line) {
        rig.runTo(line, 56);
        rig.vic.writeRegister(0xD016, 0x00);
        rig.runTo(line + 1, 5);
        rig.vic.writeRegister(0xD016, 0x08);
    }
    // The loop ends in line 253: every line up to 252 is drawn.
    EXPECT_EQ(rig.run(351, 383, 248), 7);
    EXPECT_EQ(rig.run(0, 30, 249), 7); // the line before's last cell
    EXPECT_EQ(rig.run(31, 342, 249), 3);
    for (int line : {251, 252}) EXPECT_EQ(rig.run(0, 383, line), 7) << line;
}

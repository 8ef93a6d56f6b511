#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VicFixture.h"
#include "board/PLA.h"
#include "frontend/IO.h"
#include "video/VicBankSource.h"

namespace {

// A PAL chip drawing into a headless IO; the screen is at $0400, characters in the character ROM.
struct RenderRig : VicPixelRig {
    RenderRig() {
        vic.writeRegister(0xD020, 2);
        vic.writeRegister(0xD021, 6);
    }

    // The colours of pixels [from, to] as one run, or -1 when they differ.
    int run(int from, int to, int line) const {
        int first = pixel(from, line);
        for (int x = from; x <= to; ++x)
            if (pixel(x, line) != first) return -1;
        return first;
    }
    void setChar(int code, uint8_t pattern) {
        for (int i = 0; i < 8; ++i) memory.charRom[size_t(code * 8 + i)] = pattern;
    }
    void setSprite(int s, int x, int y, uint8_t pointer, uint8_t colour) {
        vic.writeRegister(0xD000 + 2 * unsigned(s), uint8_t(x));
        vic.writeRegister(0xD001 + 2 * unsigned(s), uint8_t(y));
        if (x > 255) vic.writeRegister(0xD010, uint8_t(vic.d010 | (1 << s)));
        vic.writeRegister(0xD027 + unsigned(s), colour);
        memory.ram[0x07F8 + size_t(s)] = pointer;
    }
    void fillSpriteBlock(uint8_t pointer, uint8_t b0, uint8_t b1, uint8_t b2) {
        for (int k = 0; k < 21; ++k) {
            memory.ram[size_t(pointer) * 64 + size_t(3 * k)] = b0;
            memory.ram[size_t(pointer) * 64 + size_t(3 * k + 1)] = b1;
            memory.ram[size_t(pointer) * 64 + size_t(3 * k + 2)] = b2;
        }
    }
};

constexpr int kLine = 100; // row 6 of the text screen (lines 99-106), rc 1

} // namespace

TEST(VicRender, BackgroundWriteTakesEffectAtItsPixel) {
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

TEST(VicRender, XScrollAndColumnModeEdges) {
    RenderRig rig;
    rig.setChar(1, 0xFF);
    rig.memory.ram[0x0400 + 6 * 40] = 1;       // column 0 of row 6
    rig.memory.ram[0x0400 + 6 * 40 + 39] = 1;  // column 39
    rig.memory.colorRam[6 * 40] = 7;
    rig.memory.colorRam[6 * 40 + 39] = 7;
    rig.runTo(kLine - 2, 0);
    rig.vic.writeRegister(0xD016, 0x0F); // 40 columns, XSCROLL 7
    rig.draw(kLine);
    EXPECT_EQ(rig.run(31, 37, kLine), 6);
    EXPECT_EQ(rig.run(38, 45, kLine), 7);
    EXPECT_EQ(rig.run(342, 349, kLine), 6);
    EXPECT_EQ(rig.pixel(350, kLine), 7); // column 39 runs on under the border from 351
    EXPECT_EQ(rig.run(351, 383, kLine), 2);

    rig.vic.writeRegister(0xD016, 0x00); // 38 columns, XSCROLL 0
    rig.draw(kLine + 2);
    EXPECT_EQ(rig.run(0, 37, kLine + 2), 2);
    EXPECT_EQ(rig.pixel(38, kLine + 2), 7);
    // The 38-column border closes at X 335 (frame x 342): the last pixel of column 38 and all of
    // column 39 lie under it.
    EXPECT_EQ(rig.pixel(341, kLine + 2), 6);
    EXPECT_EQ(rig.run(342, 383, kLine + 2), 2);
}

TEST(VicRender, GraphicsModes) {
    struct Case {
        const char* name;
        uint8_t d011, d016;
        uint8_t code, colour, pattern;
        std::vector<int> expected; // the eight pixels of column 0
    };
    // $D021 6, $D022 3, $D023 4, $D024 9.
    const std::vector<Case> cases = {
        {"hires text", 0x1B, 0x08, 1, 7, 0xA5, {7, 6, 7, 6, 6, 7, 6, 7}},
        {"multicolour text", 0x1B, 0x18, 1, 0x0D, 0x1B, {6, 6, 3, 3, 4, 4, 5, 5}},
        {"multicolour text, hires cell", 0x1B, 0x18, 1, 0x05, 0xF0, {5, 5, 5, 5, 6, 6, 6, 6}},
        {"extended background", 0x5B, 0x08, 0xC1, 7, 0x0F, {9, 9, 9, 9, 7, 7, 7, 7}},
        {"bitmap", 0x3B, 0x08, 0x5A, 7, 0xF0, {5, 5, 5, 5, 10, 10, 10, 10}},
        {"multicolour bitmap", 0x3B, 0x18, 0x5A, 7, 0x1B, {6, 6, 5, 5, 10, 10, 7, 7}},
        {"invalid: ECM and BMM", 0x7B, 0x08, 1, 7, 0xFF, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"invalid: ECM and MCM", 0x5B, 0x18, 1, 0x0D, 0x1B, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        rig.vic.writeRegister(0xD022, 3);
        rig.vic.writeRegister(0xD023, 4);
        rig.vic.writeRegister(0xD024, 9);
        rig.setChar(tc.code & 0x3F, tc.pattern);
        rig.setChar(tc.code, tc.pattern);
        // Bitmap at $0000 (D018 bit 3 clear): row 6, column 0, rc 1.
        rig.memory.ram[6 * 320 + 1] = tc.pattern;
        rig.memory.ram[0x0400 + 6 * 40] = tc.code;
        rig.memory.colorRam[6 * 40] = tc.colour;
        rig.vic.writeRegister(0xD011, tc.d011);
        rig.vic.writeRegister(0xD016, tc.d016);
        rig.draw(kLine);
        std::vector<int> got;
        for (int x = 31; x < 39; ++x) got.push_back(rig.pixel(x, kLine));
        EXPECT_EQ(got, tc.expected) << tc.name;
    }
}

// RSEL 0 shows 24 rows inside its border, but the 25th row is fetched and drawn where it is open.
TEST(VicRender, RowSelectMovesOnlyTheBorder) {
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

// A compare sees a CSEL write made in the cycle that holds its X value (border-bm-ysh, border-250):
// cleared in cycle 55 (1-based; the write's phi2 is in our cycle 54) it meets the 38-column compare
// at X $14F (frame x 342); cleared in cycle 56 it dodges both right compares, and a cycle later the
// 40-column compare at X $158 (frame x 351) has closed the border.
TEST(VicRender, BorderClosingFollowsColumnSelectWrites) {
    const struct {
        int cycle;        // the chip stands before it when the processor writes
        int closedFrom;   // frame x from which the line shows border (384: open to the frame's end)
    } cases[] = {{55, 342}, {56, 384}, {57, 351}};
    for (const auto& tc : cases) {
        RenderRig rig;
        rig.runTo(kLine, tc.cycle);
        rig.vic.writeRegister(0xD016, 0x00);
        rig.runTo(kLine + 1, 5);
        rig.vic.writeRegister(0xD016, 0x08);
        rig.draw(kLine + 1);
        EXPECT_EQ(rig.run(31, tc.closedFrom - 1, kLine), 6) << tc.cycle;
        if (tc.closedFrom < 384) {
            EXPECT_EQ(rig.run(tc.closedFrom, 383, kLine), 2) << tc.cycle;
        }
        // The flip-flop the line left holds through the next line's left border.
        EXPECT_EQ(rig.run(0, 30, kLine + 1), tc.closedFrom < 384 ? 2 : 6) << tc.cycle;
        EXPECT_EQ(rig.run(351, 383, kLine + 1), 2) << tc.cycle;
    }
}

TEST(VicRender, SpritesOverlapPriorityAndCollisions) {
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
    EXPECT_EQ(rig.vic.d01e, 0x21);
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x04);
    rig.draw(kLine + 2); // bits still latched: no new interrupt
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x21);
    rig.draw(kLine + 3);
    EXPECT_TRUE(rig.irq.active);
}

TEST(VicRender, SpriteBehindForegroundAndBackgroundCollision) {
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
    EXPECT_EQ(rig.vic.d01f, 0x03);
}

// An invalid mode shows black, but its foreground (fetched as the mode BMM and MCM name, with
// address lines 9 and 10 held low) still hides sprites behind it and collides with them.
TEST(VicRender, InvalidModesShowBlackAndStillCollide) {
    const struct {
        const char* name;
        uint8_t d011, d016;
    } cases[] = {{"ECM and MCM", 0x5B, 0x18}, {"ECM and BMM", 0x7B, 0x08}, {"ECM, BMM and MCM", 0x7B, 0x18}};
    for (const auto& tc : cases) {
        RenderRig rig;
        rig.setChar(1, 0xF0);
        rig.memory.ram[0x0400 + 12 * 40 + 10] = 0x41; // row 12: lines 147-154; ECM reads it as char 1
        rig.memory.colorRam[12 * 40 + 10] = 7;        // bit 3 clear: a hires cell in multicolour text
        rig.memory.ram[((12 * 40 + 10) * 8 + 3) & 0x39FF] = 0xF0; // the bitmap byte of line 150 (rc 3)
        rig.fillSpriteBlock(0x80, 0xFF, 0xFF, 0xFF);
        rig.setSprite(0, 100, 149, 0x80, 1); // column 10 begins at x 111
        rig.vic.writeRegister(0xD015, 0x01);
        rig.vic.writeRegister(0xD01B, 0x01); // behind the graphics
        rig.vic.writeRegister(0xD011, tc.d011);
        rig.vic.writeRegister(0xD016, tc.d016);
        rig.draw(150);
        // $F0 is foreground over x 111-114 in each (multicolour: pairs 11 11, then 00 00).
        EXPECT_EQ(rig.run(111, 114, 150), 0) << tc.name;
        EXPECT_EQ(rig.run(115, 118, 150), 1) << tc.name;
        EXPECT_EQ(rig.run(125, 130, 150), 1) << tc.name;
        EXPECT_EQ(rig.vic.d01f, 0x01) << tc.name;
        rig.draw(146);
        EXPECT_EQ(rig.run(31, 350, 146), 0) << tc.name; // no sprite there: black all along
    }
}

TEST(VicRender, MulticolourExpandedSpriteAndOffscreenX) {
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
    EXPECT_EQ(rig.vic.sprites[2].width, 48);
    EXPECT_FALSE(rig.vic.sprites[3].rowPrepared && rig.vic.sprites[3].xStart < 384);
    EXPECT_EQ(rig.vic.d01e, 0);
}

// Sprite 0's fetch window (X $163-$16E on the 6569) stops its register: the output holds the pixel
// it stood on up to X $169 and shows nothing after. A multicolour pair brought up by the shift at X
// $162, one pixel before the window, is never settled into the output: its first bit shows as a hires
// pixel in the sprite's colour (spritefetchbug, X $136 expanded: "no longer multicolor"). A pair
// settled before the window is held in its own colour. Line 120 has its side border open; the
// colours of frame x 353-373 (X $15A-$16E): 6 background, 1 sprite, 3 $D025, 4 $D026.
TEST(VicRender, FetchWindowHoldsTheLastPixelAndLeavesAFreshPairHires) {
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

TEST(VicRender, BorderHidesSpritesAndAllRowsAreDrawn) {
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

TEST(VicRender, NtscBottomRowsTakeTheBorderColourAtFrameEnd) {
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
TEST(VicRender, DisplayEnableActsOnlyAtLine48AndTheTopCompare) {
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
TEST(VicRender, OpenBordersByTheTextbookTricks) {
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
TEST(VicRender, SideBorderKeptOpenOpensTheVerticalBorderToo) {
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
TEST(VicRender, OpenBorderShowsTheLastCellsBackground) {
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

// $D018 written mid-line acts from the first cell that starts at or after the write; MCM reaches the
// decoder at a pixel, mid-cell: a write made in cycle 44 (standing before 45) from x 8 * 45 - 101. The
// rest of that cell shows its pairs without their low bit (11 -> 10: background 2).
TEST(VicRender, MidLineCharsetAndMulticolourSwitch) {
    RenderRig rig;
    rig.setChar(1, 0xFF);               // charset at $1000 (ROM)
    for (int i = 0; i < 8; ++i) rig.memory.ram[0x2000 + 8 + i] = 0x0F; // charset at $2000 (RAM)
    for (int n = 0; n < 40; ++n) {
        rig.memory.ram[0x0400 + 6 * 40 + size_t(n)] = 1;
        rig.memory.colorRam[6 * 40 + size_t(n)] = 0x0F; // colour 15, multicolour capable
    }
    rig.vic.writeRegister(0xD022, 3);
    rig.vic.writeRegister(0xD023, 4);
    rig.runTo(kLine, 35); // x 187: column 19 starts at 183, column 20 at 191
    rig.vic.writeRegister(0xD018, 0x18);
    rig.draw(kLine);
    EXPECT_EQ(rig.run(183, 190, kLine), 15);       // column 19: old charset
    EXPECT_EQ(rig.run(191, 194, kLine), 6);        // column 20: new charset, left half clear
    EXPECT_EQ(rig.run(195, 198, kLine), 15);

    rig.vic.writeRegister(0xD018, 0x14);
    rig.runTo(kLine + 1, 45); // MCM from x 259: column 28 covers 255-262
    rig.vic.writeRegister(0xD016, 0x18);
    rig.draw(kLine + 1);
    EXPECT_EQ(rig.run(247, 258, kLine + 1), 15); // hires up to the pixel
    EXPECT_EQ(rig.run(259, 262, kLine + 1), 4);  // pairs 10: background 2
    EXPECT_EQ(rig.run(263, 278, kLine + 1), 7);  // pairs 11: colour & 7
}

// Row 6 (rc 1 on the line drawn): c-data `code` in colour `colour` and bitmap byte `pattern` in the
// bitmap at `bitmap`.
static void fillRow6(RenderRig& rig, uint8_t code, uint8_t colour, uint8_t pattern, size_t bitmap = 0) {
    for (int n = 0; n < 40; ++n) {
        rig.memory.ram[0x0400 + 6 * 40 + size_t(n)] = code;
        rig.memory.colorRam[6 * 40 + size_t(n)] = colour;
        rig.memory.ram[bitmap + size_t((6 * 40 + n) * 8 + 1)] = pattern;
    }
}

// Each (x, colour) of `runs` holds from its x to the pixel before the next one's, on the line drawn.
static void expectColourRuns(RenderRig& rig, const std::vector<std::pair<int, int>>& runs, const char* name) {
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        EXPECT_EQ(rig.run(runs[i].first, runs[i + 1].first - 1, kLine), runs[i].second)
            << name << " from x " << runs[i].first;
}

// $D011 and $D016 as `d011` and `d016` from the line before, then `value` written to `reg` in cycle
// `cycle` of the line drawn.
static void splitLine(RenderRig& rig, uint8_t d011, uint8_t d016, unsigned reg, uint8_t value, int cycle) {
    rig.runTo(kLine - 1, 20);
    rig.vic.writeRegister(0xD011, d011);
    rig.vic.writeRegister(0xD016, d016);
    rig.runTo(kLine, cycle);
    rig.vic.writeRegister(reg, value);
    rig.draw(kLine);
}

// The mode bits reach the pixel decoder a few pixels into the graphics of the cycle after the write
// (made in cycle c - 1, the chip standing before c): MCM from x 8c - 101 either way, an ECM or BMM
// bit the write sets from 8c - 101 too, one it clears two pixels later; an invalid mode's black so
// starts with the bit that completes it and ends two pixels late when ECM or BMM ends it. The g-access
// of a cell reads with BMM and ECM as they stand in its own cycle (phi1 of cycle 15 + n), before the
// write's phi2. From the splits of videomode-v, -w, -x, -y, -z and videomode2.
TEST(VicRender, MidLineModeSplitsAtTheirPixels) {
    struct Case {
        const char* name;
        uint8_t d011, d016;         // at the line's start
        bool d011Write;             // the write goes to $D011 (else $D016)
        uint8_t value;
        int cycle;                  // the chip stands before it
        std::vector<std::pair<int, int>> runs; // from x on (to the next entry), the colour shown
    };
    // Row 6 (rc 1): char $1A with pattern $F0 in colour 7 (hires: 7 on the left half, 6 on the right);
    // as a bitmap $0F with c-data $1A (hires: 10 on the left half, 1 on the right; multicolour: 6, 7).
    const std::vector<Case> cases = {
        {"ECM set over multicolour text: black from 8c - 101", 0x1B, 0x18, true, 0x5B, 32, {{151, 7}, {155, 0}, {159, 0}}},
        // With ECM the g-access holds address lines 9 and 10 low: cell 15 reads $01F9 (0), cell 16 $0801.
        {"ECM cleared over multicolour bitmap: black to 8c - 99", 0x7B, 0x18, true, 0x3B, 32, {{151, 0}, {157, 6}, {163, 7}, {167, 6}, {171, 7}, {175, 0}}},
        {"MCM cleared over ECM text: black to 8c - 101", 0x5B, 0x18, false, 0x08, 32, {{151, 0}, {155, 6}, {159, 7}}},
        {"BMM cleared: the cell fetched in the write's cycle is a bitmap cell shown as text", 0x3B, 0x08, true, 0x1B, 32,
         {{151, 10}, {155, 1}, {157, 7}, {159, 6}, {163, 7}, {167, 6}, {175, 0}}},
        // Cell 15 was fetched as text ($F0): from x 155 its clear bits take the c-data's low nibble.
        {"BMM set: from 8c - 101, two pixels before a clear", 0x1B, 0x08, true, 0x3B, 32, {{151, 7}, {155, 10}, {159, 1}}},
        // Cells 15 and 16 fetched with ECM ($01F9: 0, $0801: $0F); black ends one pixel before the
        // x 157 at which either bit ends it alone (vicii_reg_timing's E+B row).
        {"ECM and BMM cleared together: text from 8c - 100", 0x7B, 0x08, true, 0x1B, 32, {{151, 0}, {156, 6}, {163, 7}, {167, 6}}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        rig.setChar(0x1A, 0xF0);
        fillRow6(rig, 0x1A, 7, 0x0F);
        splitLine(rig, tc.d011, tc.d016, tc.d011Write ? 0xD011 : 0xD016, tc.value, tc.cycle);
        expectColourRuns(rig, tc.runs, tc.name);
    }
}

// The pixels the sequencer shows outside the cells it loads (the XSCROLL gap before the first cell)
// are decoded in the mode the bits have there, with the c-data the last line left: ECM ended before
// the line's first pixel leaves background 0, ECM set at 8c - 101 within the gap turns the rest of it
// to the background that c-data picks (modesplit's left edge). XSCROLL 7: cell 0 from x 38.
TEST(VicRender, EmptyPixelsTakeTheModeAtTheirPixel) {
    struct Case {
        const char* name;
        uint8_t d011; // at the line's start
        uint8_t value;
        int cycle;
        std::vector<std::pair<int, int>> runs;
    };
    const std::vector<Case> cases = {
        {"ECM cleared before the first pixel", 0x5B, 0x1B, 8, {{31, 6}, {38, 0}}},
        {"ECM set at x 35", 0x1B, 0x5B, 17, {{31, 6}, {35, 5}, {38, 0}}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        rig.vic.writeRegister(0xD022, 5);
        fillRow6(rig, 0x5A, 7, 0x00); // c-data $5A: ECM background 1
        splitLine(rig, tc.d011, 0x0F, 0xD011, tc.value, tc.cycle);
        expectColourRuns(rig, tc.runs, tc.name);
    }
}

// The g-access in the cycle right after a BMM clear: the clear reaches the address lines after the
// row address went out, and in the RAM after the column strobe too. From the character ROM (its low
// byte latched by the board at the row strobe) it reads the bitmap address's low byte with the
// character address's high bits (videomode2, videomode-x, -v, -y); from the RAM, the bitmap address
// whole (vicii_reg_timing's BMM row). Row 6, rc 1, cell 17 (x 167-174): character $1A, line 1 of
// character 1 holding $3C, the bitmap byte $0F; the cell before reads the bitmap, the cell after
// the character ($F0), all shown as text.
TEST(VicRender, BitmapClearFetchTakesTheColumnByMemory) {
    struct Case {
        const char* name;
        uint8_t d018;
        uint16_t bitmap, characters; // bases; characters 0: the ROM at $1000
        std::vector<std::pair<int, int>> runs;
    };
    const std::vector<Case> cases = {
        {"character ROM: $1009, the bitmap low byte under the character high bits", 0x14, 0x0000, 0,
         {{159, 6}, {163, 7}, {167, 6}, {169, 7}, {173, 6}, {175, 7}, {179, 6}, {183, 0}}},
        {"RAM: $2809, the bitmap address (not $3009)", 0x1C, 0x2000, 0x3000,
         {{159, 6}, {163, 7}, {167, 6}, {171, 7}, {175, 7}, {179, 6}, {183, 0}}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        if (tc.characters) {
            for (int i = 0; i < 8; ++i) {
                rig.memory.ram[tc.characters + 0x1A * 8 + size_t(i)] = 0xF0;
                rig.memory.ram[tc.characters + 0x01 * 8 + size_t(i)] = 0x3C;
            }
        } else {
            rig.setChar(0x1A, 0xF0);
            rig.setChar(0x01, 0x3C);
        }
        fillRow6(rig, 0x1A, 7, 0x0F, tc.bitmap);
        rig.vic.writeRegister(0xD018, tc.d018);
        splitLine(rig, 0x3B, 0x08, 0xD011, 0x1B, 32);
        expectColourRuns(rig, tc.runs, tc.name);
    }
}

// The decoder shows a pixel pair the sequencer latches from its shift register: in hires on every
// pixel, in multicolour on the cell's even pixels only. MCM reaches the decoder at 8c - 101 (a write
// in cycle 31 at x 155, offset 4 of cell 15), the pair latch three pixels later and the pair's low
// bit four: switched on, the rest of the cell shows (bit, 0) pairs, its last two pixels the pair of
// offset 6; switched off, offset 5 repeats the bit of offset 4 before the hires bits go on. From the
// multicolour splits of videomode-v, -w, -x, -y and -z, bitmap $55 / $66 with c-data $23, colour $E.
TEST(VicRender, MulticolourSwitchMidCellPixelPairs) {
    struct Case {
        const char* name;
        uint8_t pattern, d016, value;
        std::vector<int> colours; // x 151 (cell 15) to 166
    };
    const std::vector<Case> cases = {
        {"set over $55: 00 10 00 00, then pairs 01", 0x55, 0x08, 0x18,
         {3, 2, 3, 2, 6, 3, 6, 6, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"set over $66: 00 10 10 10, then pairs 01 10", 0x66, 0x08, 0x18,
         {3, 2, 2, 3, 6, 3, 3, 3, 2, 2, 3, 3, 2, 2, 3, 3}},
        {"cleared over $55: offset 5 repeats offset 4", 0x55, 0x18, 0x08,
         {2, 2, 2, 2, 3, 3, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2}},
        {"cleared over $66: offset 5 repeats offset 4", 0x66, 0x18, 0x08,
         {2, 2, 3, 3, 3, 3, 2, 3, 3, 2, 2, 3, 3, 2, 2, 3}},
        // XSCROLL 3: cell 15 at 154-161. The latch's flip-flop, held clear in hires, holds on the pixel
        // the latch takes MCM (158: the pair of 157) and takes at 159 and 161, a pixel off the cell's
        // own pairs, which cell 16 (from 162) has again (modesplit's odd XSCROLL rows).
        {"set with XSCROLL 3 over $55: the pairs follow the latch's switch", 0x55, 0x0B, 0x1B,
         {2, 3, 2, 3, 3, 6, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        fillRow6(rig, 0x23, 0x0E, tc.pattern);
        splitLine(rig, 0x3B, tc.d016, 0xD016, tc.value, 32);
        for (size_t i = 0; i < tc.colours.size(); ++i)
            EXPECT_EQ(rig.pixel(151 + int(i), kLine), tc.colours[i]) << tc.name << " at x " << 151 + i;
    }
}

// The pair latch takes a pair when its flip-flop is clear: a load clears it and each pixel toggles it.
// An XSCROLL write that changes the scroll's low bit reaches the flip-flop with MCM at the latch (8c - 98)
// and toggles it once more, so the pixel there holds the pair before it and the next takes a new one; a
// load on that pixel clears the flip-flop and its pair passes both bits at once. From vicii_reg_timing's
// open-border rows, where a read-modify-write of $D016 sets MCM and moves XSCROLL together (INC: 7 -> 0,
// ROL/ASL: 1 -> 2, 3 -> 6; 2 -> 4 keeps the phase). Multicolour bitmap, c-data $23, colour $E, write in
// cycle 32: MCM at the decoder from x 155, at the latch from 158.
TEST(VicRender, ScrollParityChangeShiftsThePairLatchPhase) {
    struct Case {
        const char* name;
        uint8_t pattern, d016, value;
        int from;                 // first x checked
        std::vector<int> colours; // from `from` on
    };
    const std::vector<Case> cases = {
        // Cell 15 at 152-159; 158 holds (1, 0) of 157, 159 takes (bit 7, 0).
        {"1 -> 2 over $66", 0x66, 0x09, 0x1A, 152, {3, 2, 2, 6, 6, 3, 3, 6}},
        {"1 -> 2 over $55", 0x55, 0x09, 0x1A, 152, {3, 2, 3, 3, 6, 3, 3, 3}},
        // Cell 15 at 153-160: the phase is kept, 159 takes the pair of offsets 6 and 7.
        {"2 -> 4 over $66", 0x66, 0x0A, 0x1C, 153, {3, 2, 3, 6, 6, 6, 3, 3}},
        // Cell 15 loads at 158, where MCM reaches the latch: its first pair (0, 1) passes whole. Cell 16
        // loads with the new scroll at 159, a fresh pair phase.
        {"7 -> 0 over $66", 0x66, 0x0F, 0x10, 157, {6, 2, 2, 2, 3, 3, 2, 2}},
    };
    for (const Case& tc : cases) {
        RenderRig rig;
        fillRow6(rig, 0x23, 0x0E, tc.pattern);
        splitLine(rig, 0x3B, tc.d016, 0xD016, tc.value, 32);
        for (size_t i = 0; i < tc.colours.size(); ++i)
            EXPECT_EQ(rig.pixel(tc.from + int(i), kLine), tc.colours[i]) << tc.name << " at x " << tc.from + int(i);
    }
}

// XSCROLL written mid-line delays the cells from the first that starts at or after frame x 8c - 101
// (the write made in cycle c - 1), as MCM reaches the pixels: the sheared letters of vicii_reg_timing.
// The pixels it skips show the background.
TEST(VicRender, MidLineXScrollMovesTheLaterCells) {
    RenderRig rig;
    rig.setChar(1, 0xFF);
    for (int n = 0; n < 40; ++n) {
        rig.memory.ram[0x0400 + 6 * 40 + size_t(n)] = 1;
        rig.memory.colorRam[6 * 40 + size_t(n)] = 7;
    }
    rig.runTo(kLine, 35); // x 179: column 19 (x 183) is the first reached
    rig.vic.writeRegister(0xD016, 0x0C);
    rig.draw(kLine);
    EXPECT_EQ(rig.run(175, 182, kLine), 7);
    EXPECT_EQ(rig.run(183, 186, kLine), 6);
    EXPECT_EQ(rig.run(187, 202, kLine), 7);

    // In hires bitmap the skipped pixels take the low nibble of the cell before (border-250, line 249).
    rig.vic.writeRegister(0xD011, 0x3B);
    rig.vic.writeRegister(0xD016, 0x08);
    rig.vic.writeRegister(0xD018, 0x18); // the bitmap at $2000, all zero
    for (int n = 0; n < 40; ++n) rig.memory.ram[0x0400 + 14 * 40 + size_t(n)] = uint8_t(0x10 | (n & 7));
    rig.runTo(kLine + 8 * 8 + 1, 35); // row 14
    rig.vic.writeRegister(0xD016, 0x0C);
    rig.draw(kLine + 8 * 8 + 1);
    EXPECT_EQ(rig.run(175, 182, kLine + 65), 18 & 7); // column 18: c-data $12
    EXPECT_EQ(rig.run(183, 186, kLine + 65), 18 & 7); // the gap: still column 18's
    EXPECT_EQ(rig.run(187, 194, kLine + 65), 19 & 7);
}

// Lines without mid-line writes are drawn in one pass (the usual text line cell by cell from one
// character set, the backgrounds put in with the cells). The same frame drawn with writes that change
// nothing on screen ($D016 bit 5 set and cleared, $D021 rewritten) goes through the general per-pixel
// path; pixels and every plane of the pixel snapshots must agree.
TEST(VicRender, OnePassLinesMatchTheGeneralPath) {
    struct Case {
        const char* name;
        uint8_t d011, d016, d018;
    };
    const std::vector<Case> cases = {
        {"hires text, ROM characters", 0x1B, 0x08, 0x14},
        {"hires text, RAM characters, XSCROLL 3", 0x1B, 0x0B, 0x18},
        {"hires text, 38 columns, 24 rows", 0x13, 0x05, 0x14},
        {"multicolour text", 0x1B, 0x18, 0x14},
        {"extended background", 0x5B, 0x08, 0x14},
        {"bitmap", 0x3B, 0x08, 0x18},
        {"multicolour bitmap", 0x3B, 0x1A, 0x18},
        {"invalid: ECM and BMM", 0x7B, 0x08, 0x18},
    };
    auto drawFrames = [](RenderRig& rig, const Case& tc, bool general) {
        rig.vic.writeRegister(0xD022, 3);
        rig.vic.writeRegister(0xD023, 4);
        rig.vic.writeRegister(0xD024, 9);
        for (size_t i = 0; i < 1000; ++i) {
            rig.memory.ram[0x0400 + i] = uint8_t(i * 7);
            rig.memory.colorRam[i] = uint8_t(i * 3);
        }
        for (size_t i = 0; i < 0x2000; ++i) rig.memory.ram[0x2000 + i] = uint8_t(i * 37 + (i >> 8));
        for (size_t i = 0; i < 0x1000; ++i) rig.memory.charRom[i] = uint8_t(i * 13 + (i >> 7));
        rig.vic.writeRegister(0xD011, tc.d011);
        rig.vic.writeRegister(0xD016, tc.d016);
        rig.vic.writeRegister(0xD018, tc.d018);
        rig.runTo(0, 0);
        for (int frame = 0; frame < 2; ++frame) {
            for (int line = 0; line < rig.lines(); ++line) {
                for (int c = 0; c < rig.cyclesPerLine(); ++c) {
                    if (general && c == 30) rig.vic.writeRegister(0xD016, uint8_t(tc.d016 | 0x20));
                    if (general && c == 31) rig.vic.writeRegister(0xD021, 6);
                    if (general && c == 40) rig.vic.writeRegister(0xD016, tc.d016);
                    rig.vic.tick(1);
                }
            }
        }
    };
    for (const Case& tc : cases) {
        RenderRig onePass, general;
        drawFrames(onePass, tc, false);
        drawFrames(general, tc, true);
        EXPECT_TRUE(onePass.io.backPixels() == general.io.backPixels()) << tc.name;
        for (int line = 0; line < onePass.lines(); ++line) {
            const VicPixelSnapshot& a = onePass.vic.pixelSnapshots[size_t(line)];
            const VicPixelSnapshot& b = general.vic.pixelSnapshots[size_t(line)];
            ASSERT_TRUE(a.valid && b.valid) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsColor, b.graphicsColor) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsSource, b.graphicsSource) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsForeground, b.graphicsForeground) << tc.name << " line " << line;
            EXPECT_EQ(a.borderMask, b.borderMask) << tc.name << " line " << line;
            EXPECT_EQ(a.finalColor, b.finalColor) << tc.name << " line " << line;
        }
    }
}

// Who writes RAM mid-line: the REU's DMA, the processor through the bus call (a cartridge in the port,
// or a watched page), or the processor on a fast page, as its bus cycle does it.
enum class RamWriter { Dma, ProcessorCall, ProcessorFastPage };

void writeRamAs(RamWriter writer, Memory& memory, uint16_t address, uint8_t value) {
    switch (writer) {
    case RamWriter::Dma: memory.dmaWrite(address, value); break;
    case RamWriter::ProcessorCall: memory.write(address, value); break;
    case RamWriter::ProcessorFastPage:
        if (uint8_t* page = memory.fastWritePage(address))
            page[address & 0xFF] = value;
        else
            memory.write(address, value);
        break;
    }
}

const char* writerName(RamWriter writer) {
    if (writer == RamWriter::Dma) return "DMA";
    return writer == RamWriter::ProcessorCall ? "processor, call" : "processor, fast page";
}

// The processor and a DMA controller write in phi2, after the chip's g-access of that cycle: a
// character byte rewritten mid-line is drawn, and collides, as each cell fetched it, not as it stands
// when the line is drawn; the next line that fetches it draws the new byte. The sprite's first line
// (150, RC 3) covers column 10 alone, whose g-access is in cycle 25; line 158 (row 13, RC 3) fetches
// the same byte again.
TEST(VicRender, RamWriteMidLineReachesOnlyTheCellsFetchedAfterIt) {
    struct Case {
        const char* name;
        uint8_t before, written;
        int writeBefore; // the write goes out with the chip standing before this cycle of line 150
        bool column10Set, collision;
    };
    const Case cases[] = {
        {"set before column 10's fetch", 0x00, 0xFF, 25, true, true},
        {"set after column 10's fetch", 0x00, 0xFF, 26, false, false},
        {"cleared before column 10's fetch", 0xFF, 0x00, 25, false, false},
        {"cleared after column 10's fetch", 0xFF, 0x00, 26, true, true},
        {"set before the first fetch", 0x00, 0xFF, 15, true, true},
        {"cleared after the display decision", 0xFF, 0x00, 60, true, true},
    };
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorCall, RamWriter::ProcessorFastPage}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(writerName(writer)) + ": " + tc.name);
            RenderRig rig;
            PLA pla;
            rig.memory.pla = &pla;
            rig.vic.writeRegister(0xD018, 0x18); // characters from RAM at $2000
            for (int column = 0; column < 40; ++column) {
                for (int row : {12, 13}) { // lines 147-154 and 155-162
                    rig.memory.ram[0x0400 + size_t(row * 40 + column)] = 1;
                    rig.memory.colorRam[size_t(row * 40 + column)] = 7;
                }
            }
            constexpr uint16_t kRow3 = 0x2000 + 8 + 3;
            rig.memory.ram[kRow3] = tc.before;
            rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
            rig.memory.ram[0x30 * 64] = 0xFF;
            rig.setSprite(0, 104, 149, 0x30, 1); // x 111-118
            rig.vic.writeRegister(0xD015, 0x01);
            rig.vic.writeRegister(0xD01B, 0x01); // behind the graphics: column 10 shows through
            (void)rig.memory.read(0x8000);       // the fast pages are derived on an access
            ASSERT_NE(rig.memory.fastWritePage(0x8000), nullptr);
            rig.runTo(150, tc.writeBefore);
            writeRamAs(writer, rig.memory, kRow3, tc.written);
            if (tc.writeBefore < 27) {
                // The collision's pixel is shown in cycle 27: the register has it from then, mid-line.
                rig.runTo(150, 28);
                EXPECT_EQ(rig.vic.d01f, tc.collision ? 0x01 : 0x00);
            }
            rig.draw(150);
            EXPECT_EQ(rig.run(111, 118, 150), tc.column10Set ? 7 : 1);
            EXPECT_EQ(rig.run(103, 110, 150), tc.writeBefore <= 24 ? (tc.written ? 7 : 6) : (tc.before ? 7 : 6));
            EXPECT_EQ(rig.run(119, 126, 150), tc.writeBefore <= 26 ? (tc.written ? 7 : 6) : (tc.before ? 7 : 6));
            EXPECT_EQ(rig.vic.d01f, tc.collision ? 0x01 : 0x00);
            rig.draw(158);
            EXPECT_EQ(rig.run(31, 350, 158), tc.written ? 7 : 6);
        }
    }
}

// A cell keeps the byte of the character set the line draws it from: a $D018 write after the
// display decision changes no cell of the line, whatever is written into RAM after it.
TEST(VicRender, KeptCellsComeFromTheCharacterSetTheLineShows) {
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorFastPage}) {
        SCOPED_TRACE(writerName(writer));
        RenderRig rig;
        PLA pla;
        rig.memory.pla = &pla;
        rig.setChar(1, 0x00); // the character ROM's 1 is blank
        rig.vic.writeRegister(0xD018, 0x18);
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0x2000 + 8 + 3] = 0xFF;
        (void)rig.memory.read(0x8000);
        rig.runTo(150, 60);
        rig.vic.writeRegister(0xD018, 0x14); // the ROM from the next line on
        rig.runTo(150, 61);
        writeRamAs(writer, rig.memory, 0x2000 + 8 + 3, 0x00);
        writeRamAs(writer, rig.memory, 0x2000 + 8 + 3, 0xFF);
        rig.draw(150);
        EXPECT_EQ(rig.run(31, 350, 150), 7);
    }
}

// A state saved between a write and the line's end brings the bytes the line's cells fetched before
// the write: the loaded chip draws the line as the one that ran on.
TEST(VicRender, StateSavedMidLineKeepsTheFetchedBytes) {
    auto setUp = [](RenderRig& rig, PLA& pla) {
        rig.memory.pla = &pla;
        rig.vic.writeRegister(0xD018, 0x18);
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0x2000 + 8 + 3] = 0xFF;
    };
    RenderRig ran, loaded;
    PLA ranPla, loadedPla;
    setUp(ran, ranPla);
    setUp(loaded, loadedPla);
    ran.runTo(150, 30); // cells 0-14 fetched
    ran.memory.write(0x2000 + 8 + 3, 0x00);
    loaded.runTo(150, 20);
    ASSERT_TRUE(loadBytes(loaded.vic, saveBytes(ran.vic)));
    loaded.memory.ram = ran.memory.ram;
    ran.draw(150);
    loaded.draw(150);
    EXPECT_EQ(ran.run(31, 150, 150), 7);
    EXPECT_EQ(ran.run(151, 350, 150), 6);
    for (int x = 0; x < 384; ++x) EXPECT_EQ(loaded.pixel(x, 150), ran.pixel(x, 150)) << "x " << x;
}

// On a bad line the collisions foreseen in cycle 15 take the matrix byte and colour of a cell whose
// c-access is still to come from memory: a processor write before that access is looked at again, one
// after it (the cell's g-access still to come) changes nothing. Line 147 is row 12's bad line; the
// sprite's first line covers column 10 alone, whose c-access is in cycle 24.
TEST(VicRender, BadLineForesightFollowsMatrixAndColourWrites) {
    struct Case {
        const char* name;
        uint16_t address;
        uint8_t before, written;
        int writeBefore;
        bool collision;
    };
    constexpr uint16_t kCell = 12 * 40 + 10;
    const Case cases[] = {
        {"matrix set before the c-access", uint16_t(0x0400 + kCell), 2, 1, 24, true},
        {"matrix set after the c-access", uint16_t(0x0400 + kCell), 2, 1, 25, false},
        {"matrix cleared before the c-access", uint16_t(0x0400 + kCell), 1, 2, 24, false},
        {"matrix cleared after the c-access", uint16_t(0x0400 + kCell), 1, 2, 25, true},
        {"colour made hires before the c-access", uint16_t(0xD800 + kCell), 0x0F, 0x07, 24, true},
        {"colour made hires after the c-access", uint16_t(0xD800 + kCell), 0x0F, 0x07, 25, false},
        {"colour made multicolour before the c-access", uint16_t(0xD800 + kCell), 0x07, 0x0F, 24, false},
        {"colour made multicolour after the c-access", uint16_t(0xD800 + kCell), 0x07, 0x0F, 25, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        RenderRig rig;
        PLA pla;
        rig.memory.pla = &pla;
        rig.vic.writeRegister(0xD018, 0x18);  // characters from RAM at $2000
        rig.vic.writeRegister(0xD016, 0x18);  // multicolour text
        rig.memory.ram[0x2000 + 8] = 0x55;     // character 1, RC 0: foreground only in hires
        rig.memory.ram[0x2000 + 16] = 0x00;    // character 2 blank
        const bool matrix = tc.address < 0xD800;
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = matrix ? tc.before : 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = matrix ? 7 : tc.before;
        }
        rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
        rig.memory.ram[0x30 * 64] = 0xFF;
        rig.setSprite(0, 104, 146, 0x30, 1); // x 111-118 on line 147
        rig.vic.writeRegister(0xD015, 0x01);
        (void)rig.memory.read(0x8000);
        rig.runTo(147, tc.writeBefore);
        writeRamAs(RamWriter::ProcessorFastPage, rig.memory, tc.address, tc.written);
        rig.draw(147);
        EXPECT_EQ(rig.vic.d01f, tc.collision ? 0x01 : 0x00);
    }
}

// A sprite slot without DMA reads the idle byte ($3FFF) in its second cycle, and the shift register
// takes $FF, that byte, $FF at the slot's end. Sprite 1's DMA starts on line 100, so its slot on line
// 99 (cycles 59-60) runs without; placed between the display event and its own window on line 100
// (X $168), it shows that row: its first byte on frame x 367-374, the idle byte's top bits from 375.
// A write into $3FFF in cycle 60 comes after the slot's read, one in cycle 59 before it.
TEST(VicRender, SpriteSlotWithoutDmaShowsTheIdleByteItRead) {
    struct Case {
        uint8_t before, written;
        int writeBefore;
        bool idleBitsSet;
    };
    const Case cases[] = {
        {0x00, 0xFF, 60, true},
        {0x00, 0xFF, 61, false},
        {0xFF, 0x00, 60, false},
        {0xFF, 0x00, 61, true},
    };
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorFastPage}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(writerName(writer)) + ", write before cycle " + std::to_string(tc.writeBefore) +
                         ", byte " + std::to_string(tc.written));
            RenderRig rig;
            PLA pla;
            rig.memory.pla = &pla;
            rig.memory.ram[0x3FFF] = tc.before;
            rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
            rig.setSprite(1, 0x168, 100, 0x30, 1);
            rig.vic.writeRegister(0xD015, 0x02);
            (void)rig.memory.read(0x8000);
            rig.runTo(99, tc.writeBefore);
            writeRamAs(writer, rig.memory, 0x3FFF, tc.written);
            rig.draw(100);
            const VicPixelSnapshot& shown = rig.vic.pixelSnapshots[100];
            for (int x = 367; x <= 374; ++x) EXPECT_EQ(shown.spriteMask[size_t(x)], 0x02) << "x " << x;
            for (int x = 375; x <= 377; ++x)
                EXPECT_EQ(shown.spriteMask[size_t(x)], tc.idleBitsSet ? 0x02 : 0x00) << "x " << x;
        }
    }
}

namespace {

struct FixedBank : VicBankSource {
    explicit FixedBank(uint16_t base) : base(base) {}
    uint16_t vicBankBase() const override { return base; }
    uint16_t base;
};

} // namespace

// In bank 3 the character set at $E000 lies under the KERNAL ROM: the processor's write lands in the
// RAM beneath on its fast page, and column 10 (g-access in cycle 25) still draws what it fetched.
TEST(VicRender, WriteUnderTheKernalIntoBankThreeCharacters) {
    struct Case {
        int writeBefore;
        bool column10Set;
    };
    for (const Case tc : {Case{25, true}, Case{26, false}}) {
        SCOPED_TRACE(tc.writeBefore);
        RenderRig rig;
        PLA pla;
        FixedBank bank(0xC000);
        rig.memory.pla = &pla;
        rig.vic.bankSource = &bank;
        rig.vic.writeRegister(0xD018, 0x18); // matrix $C400, characters $E000
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0xC400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0xE000 + 8 + 3] = 0x00;
        rig.memory.kernalRom[8 + 3] = 0x00;
        (void)rig.memory.read(0x8000);
        ASSERT_EQ(pla.regionAt(0xE00B), PlaRegion::KernalRom);
        ASSERT_NE(rig.memory.fastWritePage(0xE100), nullptr); // writes under the ROM go to RAM directly
        rig.runTo(150, tc.writeBefore);
        writeRamAs(RamWriter::ProcessorFastPage, rig.memory, 0xE000 + 8 + 3, 0xFF);
        rig.draw(150);
        EXPECT_EQ(rig.run(111, 118, 150), tc.column10Set ? 7 : 6);
        EXPECT_EQ(rig.run(119, 126, 150), 7);
        EXPECT_EQ(rig.run(103, 110, 150), 6);
    }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VicRenderRig.h"
#include "board/PLA.h"
#include "frontend/IO.h"
#include "video/VicBankSource.h"

TEST(VicGraphics, XScrollAndColumnModeEdges) {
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

TEST(VicGraphics, GraphicsModes) {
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

// An invalid mode shows black, but its foreground (fetched as the mode BMM and MCM name, with
// address lines 9 and 10 held low) still hides sprites behind it and collides with them.
TEST(VicGraphics, InvalidModesShowBlackAndStillCollide) {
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
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), 0x01) << tc.name;
        rig.draw(146);
        EXPECT_EQ(rig.run(31, 350, 146), 0) << tc.name; // no sprite there: black all along
    }
}

// $D018 written mid-line acts from the first cell that starts at or after the write; MCM reaches the
// decoder at a pixel, mid-cell: a write made in cycle 44 (standing before 45) from x 8 * 45 - 101. The
// rest of that cell shows its pairs without their low bit (11 -> 10: background 2).
TEST(VicGraphics, MidLineCharsetAndMulticolourSwitch) {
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
TEST(VicGraphics, MidLineModeSplitsAtTheirPixels) {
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
TEST(VicGraphics, EmptyPixelsTakeTheModeAtTheirPixel) {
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
TEST(VicGraphics, BitmapClearFetchTakesTheColumnByMemory) {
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
TEST(VicGraphics, MulticolourSwitchMidCellPixelPairs) {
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
TEST(VicGraphics, ScrollParityChangeShiftsThePairLatchPhase) {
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
TEST(VicGraphics, MidLineXScrollMovesTheLaterCells) {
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
TEST(VicGraphics, OnePassLinesMatchTheGeneralPath) {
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
            const VicPixelSnapshot& a = onePass.vic.output.pixelSnapshots()[size_t(line)];
            const VicPixelSnapshot& b = general.vic.output.pixelSnapshots()[size_t(line)];
            ASSERT_TRUE(a.valid && b.valid) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsColor, b.graphicsColor) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsSource, b.graphicsSource) << tc.name << " line " << line;
            EXPECT_EQ(a.graphicsForeground, b.graphicsForeground) << tc.name << " line " << line;
            EXPECT_EQ(a.borderMask, b.borderMask) << tc.name << " line " << line;
            EXPECT_EQ(a.finalColor, b.finalColor) << tc.name << " line " << line;
        }
    }
}

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "VicFixture.h"
#include "frontend/IO.h"

// Cycles are counted from 0 here: cycle 0 is the one in which the raster counter steps, so the
// chip's own diagrams number every cycle one higher.

namespace {

LineBus recordLine(VicRig& rig, int line) { return rig.recordLine(line); }

std::set<int> cycles(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> out;
    for (auto [first, last] : ranges)
        for (int c = first; c <= last; ++c) out.insert(c);
    return out;
}

void showSprites(VicRig& rig, uint8_t mask, int y) {
    for (int i = 0; i < 8; ++i) rig.vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(y));
    rig.vic.writeRegister(0xD015, mask);
}

} // namespace

// A bad line with sprite 0: BA stays low from the matrix window into the sprite's, so the processor
// gets no cycle between them.
TEST(VicCycleMap, BadLineAndSpriteZeroLeaveNoGap) {
    VicRig rig(VideoMode::PAL);
    showSprites(rig, 0x01, 100);
    LineBus bus = recordLine(rig, 107); // bad line (YSCROLL 3)
    EXPECT_EQ(bus.baLow, cycles({{11, 58}}));
    EXPECT_EQ(bus.aecLow, cycles({{14, 53}, {57, 58}}));
}

// The Y compare runs in cycles 54 and 55: a Y written in time for the second check still starts the
// DMA (BA then drops a cycle later), one written after it waits for the next frame.
TEST(VicCycleMap, SpriteDmaStartsAtEitherCompareCycle) {
    struct Case {
        int writeBefore; // the chip stands before this cycle: the write lands in the one before
        bool starts;
        int firstBaLow;
    };
    for (const Case& tc : {Case{40, true, 54}, Case{55, true, 55}, Case{56, false, -1}}) {
        VicRig rig(VideoMode::PAL);
        rig.vic.writeRegister(0xD015, 0x01);
        rig.vic.writeRegister(0xD001, 0xFF);
        rig.runTo(120, tc.writeBefore);
        rig.vic.writeRegister(0xD001, 120);
        int firstBa = -1;
        while (rig.vic.rasterCycle != 0) {
            const int c = rig.vic.rasterCycle;
            rig.vic.tick(1);
            if (!rig.vic.baOut && firstBa < 0) firstBa = c;
        }
        EXPECT_EQ(rig.vic.sprites.sprite(0).dma, tc.starts) << tc.writeBefore;
        EXPECT_EQ(firstBa, tc.firstBaLow) << tc.writeBefore;
    }
}

// MC counts the fetched bytes from MCBASE (loaded in cycle 57); MCBASE moves on in cycles 14 and
// 15 and ends the run at 63. A Y match on the run's last line restarts the sprite at once, a Y
// matched only in cycle 57 does not; display stays on to cycle 57 of that line.
TEST(VicCycleMap, SpriteCountersAndRestartOnTheLastLine) {
    VicRig rig(VideoMode::PAL);
    for (int k = 0; k < 64; ++k) rig.memory.ram[0x2000 + k] = uint8_t(k);
    rig.memory.ram[0x07F8] = 0x80;
    showSprites(rig, 0x01, 100);
    rig.runTo(101, 14);
    EXPECT_EQ(rig.vic.sprites.sprite(0).mcBase, 0);
    EXPECT_EQ(rig.vic.sprites.sprite(0).mc, 3);
    rig.runTo(101, 16);
    EXPECT_EQ(rig.vic.sprites.sprite(0).mcBase, 3);
    rig.runTo(121, 15);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).dma);
    EXPECT_EQ(rig.vic.sprites.sprite(0).shiftBytes, (std::array<uint8_t, 3>{60, 61, 62}));
    rig.runTo(121, 16);
    EXPECT_FALSE(rig.vic.sprites.sprite(0).dma);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).display); // on to cycle 57 of the run's last line

    rig.runTo(121, 20);
    rig.vic.writeRegister(0xD001, 121); // matched at cycle 54 of this line
    rig.runTo(122, 62);
    ASSERT_TRUE(rig.vic.sprites.sprite(0).rowDataLatched);
    EXPECT_EQ(rig.vic.sprites.sprite(0).shiftBytes, (std::array<uint8_t, 3>{0, 1, 2}));

    VicRig late(VideoMode::PAL);
    late.vic.writeRegister(0xD015, 0x01);
    late.runTo(130, 57); // past both compares: DMA stays off, so cycle 57's match shows nothing
    late.vic.writeRegister(0xD001, 130);
    late.runTo(131, 62);
    EXPECT_FALSE(late.vic.sprites.sprite(0).dma);
    EXPECT_FALSE(late.vic.sprites.sprite(0).rowDataLatched);

    // Restarted by the compares, then moved away before cycle 57: the display that is still on from
    // the last run shows the new one.
    VicRig moved(VideoMode::PAL);
    for (int k = 0; k < 64; ++k) moved.memory.ram[0x2000 + k] = uint8_t(k);
    moved.memory.ram[0x07F8] = 0x80;
    showSprites(moved, 0x01, 100);
    moved.runTo(121, 20);
    moved.vic.writeRegister(0xD001, 121);
    moved.runTo(121, 56);
    moved.vic.writeRegister(0xD001, 100);
    moved.runTo(122, 62);
    EXPECT_TRUE(moved.vic.sprites.sprite(0).dma);
    ASSERT_TRUE(moved.vic.sprites.sprite(0).rowDataLatched);
    EXPECT_EQ(moved.vic.sprites.sprite(0).shiftBytes, (std::array<uint8_t, 3>{0, 1, 2}));
}

// A fetch that ends with the row just shifted into the display: turning $D015 off stops neither DMA
// nor display, the rows go on to the last.
TEST(VicCycleMap, SpriteEnableOnlyGatesTheDmaStart) {
    VicRig rig(VideoMode::PAL);
    showSprites(rig, 0x01, 100);
    rig.runTo(103, 30);
    rig.vic.writeRegister(0xD015, 0x00);
    rig.runTo(121, 62);
    EXPECT_TRUE(rig.vic.sprites.sprite(0).rowDataLatched);
    rig.runTo(122, 62);
    EXPECT_FALSE(rig.vic.sprites.sprite(0).rowDataLatched);
}

using PixelRig = VicPixelRig;

// A border colour written in cycle c - 1 shows from frame x 8c - 104, eleven pixels before the
// graphics of cycle c (the colour splits of vicii_reg_timing, colorsplit and rmwtest).
TEST(VicPixels, BorderColourWriteShowsFromItsCyclesPixel) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        PixelRig rig(mode);
        const int line = 30; // vertical border: the whole line is border
        for (int c = 12; c <= 59; ++c) {
            rig.vic.writeRegister(0xD020, 1);
            rig.runTo(line, c);
            rig.vic.writeRegister(0xD020, 2);
            rig.draw(line);
            const int x = 8 * c - 104;
            if (x > 0) { EXPECT_EQ(rig.pixel(x - 1, line), 1) << "cycle " << c; }
            if (x < 384) { EXPECT_EQ(rig.pixel(std::max(x, 0), line), 2) << "cycle " << c; }
        }
    }
}

// A sprite starts where the raster X counter meets its X register; the frame shows X 0 at x 7, so X
// 24 falls on the first pixel of the 40-column window. PAL has no X $1F8-$1FF. Sprite 0 at X 344
// runs into its fetch window at X $163 (frame x 362), which holds its pixel up to X $169.
TEST(VicPixels, SpriteXPlacesTheFirstPixel) {
    struct Case {
        VideoMode mode;
        int x;
        int first, last; // -1: not shown
    };
    const Case cases[] = {
        {VideoMode::PAL, 0, 7, 30},          {VideoMode::PAL, 24, 31, 54},   {VideoMode::PAL, 344, 351, 368},
        {VideoMode::PAL, 0x1F7, 6, 29},      {VideoMode::PAL, 0x1F0, 0, 22}, {VideoMode::PAL, 0x1F8, -1, -1},
        {VideoMode::PAL, 0x170, 375, 383},   {VideoMode::NTSC, 24, 31, 54},  {VideoMode::NTSC, 0x1F7, 0, 21},
        {VideoMode::NTSC, 0x1FF, 6, 29},
    };
    for (const Case& tc : cases) {
        PixelRig rig(tc.mode);
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x2000 + k] = 0xFF;
        rig.memory.ram[0x07F8] = 0x80;
        rig.vic.writeRegister(0xD000, uint8_t(tc.x));
        rig.vic.writeRegister(0xD010, uint8_t(tc.x >> 8));
        showSprites(rig, 0x01, 100);
        rig.draw(110);
        const VicPixelSnapshot& snap = rig.vic.output.pixelSnapshots()[110];
        ASSERT_TRUE(snap.valid);
        int first = -1, last = -1;
        for (int x = 0; x < 384; ++x) {
            if (!snap.spriteMask[size_t(x)]) continue;
            if (first < 0) first = x;
            last = x;
        }
        EXPECT_EQ(first, tc.first) << "mode " << int(tc.mode) << " X " << tc.x;
        EXPECT_EQ(last, tc.last) << "mode " << int(tc.mode) << " X " << tc.x;
    }
}

// Moving a sprite's X mid-line: to a position still ahead starts it there; to one already passed
// leaves it out of this line; after it has started, a second match on the line does not restart it.
TEST(VicPixels, SpriteXWrittenMidLine) {
    struct Case {
        const char* name;
        int before, writeCycle, after;
        int first, last;
    };
    const Case cases[] = {
        {"moved ahead", 300, 20, 200, 207, 230},
        {"moved behind", 300, 40, 100, -1, -1},
        {"moved after it started", 100, 30, 250, 107, 130},
    };
    for (const Case& tc : cases) {
        PixelRig rig;
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x2000 + k] = 0xFF;
        rig.memory.ram[0x07F8] = 0x80;
        rig.vic.writeRegister(0xD000, uint8_t(tc.before));
        rig.vic.writeRegister(0xD010, uint8_t(tc.before >> 8));
        showSprites(rig, 0x01, 100);
        rig.runTo(110, tc.writeCycle);
        rig.vic.writeRegister(0xD000, uint8_t(tc.after));
        rig.vic.writeRegister(0xD010, uint8_t(tc.after >> 8));
        rig.draw(110);
        const VicPixelSnapshot& snap = rig.vic.output.pixelSnapshots()[110];
        int first = -1, last = -1;
        for (int x = 0; x < 384; ++x) {
            if (!snap.spriteMask[size_t(x)]) continue;
            if (first < 0) first = x;
            last = x;
        }
        EXPECT_EQ(first, tc.first) << tc.name;
        EXPECT_EQ(last, tc.last) << tc.name;
    }
}

namespace {

// The default screen (YSCROLL 3: rows start on lines 51 + 8k) with row 7 (normally lines 107-114)
// holding a solid character in column 4 (colour 7) and row 8 one in column 1 (colour 5). $3FFF is 0,
// so idle cells show the background colour 6.
struct RowRig : VicPixelRig {
    RowRig() {
        vic.writeRegister(0xD020, 2);
        vic.writeRegister(0xD021, 6);
        for (int i = 0; i < 8; ++i) memory.charRom[size_t(1 * 8 + i)] = 0xFF;
        memory.ram[0x0400 + 7 * 40 + 4] = 1;
        memory.colorRam[7 * 40 + 4] = 7;
        memory.ram[0x0400 + 8 * 40 + 1] = 1;
        memory.colorRam[8 * 40 + 1] = 5;
    }
    int cell(int n, int line) const { return run(31 + 8 * n, 38 + 8 * n, line); }
    int run(int from, int to, int line) const {
        const int first = pixel(from, line);
        for (int x = from; x <= to; ++x)
            if (pixel(x, line) != first) return -1;
        return first;
    }
};

} // namespace

// FLD: YSCROLL moved away before a row's bad line leaves the sequencer idle, pushing the row down.
TEST(VicDisplayState, FldPushesTheRowDown) {
    RowRig rig;
    rig.runTo(105, 0);
    rig.vic.writeRegister(0xD011, 0x1C); // next bad line 108 instead of 107
    rig.draw(107);
    EXPECT_EQ(rig.run(31, 350, 107), 6);
    EXPECT_FALSE(rig.vic.matrix.counters().displayEnabled);
    rig.draw(108);
    EXPECT_EQ(rig.cell(4, 108), 7); // row 7 from line 108
    EXPECT_EQ(rig.vic.matrix.counters().vcBase, 7 * 40);
}

// Line crunch: the condition present at the line's start but gone before cycle 13 gives display
// state without the RC reset; RC is 7, so cycle 57 skips the whole row.
TEST(VicDisplayState, LineCrunchSkipsARow) {
    RowRig rig;
    rig.runTo(107, 10); // line 107 is a bad line until this write in cycle 9
    rig.vic.writeRegister(0xD011, 0x1C);
    rig.runTo(107, 40);
    EXPECT_TRUE(rig.vic.matrix.counters().displayEnabled);
    EXPECT_EQ(rig.vic.matrix.counters().rc, 7);
    rig.draw(108); // line 108 is the next bad line: row 8 now
    EXPECT_EQ(rig.cell(1, 108), 5);
    EXPECT_EQ(rig.cell(4, 108), 6);
    EXPECT_EQ(rig.vic.matrix.counters().vmliBase, 8 * 40);
}

// VSP / DMA delay: the condition created by a write in cycle 20 of an idle line drops BA from cycle
// 21, AEC three cycles later. The g-access of cycle 21 (cell 6) is still idle; the c-access of the
// same cycle fills slot 0, which cell 7 shows: column j of the row lands seven cells right of its
// place. The three fetches made while the processor had the bus read $FF.
TEST(VicDisplayState, LateBadLineShiftsTheRowRight) {
    RowRig rig;
    rig.runTo(105, 0);
    rig.vic.writeRegister(0xD011, 0x1C); // line 107 idle
    rig.runTo(107, 21);
    rig.vic.writeRegister(0xD011, 0x1B); // written in cycle 20: bad line from cycle 21
    LineBus bus;
    while (rig.vic.rasterCycle != 0) {
        const int c = rig.vic.rasterCycle;
        rig.vic.tick(1);
        if (!rig.vic.baOut) bus.baLow.insert(c);
        if (!rig.vic.aecOut) bus.aecLow.insert(c);
    }
    std::set<int> ba, aec;
    for (int c = 21; c <= 53; ++c) ba.insert(c);
    for (int c = 24; c <= 53; ++c) aec.insert(c);
    EXPECT_EQ(bus.baLow, ba);
    EXPECT_EQ(bus.aecLow, aec);
    EXPECT_EQ(rig.vic.matrix.line().codes[0], 0xFF);
    EXPECT_EQ(rig.vic.matrix.line().codes[2], 0xFF);
    EXPECT_EQ(rig.vic.matrix.line().codes[4], 1);
    EXPECT_EQ(rig.cell(5, 107), 6);  // idle before the switch
    EXPECT_EQ(rig.cell(11, 107), 7); // column 4 shown seven cells right of its place (cell 7 = slot 0)
    // RC stood at 7, so cycle 57 ends the row at once: VC counted the 33 display cells 7-39.
    EXPECT_EQ(rig.vic.matrix.counters().vcBase, 7 * 40 + 33);
}

// DMA delay at the frame's first bad line: RC keeps the 7 the last row of the frame before left, so
// a bad line forced in line $30 after the cycle-13 check ends its row in cycle 57 with VCBASE <- VC.
// VC counts the g-accesses made in display state: all 40 when the write comes before the first one,
// none for the switch cell right after the write (dmadelay's pictures: rows start at VC 40 for a
// write in cycle 13, at VC 39 for a write in cycle 14).
TEST(VicDisplayState, DmaDelayAtTheFirstBadLineMovesVcBaseByTheDisplayCells) {
    struct Case {
        int writeBefore; // the write comes while the chip stands before this cycle of line $30
        uint16_t vcBase; // after line $30
    };
    // A write before 16 (colorfetchbug: the condition holds from cycle 16, the display logic acts
    // from cycle 17) leaves VCBASE 38.
    const Case cases[] = {{14, 40}, {15, 39}, {16, 38}, {21, 33}, {54, 0}, {55, 0}};
    for (const Case& tc : cases) {
        RowRig rig;
        rig.runTo(300, 0); // a whole frame of rows: RC ends it at 7
        rig.vic.writeRegister(0xD011, 0x19);
        rig.runTo(48, tc.writeBefore);
        rig.vic.writeRegister(0xD011, 0x18);
        rig.runTo(48, 57); // the condition is gone by the display decision of cycle 57
        rig.vic.writeRegister(0xD011, 0x1B);
        rig.runTo(49, 0);
        EXPECT_EQ(rig.vic.matrix.counters().vcBase, tc.vcBase) << tc.writeBefore;
        EXPECT_FALSE(rig.vic.matrix.counters().displayEnabled) << tc.writeBefore;
    }
}

// The line buffer is no per-frame store: nothing clears it, so the slots a row's c-accesses do not
// reach keep the c-data of the last bad line that wrote them, in the frame before as well. Row 24
// (VC 960-999, the last bad line 243) leaves code 1 in colour 5 in slot 39 and code 1 in colour 4 in
// slot 0. A bad line forced in an idle line before cycle 16 writes only slots 0-37 (VMLI counts the
// display cycles from 17 on: colorfetchbug main4 forces it in line $30, and its crunched rows show
// the frame before's slots 38-39); one forced after the last c-access (cycle 53) writes none, and the line after it shows the
// whole buffer with RC 0 (sequencer-bug).
TEST(VicDisplayState, LineBufferKeepsTheFrameBeforesSlotsALateRowDoesNotReach) {
    struct Case {
        int line, writeBefore;
        uint8_t idleD011, lateD011;
        int shownLine;
        int cell0, cell5, cell39; // colours of the shown line's cells (6: background)
        uint16_t vcBase;          // after the late bad line
    };
    const Case cases[] = {
        {51, 16, 0x1D, 0x1B, 52, 6, 7, 5, 38}, // slots 0-2 floating ($FF, the bus colour), 3-37 row 0
        {51, 54, 0x1D, 0x1B, 52, 4, 6, 5, 0},  // no c-access: all the frame before's c-data
    };
    for (const Case& tc : cases) {
        RowRig rig;
        rig.memory.ram[0x07C0] = 1;
        rig.memory.colorRam[960] = 4;
        rig.memory.ram[0x07C0 + 39] = 1;
        rig.memory.colorRam[999] = 5;
        rig.memory.ram[0x0400 + 5] = 1;
        rig.memory.colorRam[5] = 7;
        rig.runTo(300, 0); // the frame's last row has been fetched
        rig.vic.writeRegister(0xD011, tc.idleD011);
        rig.runTo(tc.line, tc.writeBefore);
        rig.vic.writeRegister(0xD011, tc.lateD011);
        rig.runTo(tc.line + 1, 0);
        EXPECT_EQ(rig.vic.matrix.counters().vcBase, tc.vcBase) << tc.line;
        EXPECT_TRUE(rig.vic.matrix.counters().displayEnabled) << tc.line;
        EXPECT_EQ(rig.vic.matrix.counters().rc, 0) << tc.line;
        rig.draw(tc.shownLine);
        if (tc.cell0 != 6) { EXPECT_EQ(rig.cell(0, tc.shownLine), tc.cell0) << tc.line; }
        EXPECT_EQ(rig.cell(5, tc.shownLine), tc.cell5) << tc.line;
        EXPECT_EQ(rig.cell(38, tc.shownLine), 6) << tc.line;
        EXPECT_EQ(rig.cell(39, tc.shownLine), tc.cell39) << tc.line;
    }
}

// Bitmap mode, a bad line forced in the last g-access's cycle of an idle line (sequencer-bug, line
// 51): that g-access is the switch cell, shown as an idle one with the c-data 0, so both its colours
// are black although the line buffer holds $F3 from the frame before; no c-access follows in the line.
TEST(VicDisplayState, BadLineForcedAtTheLastCellShowsItBlackInBitmapMode) {
    RowRig rig;
    for (int i = 0; i < 40; ++i) rig.memory.ram[0x07C0 + size_t(i)] = 0xF3;
    rig.memory.ram[0x3FFF] = 0xCC;
    rig.memory.ram[0x38FF] = 0xCC;
    rig.vic.writeRegister(0xD018, 0x18);
    rig.runTo(300, 0);
    rig.vic.writeRegister(0xD011, 0x3D); // bitmap mode, line 51 idle
    rig.runTo(51, 54);
    rig.vic.writeRegister(0xD011, 0x3B); // written in cycle 53: bad line from cycle 54
    rig.draw(51);
    for (int x = 31 + 8 * 38; x < 31 + 8 * 40; ++x) EXPECT_EQ(rig.pixel(x, 51), 0) << x;
    rig.draw(52); // display state, RC 0, the buffer as the frame before left it: $F3
    EXPECT_EQ(rig.cell(39, 52), 3);
}

// The colour nibble of a c-access made while the processor still has the bus is the processor's own
// bus in that cycle's phi2: the byte it reads after the write (colorfetchbug: the opcode after the
// $D011 write, $8A, colours the first three cells $A), not the byte of the cycle before.
TEST(VicDisplayState, LateBadLineColoursComeFromTheProcessorsBusOfTheirCycle) {
    RowRig rig;
    rig.runTo(105, 0);
    rig.vic.writeRegister(0xD011, 0x1C); // line 107 idle
    rig.runTo(107, 21);
    rig.memory.latchData(0x1B);          // the write's own cycle
    rig.vic.writeRegister(0xD011, 0x1B); // bad line from cycle 21
    for (uint8_t bus : {0x8A, 0x8B, 0x8C, 0x8D}) {
        rig.vic.tick(1);                 // the chip's half of the cycle, then the processor's access
        rig.memory.latchData(bus);
    }
    rig.vic.tick(1);
    // The switch cell's fetch is no display access: the three $FF c-accesses fill slots 0-2.
    EXPECT_EQ(rig.vic.matrix.line().codes[0], 0xFF);
    EXPECT_EQ(rig.vic.matrix.line().colors[0], 0x0A);
    EXPECT_EQ(rig.vic.matrix.line().colors[1], 0x0B);
    EXPECT_EQ(rig.vic.matrix.line().colors[2], 0x0C);
}

// The g-access in the half-cycle after the write that makes a late bad line is no display access:
// it comes from $38FF and its cell shows that byte as an idle cell (matrix data 0): the
// cell before the shifted row, where vsp-tester finds the byte with sprite-background collisions on a
// 6569. A sprite over the cell collides with that byte, not with the idle byte the look-ahead of
// cycle 15 saw. Sprite 0 shows its leftmost pixel over the cell's first pixel; the cell's second
// pixel shows the graphics.
TEST(VicDisplayState, LateBadLineCellBeforeTheRowShowsThe38FFByte) {
    struct Case {
        int writeBefore;    // the write comes while the chip stands before this cycle of line 107
        int cell;           // the cell whose g-access follows it
        uint8_t idleByte;   // $3FFF
        uint8_t switchByte; // $38FF
        uint8_t collision;  // $D01F once the line is drawn
    };
    const Case cases[] = {
        {21, 6, 0x00, 0xC0, 1}, {21, 6, 0xFF, 0x00, 0}, {54, 39, 0x00, 0xC0, 1},
        {54, 39, 0xFF, 0x00, 0}, {15, 0, 0x00, 0xC0, 1}, {15, 0, 0xFF, 0x00, 0},
    };
    for (const Case& tc : cases) {
        RowRig rig;
        rig.memory.ram[0x3FFF] = tc.idleByte;
        rig.memory.ram[0x38FF] = tc.switchByte;
        rig.memory.ram[0x07F8] = 0x80;
        rig.memory.ram[0x2000] = 0x80;
        const int spriteX = 24 + 8 * tc.cell;
        rig.vic.writeRegister(0xD000, uint8_t(spriteX));
        rig.vic.writeRegister(0xD010, uint8_t(spriteX >> 8));
        showSprites(rig, 0x01, 106);
        rig.runTo(105, 0);
        rig.vic.writeRegister(0xD011, 0x1C); // line 107 idle
        rig.runTo(107, tc.writeBefore);
        rig.vic.writeRegister(0xD011, 0x1B);
        rig.draw(107);
        const int x0 = 31 + 8 * tc.cell;
        EXPECT_EQ(rig.pixel(x0 + 1, 107), tc.switchByte & 0x40 ? 0 : 6) << tc.cell;
        if (tc.cell > 0) { EXPECT_EQ(rig.pixel(x0 - 7, 107), tc.idleByte & 0x40 ? 0 : 6) << tc.cell; }
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.collision) << tc.cell << " $3FFF=" << int(tc.idleByte);
    }
}

// A collision reaches its register and raises the interrupt 12 pixels after its first pixel shows:
// frame x belongs to cycle (x + 105) / 8. Only the first collision (register empty) raises it. At the
// line's start (X 0 on, frame x 7 on) that is before the cycle-15 counters: sprites 6 and 7 at X 1
// collide from X 3, which a read in cycle 15 sees, where sprite 5 at X 5 meeting them from X 10 comes
// a cycle too late (ef2-inst4c: a read at that cycle must find $C0, or $E0 on very old machines).
TEST(VicCollisions, SetTwelvePixelsAfterThePixel) {
    struct Case {
        const char* name;
        int x; // X of the sprites, or of sprite 0 alone over a solid character
        uint8_t sprites;
        bool withBackground;
        uint16_t reg;
        uint8_t bits;
        int cycle;
    };
    const Case cases[] = {
        {"sprite-sprite at x 107", 100, 0x03, false, 0xD01E, 0x03, 26},
        {"sprite-sprite at x 207", 200, 0x03, false, 0xD01E, 0x03, 39},
        {"sprite-background at x 111", 100, 0x01, true, 0xD01F, 0x01, 27},
        // Sprites 6 and 7 fetch their rows in the line's first ten cycles.
        {"sprite-sprite at X 7 (x 14)", 7, 0xC0, false, 0xD01E, 0xC0, 14},
        {"sprite-sprite at X 8 (x 15)", 8, 0xC0, false, 0xD01E, 0xC0, 15},
    };
    for (const Case& tc : cases) {
        VicPixelRig rig;
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x2000 + k] = 0xFF;
        for (int i = 0; i < 8; ++i) rig.memory.charRom[size_t(8 + i)] = 0xFF;
        if (tc.withBackground) {
            rig.memory.ram[0x0400 + 6 * 40 + 10] = 1; // row 6, column 10: x 111-118
        }
        for (int i = 0; i < 8; ++i) {
            rig.memory.ram[0x07F8 + size_t(i)] = 0x80;
            rig.vic.writeRegister(0xD000 + 2 * unsigned(i), uint8_t(tc.x));
        }
        showSprites(rig, tc.sprites, 100);
        rig.vic.writeRegister(0xD01A, 0x06);
        rig.runTo(101, tc.cycle);
        EXPECT_FALSE(rig.irq.active) << tc.name;
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteSprite) | rig.vic.collisions.latch(VicCollisions::SpriteBackground), 0) << tc.name;
        rig.vic.tick(1);
        EXPECT_TRUE(rig.irq.active) << tc.name;
        EXPECT_EQ(tc.reg == 0xD01E ? rig.vic.collisions.latch(VicCollisions::SpriteSprite) : rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.bits) << tc.name;
        rig.runTo(101, tc.cycle + 5); // past the overlap: the read clears the register for good
        EXPECT_EQ(rig.vic.readRegister(tc.reg), tc.bits) << tc.name;
        rig.vic.writeRegister(0xD019, 0x06);
        rig.draw(101); // the render raises nothing the look-ahead delivered
        EXPECT_EQ(rig.vic.readRegister(tc.reg), 0) << tc.name;
        EXPECT_FALSE(rig.irq.active) << tc.name;
        rig.draw(102);
        EXPECT_EQ(rig.vic.readRegister(tc.reg), tc.bits) << tc.name;
        EXPECT_TRUE(rig.irq.active) << tc.name;
    }
}

// A read clears the register 12 pixels into the cycle after it: a collision arriving in the read's
// own cycle or in the first half of the next is lost, one arriving later stays. Sprites 0 and 1 show
// one pixel each at the same place on every line.
TEST(VicCollisions, ReadLosesWhatArrivesBeforeTheClear) {
    struct Case {
        int x;         // sprite X: 100 arrives in the second half of cycle 26, 104 in the first of 27
        int readAt;    // the read is made while the chip stands before this cycle
        uint8_t read;  // what it returns
        uint8_t after; // what the register holds once the line is over
    };
    const Case cases[] = {
        {104, 28, 0x03, 0x00}, {104, 27, 0x00, 0x00}, {104, 26, 0x00, 0x00}, {104, 25, 0x00, 0x03},
        {100, 27, 0x03, 0x00}, {100, 26, 0x00, 0x00}, {100, 25, 0x00, 0x03},
    };
    for (const Case& tc : cases) {
        VicPixelRig rig;
        for (int k = 0; k < 63; k += 3) rig.memory.ram[0x2000 + k] = 0x80;
        rig.memory.ram[0x07F8] = rig.memory.ram[0x07F9] = 0x80;
        rig.vic.writeRegister(0xD000, uint8_t(tc.x));
        rig.vic.writeRegister(0xD002, uint8_t(tc.x));
        showSprites(rig, 0x03, 100);
        rig.runTo(101, 20);
        EXPECT_EQ(rig.vic.readRegister(0xD01E), 0) << tc.x << " " << tc.readAt;
        rig.runTo(101, tc.readAt);
        EXPECT_EQ(rig.vic.readRegister(0xD01E), tc.read) << tc.x << " " << tc.readAt;
        rig.runTo(101, 40);
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteSprite), tc.after) << tc.x << " " << tc.readAt;
        rig.draw(101);
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteSprite), tc.after) << tc.x << " " << tc.readAt;
    }
}

// In multicolour modes the pair "01" is background for collisions; "10" and "11" are foreground.
TEST(VicCollisions, MulticolourPairOneCountsAsBackground) {
    struct Case {
        uint8_t pattern, d011;
        uint8_t expected;
    };
    for (const Case& tc : {Case{0x55, 0x1B, 0}, Case{0xAA, 0x1B, 1}, Case{0xFF, 0x1B, 1}, Case{0x55, 0x3B, 0},
                           Case{0xAA, 0x3B, 1}}) {
        VicPixelRig rig;
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x2000 + k] = 0xFF;
        rig.memory.ram[0x07F8] = 0x80;
        for (int i = 0; i < 8; ++i) rig.memory.charRom[size_t(8 + i)] = tc.pattern;
        for (int i = 0; i < 0x2000; ++i) rig.memory.ram[0x2000 + size_t(i)] = tc.pattern; // the bitmap at $2000
        for (int k = 0; k < 63; ++k) rig.memory.ram[0x2000 + k] = 0xFF;                 // sprite block over it
        for (int n = 0; n < 40; ++n) {
            rig.memory.ram[0x0400 + 6 * 40 + size_t(n)] = 1;
            rig.memory.colorRam[6 * 40 + size_t(n)] = 0x0F;
        }
        rig.vic.writeRegister(0xD000, 150);
        rig.vic.writeRegister(0xD016, 0x18);
        rig.vic.writeRegister(0xD011, tc.d011);
        if (tc.d011 & 0x20) rig.vic.writeRegister(0xD018, 0x18);
        showSprites(rig, 0x01, 100);
        rig.draw(102);
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.expected) << std::hex << int(tc.pattern) << " " << int(tc.d011);
    }
}

// The monitor's cycle view marks the cycles in which the chip acts: each marker is compared with the
// cycle in which the running chip's state shows the action.
TEST(VicCycleMap, MonitorMarkersAreTheCyclesTheChipActsIn) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        VicRig rig(mode);
        const int n = rig.cyclesPerLine();
        for (uint16_t a = 0x3F00; a < 0x3FFF; ++a) rig.memory.ram[a] = 0x55;
        showSprites(rig, 0x01, 50);
        struct Seen {
            std::set<int> badLineCheck, mcBaseStep, displayDecision, latch, refresh;
        } seen, marked;
        const int line = 59; // a bad line (row 1) with sprite 0 running
        rig.runTo(line, 0);
        rig.vic.writeRegister(0xD016, 0x0C);
        for (int c = 0; c < n; ++c) {
            const bool sampled = rig.vic.matrix.counters().badLineSampled;
            const uint8_t mcBase = rig.vic.sprites.sprite(0).mcBase, rc = rig.vic.matrix.counters().rc;
            const uint8_t nextD016 = rig.vic.registerLog.latchedD016(size_t(line + 1));
            rig.vic.tick(1);
            if (!sampled && rig.vic.matrix.counters().badLineSampled) seen.badLineCheck.insert(c);
            if (rig.vic.sprites.sprite(0).mcBase == uint8_t(mcBase + 1)) seen.mcBaseStep.insert(c);
            if (rig.vic.matrix.counters().rc != rc && rig.vic.matrix.counters().rc != 0) seen.displayDecision.insert(c); // not the bad line's reset
            if (nextD016 != 0x0C && rig.vic.registerLog.latchedD016(size_t(line + 1)) == 0x0C) seen.latch.insert(c);
            if (rig.vic.phi1Data() == 0x55) seen.refresh.insert(c);
        }
        for (int c = 0; c < n; ++c) {
            const VicBusCycleInfo info = VicBusRecord::of(rig.vic, line, c);
            if (info.cycle14) marked.badLineCheck.insert(c);
            if (info.cycle15) marked.mcBaseStep.insert(c);
            if (info.cycle58) marked.displayDecision.insert(c);
            if (info.latchCycle) marked.latch.insert(c);
            if (info.refresh) marked.refresh.insert(c);
        }
        const char* name = mode == VideoMode::PAL ? "PAL" : "NTSC";
        EXPECT_EQ(marked.badLineCheck, seen.badLineCheck) << name;
        EXPECT_EQ(marked.mcBaseStep, seen.mcBaseStep) << name;
        EXPECT_EQ(marked.displayDecision, seen.displayDecision) << name;
        EXPECT_EQ(marked.latch, seen.latch) << name;
        EXPECT_EQ(marked.refresh, seen.refresh) << name;
        EXPECT_EQ(seen.refresh.size(), 5u) << name;
    }
}

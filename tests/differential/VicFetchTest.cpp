// The VIC's own fetches in each program: where a bad line's c-accesses fall, what the renderer draws
// a cell with, and what a switch of the video standard keeps.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "video/VicFixture.h"

namespace {

#ifdef BRINVALE_EARLY
constexpr int kPalFirstFetch = 15;
#else
constexpr int kPalFirstFetch = 14;
#endif

// The cycles of line 51 (the first bad line after reset: YSCROLL 3) in which a c-access stored a
// column, in the order they came.
struct FetchRecord {
    std::vector<int> cycles;
    std::vector<int> columns;
    std::set<int> aecLow;
    std::set<int> baLow;
};

FetchRecord recordBadLine(VicRig& rig) {
    rig.runTo(51, 0);
    FetchRecord record;
    for (int c = 0; c < rig.cyclesPerLine(); ++c) {
        const uint8_t before = rig.vic.matrix.counters().vmliFetchIndex;
        rig.vic.tick(1);
        if (!rig.vic.aecOut) record.aecLow.insert(c);
        if (!rig.vic.baOut) record.baLow.insert(c);
        if (c > 13 && rig.vic.matrix.counters().vmliFetchIndex != before) {
            record.cycles.push_back(c);
            record.columns.push_back(rig.vic.matrix.counters().vmliFetchIndex - 1);
        }
    }
    return record;
}

std::set<int> range(int first, int last) {
    std::set<int> cycles;
    for (int c = first; c <= last; ++c) cycles.insert(c);
    return cycles;
}

// A PAL bad line fetches at 15-54 in the early program and 14-53 in the current one; NTSC at 14-53
// in both. Each c-access is the processor's stolen cycle and fills the next column, forty in all.
TEST(VicBadLineFetch, MatrixAccessesStealTheirCyclesAndFillFortyColumns) {
    struct Case {
        VideoMode mode;
        int first;
    };
    for (const Case& k : {Case{VideoMode::PAL, kPalFirstFetch}, Case{VideoMode::NTSC, 14}}) {
        VicRig rig(k.mode);
        for (int i = 0; i < 40; ++i) rig.memory.ram[0x0400 + i] = uint8_t(0x41 + i);
        const FetchRecord record = recordBadLine(rig);
        const int last = k.first + 39;

        EXPECT_EQ(record.aecLow, range(k.first, last)) << int(k.mode);
        EXPECT_EQ(record.baLow, range(11, 53)) << int(k.mode);
        ASSERT_EQ(record.cycles.size(), 40u) << int(k.mode);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(record.cycles[size_t(i)], k.first + i) << int(k.mode);
            EXPECT_EQ(record.columns[size_t(i)], i) << int(k.mode);
            EXPECT_EQ(rig.vic.matrix.line().codes[size_t(i)], 0x41 + i) << int(k.mode) << " column " << i;
        }

        // The bus record names the same cycles; the early one counts its matrix column from the latch
        // cycle (14), so PAL's window shows 1-39 and -1 at its last cycle.
        int owned = 0;
        for (int c = 0; c < rig.cyclesPerLine(); ++c) {
            const VicBusCycleInfo info = VicBusRecord::of(rig.vic, 51, c);
            const bool matrix = info.owner == VicBusSlot::CharMatrix;
            owned += matrix;
            EXPECT_EQ(matrix, c >= k.first && c <= last) << int(k.mode) << " cycle " << c;
            if (!matrix) continue;
#ifdef BRINVALE_EARLY
            const int expected = c - 14 <= 39 ? c - 14 : -1;
#else
            const int expected = c - k.first;
#endif
            EXPECT_EQ(info.matrixColumn, expected) << int(k.mode) << " cycle " << c;
        }
        EXPECT_EQ(owned, 40) << int(k.mode);
    }
}

// Colour index of the first pixel of text cell `column` on `line` (XSCROLL 0).
int cellPixel(VicPixelRig& rig, int column, int line) { return rig.pixel(31 + 8 * column, line); }

// Character $A0 (a reversed space) with every pixel set; every other character empty.
void setReversedSpace(VicRig& rig) {
    for (int row = 0; row < 8; ++row) rig.memory.charRom[size_t(0xA0 * 8 + row)] = 0xFF;
}

// Cells drawn on a line that is not a bad line. Inside the display both programs draw the row's
// buffer, not the screen memory written since (the chip repeats its buffer between bad lines). Cells
// shown in idle state before the frame's first bad line draw the idle byte ($FF here) in colour 0 in
// the current program; the early one looks their colour up in colour RAM.
TEST(VicCells, ColumnsBetweenBadLinesDrawTheLineBufferAndIdleCellsDifferByProgram) {
    {
        VicPixelRig rig;
        setReversedSpace(rig);
        rig.vic.writeRegister(0xD021, 6);
        rig.memory.ram[0x0400] = 0xA0;
        rig.memory.colorRam[0] = 1;
        rig.runTo(52, 0);
        rig.memory.ram[0x0400] = 0x20; // a plain space from now on
        rig.vic.matrix.dropLatch(); // the row's own copy gone: only the line buffer holds it
        rig.draw(53);
        EXPECT_EQ(cellPixel(rig, 0, 53), 1);
        EXPECT_EQ(cellPixel(rig, 1, 53), 6);
    }
    {
        VicPixelRig rig;
        rig.vic.writeRegister(0xD021, 6);
        rig.vic.writeRegister(0xD011, 0x1F); // YSCROLL 7: the first bad line is 55
        setReversedSpace(rig);
        rig.memory.ram[0x3FFF] = 0xFF;
        rig.memory.ram[0x0403] = 0xA0;
        for (int i = 0; i < 1000; ++i) rig.memory.colorRam[size_t(i)] = 5;
        rig.draw(52);
#ifdef BRINVALE_EARLY
        EXPECT_EQ(cellPixel(rig, 3, 52), 5);
#else
        EXPECT_EQ(cellPixel(rig, 3, 52), 0);
#endif
        rig.draw(60); // inside the first row both draw the fetched cell
        EXPECT_EQ(cellPixel(rig, 3, 60), 5);
    }
}

// PAL to NTSC in the middle of a frame: the early program keeps the row's fetch index and line
// buffer, the current one starts them over. A line beyond NTSC's last becomes line 0.
TEST(VicStandardSwitch, FetchStateAcrossASwitchInTheFrame) {
    struct Case {
        int line;
        int expectedLine;
    };
    for (const Case& k : {Case{100, 100}, Case{300, 0}}) {
        VicRig rig(VideoMode::PAL);
        for (int i = 0; i < 40; ++i) rig.memory.ram[0x0400 + 40 * ((k.line - 51) / 8) + i] = uint8_t(i + 1);
        rig.runTo(k.line, 30);
        [[maybe_unused]] const VicVideoMatrixLine buffer = rig.vic.matrix.line();
        [[maybe_unused]] const uint8_t index = rig.vic.matrix.counters().vmliFetchIndex;
        rig.vic.setVideoMode(VideoMode::NTSC);
        EXPECT_EQ(rig.vic.rasterLine, k.expectedLine);
        EXPECT_EQ(rig.vic.registerLog.lines(), 263u);
#ifdef BRINVALE_EARLY
        EXPECT_EQ(rig.vic.matrix.counters().vmliFetchIndex, index) << k.line;
        EXPECT_EQ(rig.vic.matrix.line().codes, buffer.codes) << k.line;
        EXPECT_EQ(rig.vic.matrix.line().colors, buffer.colors) << k.line;
#else
        EXPECT_EQ(rig.vic.matrix.counters().vmliFetchIndex, 0) << k.line;
        EXPECT_EQ(rig.vic.matrix.line().codes, VicVideoMatrixLine{}.codes) << k.line;
#endif
        rig.vic.tick(2 * 263 * 65); // and runs on
        EXPECT_LT(rig.vic.rasterLine, 263);
    }
}

} // namespace

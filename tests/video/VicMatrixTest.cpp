// The video matrix unit through its own interface: the bad-line condition, display and idle state,
// the row counters (VC, VCBASE, RC, VMLI), the line buffer and a bad line that starts late.
#include <gtest/gtest.h>

#include "VicUnitBench.h"
#include "video/VicMatrix.h"

namespace {

constexpr int kLines = 312;
constexpr int kFirstFetch = 15; // the cycle of cell 0's g-access

// A line whose c-accesses read the slot as matrix byte and its low nibble as colour.
void runLine(VicMatrix& matrix, int raster, uint8_t d011, int lateCycle = -1, uint8_t lateD011 = 0) {
    runMatrixLine(
        matrix, raster, d011, [](int slot) { return std::pair{uint8_t(slot), uint8_t(slot & 0x0F)}; }, lateCycle,
        lateD011);
}

} // namespace

// RASTER in $30-$F7 with its low bits equal to YSCROLL, in a frame whose line $30 saw DEN set.
TEST(VicMatrix, BadLineCondition) {
    struct Case {
        bool den;
        int raster;
        uint8_t d011;
        bool bad;
    };
    for (const Case& tc : {Case{true, 0x30, 0x18, true}, Case{true, 0x33, 0x1B, true}, Case{true, 0x34, 0x1B, false},
                           Case{true, 0x2F, 0x1F, false}, Case{true, 0xF7, 0x1F, true}, Case{true, 0xF8, 0x18, false},
                           Case{false, 0x33, 0x1B, false}, Case{true, 312, 0x18, false}}) {
        VicMatrix matrix;
        matrix.reset();
        matrix.frameStart();
        matrix.sampleDen(tc.den);
        EXPECT_EQ(matrix.condition(tc.raster, kLines, tc.d011), tc.bad) << std::hex << tc.raster << " " << int(tc.d011);
    }
}

// A bad line starts a row: VC takes VCBASE in cycle 13 and RC returns to 0; every line in display
// state counts RC on in cycle 57, and at RC 7 the row ends (VCBASE takes VC, 40 cells on) and the
// sequencer goes idle unless a bad line holds it. The line buffer keeps the row's c-data.
TEST(VicMatrix, RowCountersOverARow) {
    VicMatrix matrix;
    matrix.reset();
    matrix.frameStart();
    matrix.sampleDen(true);
    runLine(matrix, 0x32, 0x1B);
    EXPECT_FALSE(matrix.counters().displayEnabled);
    for (int raster = 0x33; raster <= 0x3A; ++raster) {
        runLine(matrix, raster, 0x1B);
        const int rc = raster - 0x33;
        EXPECT_EQ(matrix.renderRc(), rc) << std::hex << raster;
        EXPECT_EQ(matrix.renderVc(), 0) << std::hex << raster;
        EXPECT_EQ(matrix.renderCellFrom(), 0) << std::hex << raster;
        EXPECT_EQ(matrix.counters().vcBase, rc == 7 ? 40 : 0) << std::hex << raster;
        EXPECT_EQ(matrix.counters().displayEnabled, rc != 7) << std::hex << raster;
    }
    EXPECT_EQ(matrix.line().codes[17], 17);
    EXPECT_EQ(matrix.line().colors[17], 1);
    EXPECT_EQ(matrix.counters().firstBadlineY, 0x33);
    runLine(matrix, 0x3B, 0x1B); // the next row's bad line
    EXPECT_EQ(matrix.renderVc(), 40);
    EXPECT_EQ(matrix.renderRc(), 0);
}

// A bad line that starts after the first g-access, in idle state: the cell whose g-access follows
// the write is still switching (it reads $38FF), the cells after it are in display state from the
// line buffer's slot 0; the first three c-accesses come while the processor still holds the bus.
TEST(VicMatrix, LateBadLineStartsDisplayStateMidLine) {
    VicMatrix matrix;
    matrix.reset();
    matrix.frameStart();
    matrix.sampleDen(true);
    runLine(matrix, 0x32, 0x1B);
    runLine(matrix, 0x33, 0x1A, 25, 0x1B);
    EXPECT_EQ(matrix.idleSwitchCell(kFirstFetch), 25 - kFirstFetch);
    EXPECT_EQ(matrix.renderCellFrom(), 25 - kFirstFetch + 1);
    EXPECT_EQ(matrix.counters().displayEnabled, true);
    EXPECT_TRUE(matrix.processorHoldsBus(27));
    EXPECT_FALSE(matrix.processorHoldsBus(28));
    EXPECT_EQ(matrix.accessSlot(25, kFirstFetch), 0);
    EXPECT_EQ(matrix.accessSlot(30, kFirstFetch), 5);
    EXPECT_EQ(VicMatrix::kIdleSwitchAddress, 0x38FF);
}

// A c-access made while the processor still held the bus takes as colour the processor's bus of its
// cycle, handed in at the start of the next.
TEST(VicMatrix, FloatingColourComesWithTheNextCycle) {
    VicMatrix matrix;
    matrix.reset();
    matrix.store(3, 0xFF, 0x00, true);
    EXPECT_TRUE(matrix.colourPending());
    matrix.takeFloatingColour(0x0C);
    EXPECT_FALSE(matrix.colourPending());
    EXPECT_EQ(matrix.line().codes[3], 0xFF);
    EXPECT_EQ(matrix.line().colors[3], 0x0C);
}

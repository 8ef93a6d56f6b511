// The border unit through its own interface: the vertical flip-flop's compare lines for 24 and 25
// rows, the main flip-flop's compare positions for 38 and 40 columns, and the main flip-flop laid out
// over a line's pixels with the CSEL writes of the line.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "video/VicBorder.h"
#include "video/VicRegisterLog.h"
#include "video/VicTiming.h"

namespace {

constexpr int kLines = 312;

// The frame's lines as the cycle loop runs the vertical flip-flop: its compare in cycle 0 (logged
// with the line) and in the line's last cycle. `d011Of` gives $D011 for a line; every line latched
// `d016`.
template <typename D011Of>
std::vector<bool> verticalPerLine(VicBorder& border, D011Of d011Of, uint8_t d016 = 0x08) {
    std::vector<bool> closed;
    for (int line = 0; line < kLines; ++line) {
        border.updateVertical(line, kLines, d011Of(line));
        border.startLine(line, d016);
        border.updateVertical(line, kLines, d011Of(line));
        closed.push_back(border.verticalAt(line));
    }
    return closed;
}

// The lines [first, last) open, every other closed.
std::vector<bool> openBetween(int first, int last) {
    std::vector<bool> closed(kLines, true);
    for (int line = first; line < last; ++line) closed[size_t(line)] = false;
    return closed;
}

// The first frame x after `from` where the mask changes (the frame's width: none).
int firstChange(const std::array<uint8_t, VicTiming::kFrameWidth>& mask, int from) {
    for (int x = from + 1; x < VicTiming::kFrameWidth; ++x)
        if (mask[size_t(x)] != mask[size_t(from)]) return x;
    return VicTiming::kFrameWidth;
}

} // namespace

// RSEL picks the compare lines: 25 rows open the border at line 51 and close it at 251, 24 rows at
// 55 and 247. The top compare opens it only with DEN set, and a compare not met leaves it as it is:
// RSEL cleared after line 247 and before 251 keeps the border open through the frame's end and the
// next top.
TEST(VicBorder, VerticalFlipFlopComparesFor24Or25Rows) {
    struct Case {
        const char* name;
        uint8_t d011;
        int switchLine;   // from this line $D011 holds `after` (-1: never)
        uint8_t after;
        std::vector<bool> closed;
    };
    const Case cases[] = {
        {"25 rows", 0x1B, -1, 0, openBetween(51, 251)},
        {"24 rows", 0x13, -1, 0, openBetween(55, 247)},
        {"DEN clear", 0x0B, -1, 0, openBetween(0, 0)},
        {"RSEL cleared between the bottom compares", 0x1B, 249, 0x13, openBetween(51, kLines)},
    };
    for (const Case& tc : cases) {
        VicBorder border;
        border.reset();
        border.fitLines(kLines, false);
        const auto d011Of = [&](int line) { return tc.switchLine >= 0 && line >= tc.switchLine ? tc.after : tc.d011; };
        EXPECT_EQ(verticalPerLine(border, d011Of), tc.closed) << tc.name;
    }
}

// CSEL picks the compare positions of the main flip-flop: 40 columns open the border at frame x 31
// and close it at 351, 38 columns at 38 and 342. A line in the vertical border opens nowhere.
TEST(VicBorder, MainFlipFlopComparesFor38Or40Columns) {
    struct Case {
        uint8_t d016;
        bool vertical;
        int openX, closeX; // the mask's open run (openX == closeX: none)
    };
    for (const Case& tc : {Case{0x08, false, 31, 351}, Case{0x00, false, 38, 342}, Case{0x08, true, 351, 351}}) {
        VicBorder border;
        border.reset();
        border.fitLines(kLines, false);
        const int line = tc.vertical ? 20 : 100;
        verticalPerLine(border, [](int) { return uint8_t(0x1B); }, tc.d016);
        EXPECT_EQ(border.openX(), (tc.d016 & 0x08) ? 31 : 38);
        EXPECT_EQ(border.closeX(), (tc.d016 & 0x08) ? 351 : 342);
        std::array<uint8_t, VicTiming::kFrameWidth> mask{};
        const bool closedAtEnd = border.layOut(line, kLines, tc.d016, false, {}, mask);
        EXPECT_TRUE(closedAtEnd);
        for (int x = 0; x < VicTiming::kFrameWidth; ++x)
            EXPECT_EQ(mask[size_t(x)], x < tc.openX || x >= tc.closeX) << int(tc.d016) << " x " << x;
    }
}

// A compare sees a CSEL write made in the cycle that holds its X value (border-bm-ysh, border-250):
// cleared by a write logged before cycle 55 (made in the processor's phi2 of cycle 54) it meets the
// 38-column compare at frame x 342; before cycle 56 it dodges both right compares, and a cycle later
// the 40-column compare at frame x 351 has closed the border. The flip-flop the line leaves holds
// through the next line's left border.
TEST(VicBorder, BorderClosingFollowsColumnSelectWrites) {
    const struct {
        int cycle;      // the write is logged as standing before this cycle
        int closedFrom; // frame x from which the line shows border (384: open to the frame's end)
    } cases[] = {{55, 342}, {56, 384}, {57, 351}};
    for (const auto& tc : cases) {
        VicBorder border;
        border.reset();
        border.fitLines(kLines, false);
        verticalPerLine(border, [](int) { return uint8_t(0x1B); });
        border.lineDrawn(true);
        std::array<uint8_t, VicTiming::kFrameWidth> mask{};
        const std::vector<VicRegisterChange> clear{{uint8_t(VicChangeKind::D016), 100, uint32_t(tc.cycle), 0xD016, 0x08, 0x00}};
        border.lineDrawn(border.layOut(100, kLines, 0x08, true, clear, mask));
        EXPECT_EQ(firstChange(mask, 0), 31) << tc.cycle;
        EXPECT_EQ(firstChange(mask, 31), tc.closedFrom) << tc.cycle;
        EXPECT_EQ(border.closedAtStart(), tc.closedFrom < 384) << tc.cycle;

        // The next line, latched with CSEL clear and set again in its cycle 5.
        const std::vector<VicRegisterChange> set{{uint8_t(VicChangeKind::D016), 101, 5, 0xD016, 0x00, 0x08}};
        border.lineDrawn(border.layOut(101, kLines, 0x00, true, set, mask));
        if (tc.closedFrom < 384) {
            EXPECT_EQ(firstChange(mask, 0), 31) << tc.cycle;
            EXPECT_EQ(mask[0], 1) << tc.cycle;
        } else {
            EXPECT_EQ(mask[0], 0) << tc.cycle;
        }
        EXPECT_EQ(firstChange(mask, 31), 351) << tc.cycle;
        EXPECT_EQ(firstChange(mask, 351), 384) << tc.cycle;
    }
}

// A main flip-flop left clear by a dodged right compare opens a line of the vertical border too,
// up to the next right compare.
TEST(VicBorder, OpenMainFlipFlopShowsThroughTheVerticalBorder) {
    VicBorder border;
    border.reset();
    border.fitLines(kLines, false);
    verticalPerLine(border, [](int) { return uint8_t(0x1B); });
    ASSERT_TRUE(border.verticalAt(20));
    std::array<uint8_t, VicTiming::kFrameWidth> mask{};
    border.lineDrawn(false);
    EXPECT_TRUE(border.layOut(20, kLines, 0x08, false, {}, mask));
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(firstChange(mask, 0), 351);
    border.lineDrawn(true);
    border.layOut(20, kLines, 0x08, false, {}, mask);
    EXPECT_EQ(firstChange(mask, 0), VicTiming::kFrameWidth);
    EXPECT_EQ(mask[0], 1);
}

// The per-line log rebuilt from the latched $D016 of each line (after a load): the compare
// positions follow each line's CSEL, the live state is left as it was.
TEST(VicBorder, RebuiltTablesFollowEachLinesLatch) {
    VicRegisterLog registerLog;
    registerLog.resetLines(kLines);
    VicRegisterFile registers;
    registers.d016 = 0x00;
    registerLog.latchLine(120, registers);
    VicBorder border;
    border.reset();
    border.fitLines(kLines, false);
    border.startLine(5, 0x00);
    border.rebuildTables(kLines, registerLog, 0x1B);
    EXPECT_EQ(border.openXAt(119), 31);
    EXPECT_EQ(border.openXAt(120), 38);
    EXPECT_EQ(border.closeXAt(120), 342);
    EXPECT_TRUE(border.verticalAt(50));
    EXPECT_FALSE(border.verticalAt(51));
    EXPECT_TRUE(border.verticalAt(251));
    EXPECT_EQ(border.openX(), 38) << "the live compare positions are kept";
    EXPECT_TRUE(border.vertical());
}

// The cell lookups of the graphics sequencer, the earlier way: inside the display a cell draws what its
// column's c-access fetched for this row, else the line buffer; outside it the cell reads the video
// matrix and colour RAM through memory.
#include <algorithm>

#include "video/VicGraphics.h"

namespace {

// First and last line of the display window as the line's logged RSEL places it.
bool inVerticalWindow(int line, uint8_t loggedD011) {
    return (loggedD011 & 0x08) ? (line >= 51 && line <= 250) : (line >= 55 && line <= 246);
}

// The line's cell `column` is shown in display state, inside the frame's display.
bool insideDisplay(const VicGraphicsLine& in, int column) {
    const VicRowCounters& c = in.matrix.counters();
    return column >= in.matrix.renderCellFrom() && column < 40 && in.line >= 0 && in.line < in.lines &&
           inVerticalWindow(in.line, in.registerLog.latchedD011(in.line)) && c.firstBadlineY >= 0 && c.denSeenOn30;
}

// Matrix index of a column outside the display: the row the counters stand on plus the column.
int outsideMatrixIndex(const VicGraphicsLine& in, int column) {
    const VicRowCounters& c = in.matrix.counters();
    return (c.displayEnabled ? c.vmliBase : c.vcBase) + std::max(column, 0);
}

// The row's own copy of a slot when the bad line fetched it, else the line buffer's.
bool latchHolds(const VicGraphicsLine& in, size_t slot) {
    const VicMatrixLatch& latch = in.matrix.latch();
    return latch.valid && latch.base == in.matrix.renderVc() && latch.fetched[slot];
}

uint8_t matrixByteAt(const VicGraphicsLine& in, int column) {
    if (insideDisplay(in, column)) {
        const size_t slot = size_t(column - in.matrix.renderCellFrom());
        return latchHolds(in, slot) ? in.matrix.latch().codes[slot] : in.matrix.line().codes[slot];
    }
    if (!in.memory) return 0;
    const int x = std::clamp(31 + 8 * column, 0, VicTiming::kFrameWidth - 1);
    const uint16_t screen = uint16_t((in.timelines.d018At(x) >> 4) * 1024);
    return in.bus.read(in.memory, uint16_t(screen + outsideMatrixIndex(in, column)), in.line);
}

uint8_t colourNibbleAt(const VicGraphicsLine& in, int column) {
    if (insideDisplay(in, column)) {
        const size_t slot = size_t(column - in.matrix.renderCellFrom());
        return uint8_t((latchHolds(in, slot) ? in.matrix.latch().colors[slot] : in.matrix.line().colors[slot]) & 0x0F);
    }
    if (!in.memory) return 0;
    const int index = outsideMatrixIndex(in, column);
    const int row = std::clamp(index / 40, 0, 24);
    return uint8_t(in.memory->colorNibble(uint16_t(0xD800 + row * 40 + index % 40)) & 0x0F);
}

} // namespace

void VicGraphics::lookUpCells(const VicGraphicsLine& in) {
    for (int n = firstCell_; n <= lastCell_; ++n) {
        cellCodes_[size_t(n)] = matrixByteAt(in, n);
        cellColours_[size_t(n)] = colourNibbleAt(in, n);
    }
}

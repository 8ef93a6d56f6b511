// The cell lookups of the text and bitmap renderers, the earlier way: inside the display a cell draws
// what its column's c-access fetched for this row, else the line buffer; outside it the cell reads
// the video matrix and colour RAM through memory.
#include <algorithm>

#include "video/Vic.h"

namespace {

// First and last line of the display window as the line's logged RSEL places it.
bool inVerticalWindow(int line, uint8_t loggedD011) {
    return (loggedD011 & 0x08) ? (line >= 51 && line <= 250) : (line >= 55 && line <= 246);
}

} // namespace

void Vic::lookUpLineCells(int line) {
    for (int n = renderFirstCell_; n <= renderLastCell_; ++n) {
        cellCodes_[size_t(n)] = videoMatrixByteAt(n, line);
        cellColours_[size_t(n)] = colorNibbleAt(n, line);
    }
}

// The line's cell `column` is shown in display state, inside the frame's display.
bool Vic::cellInsideDisplay(int column, int line) const {
    return column >= renderCellFrom_ && column < 40 && line >= 0 && line < timing->lines &&
           inVerticalWindow(line, lineD011[size_t(line)]) && firstBadlineY >= 0 && denSeenOn30;
}

// Matrix index of a column outside the display: the row the counters stand on plus the column.
int Vic::outsideMatrixIndex(int column) const { return (displayEnabled ? vmliBase : vcBase) + std::max(column, 0); }

uint8_t Vic::videoMatrixByteAt(int column, int line) const {
    if (cellInsideDisplay(column, line)) {
        const size_t slot = size_t(column - renderCellFrom_);
        if (matrixLatch.valid && matrixLatch.base == renderVc_ && matrixLatch.fetched[slot])
            return matrixLatch.codes[slot];
        return videoMatrixLine.codes[slot];
    }
    if (!memory) return 0;
    const int x = std::clamp(31 + 8 * column, 0, kFrameWidth - 1);
    const uint16_t screen = uint16_t((d018Line_[size_t(x)] >> 4) * 1024);
    return vicRead(uint16_t(screen + outsideMatrixIndex(column)), line);
}

uint8_t Vic::colorNibbleAt(int column, int line) const {
    if (cellInsideDisplay(column, line)) {
        const size_t slot = size_t(column - renderCellFrom_);
        if (matrixLatch.valid && matrixLatch.base == renderVc_ && matrixLatch.fetched[slot])
            return uint8_t(matrixLatch.colors[slot] & 0x0F);
        return uint8_t(videoMatrixLine.colors[size_t(slot)] & 0x0F);
    }
    if (!memory) return 0;
    const int index = outsideMatrixIndex(column);
    const int row = std::clamp(index / 40, 0, 24);
    return uint8_t(memory->colorNibble(uint16_t(0xD800 + row * 40 + index % 40)) & 0x0F);
}

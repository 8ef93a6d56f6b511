// The cell lookups of the text and bitmap renderers: the matrix byte and colour nibble a cell of the
// line draws with.
#include "video/Vic.h"

void Vic::lookUpLineCells(int line) {
    for (int n = renderFirstCell_; n <= renderLastCell_; ++n) {
        cellCodes_[size_t(n)] = videoMatrixByteAt(n, line);
        cellColours_[size_t(n)] = colorNibbleAt(n, line);
    }
}

// Display-state cells take the line buffer from slot 0 on, whether this row's c-accesses filled it
// or an earlier row's did (the chip repeats the buffer on the lines between bad lines); cells shown
// in idle state read the matrix data as 0.
uint8_t Vic::videoMatrixByteAt(int column, int) const {
    const int slot = column - renderCellFrom_;
    return slot >= 0 && slot < 40 ? videoMatrixLine.codes[size_t(slot)] : 0;
}

uint8_t Vic::colorNibbleAt(int column, int) const {
    const int slot = column - renderCellFrom_;
    return slot >= 0 && slot < 40 ? uint8_t(videoMatrixLine.colors[size_t(slot)] & 0x0F) : 0;
}

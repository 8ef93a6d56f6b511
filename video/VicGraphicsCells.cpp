// The cell lookups of the graphics sequencer: the matrix byte and colour nibble a cell of the line
// draws with.
#include <algorithm>
#include <cstring>

#include "video/VicGraphics.h"

// Display-state cells take the line buffer from slot 0 on, whether this row's c-accesses filled it or
// an earlier row's did (the chip repeats the buffer on the lines between bad lines); cells shown in
// idle state read the matrix data as 0. The cells from the render cell on are slots 0.. of the line
// buffer, the cells before it read 0: two block copies.
void VicGraphics::lookUpCells(const VicGraphicsLine& in) {
    const int renderCellFrom = in.matrix.renderCellFrom();
    const VicVideoMatrixLine& buffer = in.matrix.line();
    const int from = std::clamp<int>(firstCell_, 0, 40);
    const int to = std::clamp<int>(lastCell_ + 1, from, 40);
    const int split = std::clamp<int>(renderCellFrom, from, to);
    std::fill(cellCodes_.begin() + from, cellCodes_.begin() + split, uint8_t(0));
    std::fill(cellColours_.begin() + from, cellColours_.begin() + split, uint8_t(0));
    // No display-state cell in the range: the line buffer is not read (its slot would lie before 0).
    if (split == to) return;
    const size_t slot = size_t(split - renderCellFrom);
    const size_t count = size_t(to - split);
    std::memcpy(cellCodes_.data() + split, buffer.codes.data() + slot, count);
    // The nibbles eight at a time.
    const uint8_t* in8 = buffer.colors.data() + slot;
    uint8_t* out = cellColours_.data() + split;
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t eight;
        std::memcpy(&eight, in8 + k, 8);
        eight &= 0x0F0F0F0F0F0F0F0Full;
        std::memcpy(out + k, &eight, 8);
    }
    for (; k < count; ++k) out[k] = uint8_t(in8[k] & 0x0F);
}

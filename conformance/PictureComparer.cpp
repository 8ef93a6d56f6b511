/*
 * Compares two machine pictures and a reference pixel by pixel and draws the result as three
 * panels. Positions are counted from the text window's corner, so pictures with borders of
 * different sizes line up, and border pixels left of or above the window have negative
 * coordinates. The comparison stores its area and one mark per pixel, row by row; the drawing
 * relies on that layout and must get the same machine and reference pictures.
 */
#include "conformance/PictureComparer.h"

#include <algorithm>

#include "conformance/ReferencePalette.h"

namespace {

// The index at window place (x, y), or nothing outside the picture.
int indexAt(const IndexedPicture& picture, int x, int y) {
    const int px = x + picture.cornerX;
    const int py = y + picture.cornerY;
    // Outside gives -1, so where the inverted picture has no such pixel, the machine's pixel is
    // unequal to it and is masked.
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return -1;
    return picture.at(px, py);
}

// A quarter of each channel: the shift moves low bits of one channel into the next, and the mask
// clears them. 0xFF8040 becomes 0x3FE010, then 0x3F2010.
uint32_t dimmed(uint32_t rgb) { return (rgb >> 2) & 0x3F3F3F; }

}  // namespace

PictureComparison PictureComparer::compare(const IndexedPicture& machine, const IndexedPicture& glyphsInverted,
                                           const IndexedPicture& reference) {
    PictureComparison result;
    // The area both pictures cover. Corner 32 and width 384 span x -32 to 351, corner 20 and width
    // 360 span -20 to 339; left is then -20, right 340 (exclusive) and the width 360.
    result.left = std::max(-machine.cornerX, -reference.cornerX);
    result.top = std::max(-machine.cornerY, -reference.cornerY);
    const int right = std::min(machine.width - machine.cornerX, reference.width - reference.cornerX);
    const int bottom = std::min(machine.height - machine.cornerY, reference.height - reference.cornerY);
    // Pictures that do not overlap give a negative span; 0 keeps the loops from running and the
    // reserve size valid.
    result.width = std::max(0, right - result.left);
    result.height = std::max(0, bottom - result.top);
    result.marks.reserve(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
    for (int y = result.top; y < result.top + result.height; ++y) {
        for (int x = result.left; x < result.left + result.width; ++x) {
            const int own = indexAt(machine, x, y);
            // Tested first: a masked pixel counts neither as compared nor as differing, whatever
            // the reference has there.
            if (own != indexAt(glyphsInverted, x, y)) {
                result.marks.push_back(PictureComparison::Masked);
                ++result.masked;
                continue;
            }
            ++result.compared;
            if (own == indexAt(reference, x, y)) {
                result.marks.push_back(PictureComparison::Same);
                continue;
            }
            result.marks.push_back(PictureComparison::Differs);
            // True for the first difference only, so the place kept is the topmost one, and the
            // leftmost in its row, in window coordinates.
            if (result.differing++ == 0) {
                result.firstX = x;
                result.firstY = y;
            }
        }
    }
    return result;
}

RgbPicture PictureComparer::sideBySide(const IndexedPicture& machine, const IndexedPicture& reference,
                                       const PictureComparison& comparison) {
    RgbPicture picture;
    const int panel = comparison.width;
    picture.width = 3 * panel + 2 * kGap;
    picture.height = comparison.height;
    // White everywhere first; the two gaps between the panels are not drawn over and stay so.
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height), 0xFFFFFF);
    for (int row = 0; row < comparison.height; ++row) {
        const int y = comparison.top + row;
        uint32_t* out = picture.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(picture.width);
        for (int column = 0; column < panel; ++column) {
            const int x = comparison.left + column;
            // Within the compared area both lookups hit their pictures, so -1 does not reach the
            // cast.
            const uint32_t own = ReferencePalette::rgbOf(static_cast<uint8_t>(indexAt(machine, x, y)));
            const uint32_t expected = ReferencePalette::rgbOf(static_cast<uint8_t>(indexAt(reference, x, y)));
            out[column] = own;
            out[panel + kGap + column] = expected;
            // A matching pixel keeps the dimmed reference colour, which makes the other two marks
            // stand out.
            uint32_t mark = dimmed(expected);
            switch (comparison.marks[static_cast<size_t>(row) * static_cast<size_t>(panel) + static_cast<size_t>(column)]) {
                case PictureComparison::Same: break;
                case PictureComparison::Masked: mark = kLeftOut; break;
                case PictureComparison::Differs: mark = kDiffering; break;
            }
            out[2 * (panel + kGap) + column] = mark;
        }
    }
    return picture;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conformance/IndexedPicture.h"
#include "conformance/RgbPicture.h"

// What held the machine's picture against the reference found. Places are in window coordinates: x
// and y from the text window's top-left corner (negative in the border above and left of it).
struct PictureComparison {
    enum Mark : uint8_t { Same, Masked, Differs };
    // The overlap of the two pictures.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    size_t compared = 0;   // pixels of the overlap held against the reference
    size_t masked = 0;     // pixels left out: they follow the glyphs of the character ROM
    size_t differing = 0;  // compared pixels whose colours differ
    int firstX = 0;        // the first differing pixel, row by row from the top (when any)
    int firstY = 0;
    std::vector<Mark> marks;  // one a pixel of the overlap, row after row

    bool matches() const { return differing == 0; }
};

// Holds a machine's picture against a reference picture of the same screen: the two are aligned at
// their text-window corners and every pixel of their overlap is compared as a palette index, except
// those that differ between the machine's two runs (the same program with every glyph of the
// character ROM inverted in the second): those pixels are drawn from the glyphs, and the glyphs of
// the free character ROM are not the original's.
class PictureComparer {
public:
    // `glyphsInverted` is the second run's picture; where it does not reach, a pixel is left out too.
    static PictureComparison compare(const IndexedPicture& machine, const IndexedPicture& glyphsInverted,
                                     const IndexedPicture& reference);
    // The machine's picture, the reference and the marks side by side, each the overlap's size: the
    // marks show compared pixels that match dimmed, left-out pixels dark grey and differing ones magenta.
    static RgbPicture sideBySide(const IndexedPicture& machine, const IndexedPicture& reference,
                                 const PictureComparison& comparison);

    static constexpr uint32_t kDiffering = 0xFF00FF;
    static constexpr uint32_t kLeftOut = 0x303030;
    static constexpr int kGap = 4;
};

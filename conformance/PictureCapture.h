#pragma once

#include <cstdint>
#include <optional>

#include "conformance/IndexedPicture.h"
#include "conformance/RunWatcher.h"

// Watches a picture run: before the program starts it sets the colours the original KERNAL leaves
// (border 14, background 6, cursor colour 14), then keeps the frames the VIC finishes with the cycle
// each was finished in, so that the picture at the run's end is the last frame complete by then. The
// run loop runs whole frames of the machine, whose ends need not fall on the chip's, so the end of a
// run may come before the last frame the loop saw finish; the one before it is kept too.
class PictureCapture : public RunWatcher {
public:
    void starting(Computer& computer) override;
    void frameRan(Computer& computer, uint64_t cyclesSoFar) override;

    // The last frame finished at or before run cycle `end`; nothing when none was.
    std::optional<IndexedPicture> pictureAt(uint64_t end) const;

    // Where the machine's frame has the text window's top-left corner: the first pixel of raster line
    // $33 at sprite X 24, in the frame the VIC draws for its standard.
    static void placeCorner(const Computer& computer, IndexedPicture& frame);

    static constexpr uint8_t kBorder = 14;
    static constexpr uint8_t kBackground = 6;
    static constexpr uint8_t kCursorColour = 14;

private:
    struct Finished {
        int64_t cycle = 0;  // run cycle at which the VIC finished it (negative: before the run)
        IndexedPicture frame;
    };
    std::optional<Finished> latest;
    std::optional<Finished> before;
};

#pragma once

#include <cstdint>
#include <optional>

#include "conformance/IndexedPicture.h"
#include "conformance/RunWatcher.h"

// Watches a picture run: before the program starts it sets the colours the original KERNAL leaves
// (border 14, background 6, cursor colour 14, colour RAM in the cursor colour, as its screen clear
// fills it), then keeps the frames the VIC finishes with the cycle each was finished in. The picture
// is the frame the chip was drawing when the run ended, once it is finished: a program that reports
// as soon as its screen is set up does so in the first frame that shows it, and the reference pictures
// show that frame. The run loop runs whole frames of the machine, whose ends need not fall on the
// chip's, so the frame before the latest is kept too.
class PictureCapture : public RunWatcher {
public:
    void starting(Computer& computer) override;
    void frameRan(Computer& computer, uint64_t cyclesSoFar) override;

    // The first frame finished after run cycle `end` (the one in progress then); nothing when none was.
    std::optional<IndexedPicture> pictureAt(uint64_t end) const;
    bool needsFramesAfter(uint64_t end) const override;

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

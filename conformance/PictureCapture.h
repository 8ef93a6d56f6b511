#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "conformance/IndexedPicture.h"
#include "conformance/RunWatcher.h"

// Watches a picture run: before the program starts it sets the colours the original KERNAL leaves
// (border 14, background 6, the other backgrounds and the sprites as its VIC set-up writes them,
// cursor colour 14, colour RAM in the cursor colour, as its screen clear fills it), then keeps the
// frames the VIC finishes with the cycle each was finished in. The picture is the screen as it stands
// when the run ends: the lines the beam has drawn in the frame in progress, the frame before it below
// the beam (a program that reports as soon as its screen is set up does so in the first frame that
// shows it; one that reports right after a frame starts leaves the frame before on the screen). The
// run loop runs on until the frame in progress is finished.
class PictureCapture : public RunWatcher {
public:
    void starting(Computer& computer) override;
    void frameRan(Computer& computer, uint64_t cyclesSoFar) override;

    // The screen at run cycle `end`: the frame in progress then down to the beam, the one finished
    // before it below; nothing while the frame in progress is not finished.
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
    // The last frames finished, oldest first.
    static constexpr size_t kKeptFrames = 3;
    std::vector<Finished> kept;
    int cyclesPerLine = 63;
    int firstFrameLine = 0;  // the raster line of the frame's first row
};

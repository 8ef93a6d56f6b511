/*
 * Collects finished VIC frames during a run and afterwards puts together what the screen showed at
 * a given cycle. Frames are stored in the order they finish, each with its run cycle worked out
 * from the raster position. The picture is then joined from two neighbours: rows the beam had
 * passed come from the frame being drawn, the rest from the one before. The per-line cycle count
 * and first frame line needed for that are noted as frames come in, so frames must have been
 * received before a picture is asked for.
 */
#include "conformance/PictureCapture.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "board/Memory.h"
#include "frontend/IO.h"
#include "program/Computer.h"
#include "video/Vic.h"
#include "video/VicTiming.h"

namespace {

// The colour registers $D020-$D02E as the original KERNAL's VIC set-up leaves them: border, the four
// backgrounds, the two sprite multicolours, then sprites 0 to 7 in colours 1-7 and 12.
constexpr uint16_t kColourRegisters = 0xD020;
constexpr std::array<uint8_t, 15> kOriginalColours = {PictureCapture::kBorder, PictureCapture::kBackground, 1, 2, 3, 4, 0,
                                                      1, 2, 3, 4, 5, 6, 7, 12};
constexpr uint16_t kCursorColourAddress = 0x0286;
constexpr uint16_t kColourRam = 0xD800;
constexpr uint16_t kColourCells = 1000;
constexpr int kWindowTopLine = 0x33;
constexpr int kWindowLeftX = 24;

}  // namespace

void PictureCapture::starting(Computer& computer) {
    // As a user's POKEs would: READY leaves the I/O area banked in.
    Memory& memory = *computer.components.memory;
    for (size_t i = 0; i < kOriginalColours.size(); ++i) memory.write(uint16_t(kColourRegisters + i), kOriginalColours[i]);
    // The KERNAL prints in this colour, so text the program prints later matches the colour RAM
    // filled below.
    memory.write(kCursorColourAddress, kCursorColour);
    for (uint16_t cell = 0; cell < kColourCells; ++cell) memory.write(uint16_t(kColourRam + cell), kCursorColour);
    // Frames of an earlier run would carry cycles that mean nothing in this one.
    kept.clear();
}

void PictureCapture::frameRan(Computer& computer, uint64_t cyclesSoFar) {
    const Vic& vic = *computer.components.vic;
    // The chip finishes a frame as its raster line counter wraps to line 0.
    const int64_t sinceFinish = static_cast<int64_t>(vic.rasterLine) * vic.timing->cyclesPerLine + vic.rasterCycle;
    const int64_t finishedAt = static_cast<int64_t>(cyclesSoFar) - sinceFinish;
    // The same cycle means the chip has finished no new frame since the last call.
    if (!kept.empty() && kept.back().cycle == finishedAt) return;
    const IO& io = *computer.components.io;
    cyclesPerLine = vic.timing->cyclesPerLine;
    // The raster line that row 0 of the frame shows.
    firstFrameLine = vic.timing->firstDisplayLine - io.borderSize;
    Finished finished;
    finished.cycle = finishedAt;
    finished.frame.width = io.frameWidth;
    finished.frame.height = io.frameHeight;
    finished.frame.indices = io.frontFrame;
    placeCorner(computer, finished.frame);
    if (kept.size() == kKeptFrames) kept.erase(kept.begin());
    kept.push_back(std::move(finished));
}

std::optional<IndexedPicture> PictureCapture::pictureAt(uint64_t end) const {
    const int64_t at = static_cast<int64_t>(end);
    // The first frame finished after the end is the one the beam was drawing then; a frame
    // finished exactly at the end counts as already shown.
    const auto drawing = std::find_if(kept.begin(), kept.end(), [at](const Finished& f) { return f.cycle > at; });
    if (drawing == kept.end()) return std::nullopt;
    // Without an earlier frame from within the run there is nothing of the program's to show below
    // the beam, so the whole frame is taken.
    if (drawing == kept.begin() || std::prev(drawing)->cycle <= 0) return drawing->frame;
    // The lines the beam has drawn by the end come from the frame in progress, the rest still show the
    // frame before it.
    const Finished& shown = *std::prev(drawing);
    const int64_t intoFrame = at - shown.cycle;
    const int beamRow = static_cast<int>(intoFrame / cyclesPerLine) - firstFrameLine;
    const int beamX = static_cast<int>(intoFrame % cyclesPerLine) * 8 - Vic::kFramePixel;
    IndexedPicture picture = shown.frame;
    const IndexedPicture& next = drawing->frame;
    for (int y = 0; y < std::min(picture.height, next.height); ++y) {
        if (y > beamRow) break;
        // Rows above the beam are replaced whole, its own row up to the beam; the clamp covers a
        // beam left or right of the visible picture.
        const int drawnTo = y < beamRow ? picture.width : std::clamp(beamX, 0, picture.width);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        std::copy_n(next.indices.begin() + static_cast<std::ptrdiff_t>(row), drawnTo,
                    picture.indices.begin() + static_cast<std::ptrdiff_t>(row));
    }
    return picture;
}

bool PictureCapture::needsFramesAfter(uint64_t end) const {
    // The same strict comparison as in pictureAt, so once this is false a picture can be found.
    return kept.empty() || kept.back().cycle <= static_cast<int64_t>(end);
}

void PictureCapture::placeCorner(const Computer& computer, IndexedPicture& frame) {
    const Vic& vic = *computer.components.vic;
    // Searches one raster line, 8 pixels a cycle, for the first pixel at the window's sprite X;
    // the corner is then counted from the frame's left edge.
    for (int pixel = 0; pixel < 8 * vic.timing->cyclesPerLine; ++pixel) {
        if (vic.timing->rasterXAtPixel(pixel) == kWindowLeftX) {
            frame.cornerX = pixel - Vic::kFramePixel;
            break;
        }
    }
    frame.cornerY = kWindowTopLine - vic.timing->firstDisplayLine + computer.components.io->borderSize;
}

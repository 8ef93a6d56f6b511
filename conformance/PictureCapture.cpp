#include "conformance/PictureCapture.h"

#include "board/Memory.h"
#include "frontend/IO.h"
#include "program/Computer.h"
#include "video/Vic.h"
#include "video/VicTiming.h"

namespace {

constexpr uint16_t kBorderRegister = 0xD020;
constexpr uint16_t kBackgroundRegister = 0xD021;
constexpr uint16_t kCursorColourAddress = 0x0286;
constexpr uint16_t kColourRam = 0xD800;
constexpr uint16_t kColourCells = 1000;
constexpr int kWindowTopLine = 0x33;
constexpr int kWindowLeftX = 24;

}  // namespace

void PictureCapture::starting(Computer& computer) {
    // As a user's POKEs would: READY leaves the I/O area banked in.
    Memory& memory = *computer.components.memory;
    memory.write(kBorderRegister, kBorder);
    memory.write(kBackgroundRegister, kBackground);
    memory.write(kCursorColourAddress, kCursorColour);
    for (uint16_t cell = 0; cell < kColourCells; ++cell) memory.write(uint16_t(kColourRam + cell), kCursorColour);
    latest.reset();
    before.reset();
}

void PictureCapture::frameRan(Computer& computer, uint64_t cyclesSoFar) {
    const Vic& vic = *computer.components.vic;
    // The chip finishes a frame as its raster line counter wraps to line 0.
    const int64_t sinceFinish = static_cast<int64_t>(vic.rasterLine) * vic.timing->cyclesPerLine + vic.rasterCycle;
    const int64_t finishedAt = static_cast<int64_t>(cyclesSoFar) - sinceFinish;
    if (latest && latest->cycle == finishedAt) return;
    const IO& io = *computer.components.io;
    Finished finished;
    finished.cycle = finishedAt;
    finished.frame.width = io.frameWidth;
    finished.frame.height = io.frameHeight;
    finished.frame.indices = io.frontFrame;
    placeCorner(computer, finished.frame);
    before = std::move(latest);
    latest = std::move(finished);
}

std::optional<IndexedPicture> PictureCapture::pictureAt(uint64_t end) const {
    for (const std::optional<Finished>* candidate : {&before, &latest}) {
        if (*candidate && (*candidate)->cycle > static_cast<int64_t>(end)) return (*candidate)->frame;
    }
    return std::nullopt;
}

bool PictureCapture::needsFramesAfter(uint64_t end) const {
    return !latest || latest->cycle <= static_cast<int64_t>(end);
}

void PictureCapture::placeCorner(const Computer& computer, IndexedPicture& frame) {
    const Vic& vic = *computer.components.vic;
    for (int pixel = 0; pixel < 8 * vic.timing->cyclesPerLine; ++pixel) {
        if (vic.rasterXAtPixel(pixel) == kWindowLeftX) {
            frame.cornerX = pixel - Vic::kFramePixel;
            break;
        }
    }
    frame.cornerY = kWindowTopLine - vic.timing->firstDisplayLine + computer.components.io->borderSize;
}

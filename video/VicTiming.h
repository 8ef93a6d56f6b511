#pragma once

#include <algorithm>
#include <cstdint>

#include "vocabulary/VideoMode.h"

// Raster geometry and fixed cycle positions of one video standard. Two constant instances exist;
// `Vic::timing` points at the active one. Cycles count from 0: cycle 0 is the one in which the raster
// counter steps (the first cycle of a line on the chip's own diagrams).
struct VicTiming {
    uint16_t lines;               // raster lines per frame
    uint8_t cyclesPerLine;        // bus cycles per raster line
    uint8_t frameRate;            // nominal frames per second (informative)
    int32_t displayHeight;        // picture rows; the frame is displayHeight + 64 rows high
    int32_t firstDisplayLine;     // raster line drawn on frame row 32
    int32_t badlineWindowFirst;   // first cycle of the bad-line BA hold; also latches the next line
    int32_t badlineWindowLast;    // last cycle of the bad-line BA hold
    int32_t cycleZeroX;           // sprite X coordinate at the start of cycle 0
    int32_t matrixFetchFirst;     // first matrix (c-access) cycle of a bad line
    int32_t matrixFetchLast;      // last matrix cycle (40 in all)
    int32_t refreshFirst;         // first of the five refresh cycles
    int32_t graphicsFetchFirst;   // first of the 40 g-accesses (phi1)
    int32_t spritePointerCycle[8]; // p-access in phi1, first s-access in phi2; two more in the next cycle

    // The frame the chip draws is 384 pixels wide. A line's pixels count from the start of cycle 0,
    // eight a cycle (520 on the 6567R8, 504 on the 6569); line pixel p shows on frame x p - 93 in both
    // standards, so that sprite X 24 falls on the first pixel of the 40-column window (frame x 31).
    static constexpr int kFrameWidth = 384;
    static constexpr int kLineBufferSize = 528;
    static constexpr int kFramePixel = 93;

    static const VicTiming& pal();
    static const VicTiming& ntsc();
    static const VicTiming& forMode(VideoMode mode) { return mode == VideoMode::NTSC ? ntsc() : pal(); }

    uint32_t cyclesPerFrame() const { return uint32_t(lines) * cyclesPerLine; }
    // `cycle` brought into 0..cyclesPerLine-1 (slots of the line's end wrap to its start).
    int wrapCycle(int cycle) const {
        cycle %= int(cyclesPerLine);
        return cycle < 0 ? cycle + cyclesPerLine : cycle;
    }
    // A write made before cycle c lands in the processor's phi2 of cycle c - 1 and shows from the first
    // pixel of cycle c: the frame x it shows from.
    static int cycleToX(int cycle) { return std::clamp(8 * cycle - kFramePixel, 0, kFrameWidth); }
    // The cells whose g-access has run on a line when the chip stands before `cycle`.
    int cellsFetchedBefore(int cycle) const { return std::clamp(cycle - graphicsFetchFirst, 0, 40); }
    // The raster X counter at the start of `cycle` (the light pen's latch takes it).
    int rasterX(int cycle) const;
    // The raster X counter at line pixel `pixel`, as the sprites compare it.
    int rasterXAtPixel(int pixel) const;
};

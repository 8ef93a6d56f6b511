#pragma once

#include "vocabulary/VideoMode.h"

class Vic;
struct VicRegisterChunk;
struct VicRuntimeChunk;

// What loading the "VIC0"/"VICX" chunks and switching the video standard share, in both cores: a
// chunk's fields handed to the units, the chip's own bookkeeping rebuilt after a load, the frame moved
// to another standard. Each core's loader (Vic::loadState, VicStateLoad.cpp) checks what it takes
// from a file first and decides which of these run.
class VicStateLoader {
public:
    explicit VicStateLoader(Vic& vic) : vic(vic) {}

    // The registers of a "VIC0" payload as the file holds them; the raster line wraps into the frame
    // so no line table is indexed past its end, and waits for the "VICX" after it, which places it in
    // the frame of the standard it brings. Until a "VICX" says otherwise, the line is drawn from RAM.
    void adoptRegisters(const VicRegisterChunk& chunk);
    // Whether the raster line of the "VIC0" chunk before lies in the frame of the standard the chip
    // runs now (the one the "VICX" brought).
    bool lineFits() const;
    // The run-time fields of "VICX" except the per-line logs, checked as they were read
    // (readVicRuntimeChunk), with the raster line of the "VIC0" before them.
    void adoptRuntime(const VicRuntimeChunk& chunk);
    // The chip's own bookkeeping that no chunk carries, rebuilt after a load. A chunk that holds the
    // line in progress (version 8) goes on with its look-ahead, bank changes and watched span; from an
    // older one the line's collisions are raised when it is drawn, from the bank it shows now. Either
    // way the line is drawn with the bytes it kept. The bad-line condition is evaluated anew only for a
    // chunk without it.
    void settle();
    // The timing record, every per-line table and the position moved to `mode`'s frame.
    void switchStandard(VideoMode mode);
    // BA and AEC as the bus record of the position the chip stands at says.
    void driveBusLines();
    // The bases of character set, matrix and bitmap of the line being run (the monitor's).
    void updatePointers();

private:
    Vic& vic;
    bool lineLoaded = false; // adoptRuntime took a chunk that holds the line in progress
    bool liveLoaded = false; // ... and the bad-line condition as the chip last evaluated it
};

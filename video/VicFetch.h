#pragma once

#include <cstdint>

#include "video/VicCyclePlan.h"

class Vic;

// The chip's own memory accesses in phi1 of a cycle: the c-accesses of a bad line into the matrix
// unit's line buffer, each sprite's p-access and s-accesses into the sprite unit, and the idle access
// of a cycle that holds none. Each byte read stays on the chip's bus (Vic::busValue), where the
// processor's phi2 reads it from open I/O space. VicFetch.cpp decides which accesses a cycle holds
// and how the c-accesses are numbered (the early core numbers them its own way); VicFetchAccess.cpp
// makes each access.
//
// Functions of the Vic for those steps; they hold no state (the units do), and take the Vic itself
// rather than a view of it, so the per-cycle calls need no second pointer to reach it.
class VicFetch {
public:
    // Every access the cycle holds runs; a cycle without one reads the idle byte.
    static void cycle(Vic& vic, const VicCyclePlan::Cycle& ev, bool matrixCycle);
    // The p-access of `sprite` (with its first data byte when its DMA runs).
    static void spritePointer(Vic& vic, int sprite);

private:
    // The sprite accesses a cycle holds, in the chip's order: the data bytes of the sprite whose slot
    // it ends, then the next sprite's pointer; false when it holds none.
    static bool spriteAccesses(Vic& vic, const VicCyclePlan::Cycle& ev);
    // One c-access into line-buffer slot `index`; `floating`: made while the processor still holds the bus.
    static void matrixAccess(Vic& vic, int index, bool floating);
    // Data bytes `byteIndex` (0) or 1 and 2 of a sprite's row.
    static void spriteData(Vic& vic, int sprite, int byteIndex);

};

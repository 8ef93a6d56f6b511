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
// A view of the Vic for those steps; it holds no state (the units do).
class VicFetch {
public:
    explicit VicFetch(Vic& vic) : vic(vic) {}

    // Every access the cycle holds runs; a cycle without one reads the idle byte.
    void cycle(const VicCyclePlan::Cycle& ev, bool matrixCycle);
    // The p-access of `sprite` (with its first data byte when its DMA runs).
    void spritePointer(int sprite);

private:
    // The sprite accesses a cycle holds, in the chip's order: the data bytes of the sprite whose slot
    // it ends, then the next sprite's pointer; false when it holds none.
    bool spriteAccesses(const VicCyclePlan::Cycle& ev);
    // One c-access into line-buffer slot `index`; `floating`: made while the processor still holds the bus.
    void matrixAccess(int index, bool floating);
    // Data bytes `byteIndex` (0) or 1 and 2 of a sprite's row.
    void spriteData(int sprite, int byteIndex);

    Vic& vic;
};

// The chip's own memory accesses of a cycle: c-access, sprite pointer and sprite data.
#include <algorithm>

#include "video/Vic.h"

// Every access the cycle holds runs; a cycle without one reads the idle byte.
void Vic::performBusAccess(const CycleEvents& ev, bool matrixCycle) {
    const int line = rasterLine;
    bool accessed = false;
    if (matrixCycle) {
        // The c-access stores at VMLI, which the g-accesses made in display state so far have counted.
        const int c = rasterCycle;
        const int index = std::clamp(c - timing->graphicsFetchFirst - displayCellFrom() + 1, 0, 63);
        fetchMatrix(index, line, c < badLineBaFrom_ + 3);
        vmliFetchIndex = uint8_t(std::min(index + 1, 40));
        accessed = true;
    }
    accessed = performSpriteAccesses(ev) || accessed;
    if (!accessed) busValue = idleFetch(line);
}

// Bytes 1 and 2 of a sprite's row in the cycle after its pointer (byte 0 came with the pointer);
// false when the sprite's DMA is off.
bool Vic::fetchSpriteDataSlot(int sprite) {
    if (!sprites[size_t(sprite)].dma) return false;
    fetchSpriteData(sprite, cycleEvents_[size_t(rasterCycle)].dataByte, rasterLine);
    return true;
}

// The chip's own memory accesses of a cycle, the earlier way: the c-accesses of a row are numbered
// by a running counter that each access moves on, so the forty accesses of a sampled bad line fill
// columns 0-39 whichever cycle the window starts in.
#include "video/Vic.h"

// Every access the cycle holds runs (a sprite's data cycle, the next sprite's pointer and a
// c-access never give way to each other); a cycle without one reads the idle byte.
void Vic::performBusAccess(const CycleEvents& ev, bool matrixCycle) {
    const int line = rasterLine;
    bool accessed = false;
    if (matrixCycle) {
        // Only a bad line sampled at the row start fetches; a forty-first access does nothing.
        if (badLineSampled && vmliFetchIndex < 40) {
            fetchMatrix(vmliFetchIndex, line, rasterCycle < badLineBaFrom_ + 3);
            ++vmliFetchIndex;
        }
        accessed = true;
    }
    accessed = performSpriteAccesses(ev) || accessed;
    if (!accessed) busValue = idleFetch(line);
}

// The data byte of the cycle counted from the sprite's pointer cycle: the cycle after it fetches
// bytes 1 and 2. False when the sprite's DMA is off or the cycle holds none of its bytes.
bool Vic::fetchSpriteDataSlot(int sprite) {
    if (sprite < 0 || sprite > 7 || !sprites[size_t(sprite)].dma) return false;
    const int byte = timing->wrapCycle(rasterCycle - timing->spritePointerCycle[sprite]);
    if (byte < 1 || byte > 2) return false;
    fetchSpriteData(sprite, byte, rasterLine);
    return true;
}

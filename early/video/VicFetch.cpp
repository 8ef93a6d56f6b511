// The chip's own memory accesses of a cycle, the earlier way: the c-accesses of a row are numbered by
// a running counter that each access moves on, so the forty accesses of a sampled bad line fill
// columns 0-39 whichever cycle the window starts in.
#include "video/VicFetch.h"

#include <algorithm>

#include "video/Vic.h"

// Every access the cycle holds runs (a sprite's data cycle, the next sprite's pointer and a c-access
// never give way to each other); a cycle without one reads the idle byte.
void VicFetch::cycle(Vic& vic, const VicCyclePlan::Cycle& ev, bool matrixCycle) {
    bool accessed = false;
    if (matrixCycle) {
        // Only a bad line sampled at the row start fetches; a forty-first access does nothing.
        const VicRowCounters& counters = vic.matrix.counters();
        if (counters.badLineSampled && counters.vmliFetchIndex < 40) {
            const int index = counters.vmliFetchIndex;
            matrixAccess(vic, index, vic.matrix.processorHoldsBus(vic.rasterCycle));
            vic.matrix.setFetchIndex(index + 1);
        }
        accessed = true;
    }
    accessed = spriteAccesses(vic, ev) || accessed;
    if (!accessed) vic.busValue = vic.bus.idleFetch(vic.memory, vic.rasterLine);
}

// The data byte of the cycle counted from the sprite's pointer cycle: the cycle after it fetches bytes
// 1 and 2; none when the sprite's DMA is off or the cycle holds none of its bytes.
bool VicFetch::spriteAccesses(Vic& vic, const VicCyclePlan::Cycle& ev) {
    bool accessed = false;
    const int sprite = ev.dataSprite;
    if (sprite >= 0 && sprite <= 7 && vic.sprites.sprite(sprite).dma) {
        const int byte = vic.timing->wrapCycle(vic.rasterCycle - vic.timing->spritePointerCycle[sprite]);
        if (byte >= 1 && byte <= 2) {
            spriteData(vic, sprite, byte);
            accessed = true;
        }
    }
    if (ev.pointerSprite >= 0) {
        spritePointer(vic, ev.pointerSprite);
        accessed = true;
    }
    return accessed;
}

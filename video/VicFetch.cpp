// Which accesses a cycle holds: the c-access of a matrix cycle at the slot VMLI counts, the data bytes
// of the sprite whose slot the cycle ends, the next sprite's pointer.
#include "video/VicFetch.h"

#include <algorithm>

#include "video/Vic.h"

void VicFetch::cycle(Vic& vic, const VicCyclePlan::Cycle& ev, bool matrixCycle) {
    bool accessed = false;
    if (matrixCycle) {
        // The c-access stores at VMLI, which the g-accesses made in display state so far have counted.
        const int c = vic.rasterCycle;
        const int index = vic.matrix.accessSlot(c, vic.timing->graphicsFetchFirst);
        matrixAccess(vic, index, vic.matrix.processorHoldsBus(c));
        vic.matrix.setFetchIndex(std::min(index + 1, 40));
        accessed = true;
    }
    accessed = spriteAccesses(vic, ev) || accessed;
    if (!accessed) vic.busValue = vic.bus.idleFetch(vic.memory, vic.rasterLine);
}

// Bytes 1 and 2 of a sprite's row come in the cycle after its pointer (byte 0 came with the pointer).
bool VicFetch::spriteAccesses(Vic& vic, const VicCyclePlan::Cycle& ev) {
    bool accessed = false;
    if (ev.dataSprite >= 0 && vic.sprites.sprite(ev.dataSprite).dma) {
        spriteData(vic, ev.dataSprite, ev.dataByte);
        accessed = true;
    }
    if (ev.pointerSprite >= 0) {
        spritePointer(vic, ev.pointerSprite);
        accessed = true;
    }
    return accessed;
}

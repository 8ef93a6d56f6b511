// The accesses of a cycle the cycle loop could not name from the plan: c-accesses and sprite data.
#include "video/Vic.h"

void Vic::performBusAccess(const VicCyclePlan::Cycle& ev, bool matrixCycle) {
    bool accessed = false;
    if (matrixCycle) {
        // The c-access stores at VMLI, which the g-accesses made in display state so far have counted.
        const int c = rasterCycle;
        const int index = matrix.accessSlot(c, timing->graphicsFetchFirst);
        fetchMatrix(index, matrix.processorHoldsBus(c));
        matrix.setFetchIndex(std::min(index + 1, 40));
        accessed = true;
    }
    accessed = performSpriteAccesses(ev) || accessed;
    if (!accessed) busValue = bus.idleFetch(memory, rasterLine);
}

// Bytes 1 and 2 of a sprite's row come in the cycle after its pointer (byte 0 came with the pointer).
bool Vic::performSpriteAccesses(const VicCyclePlan::Cycle& ev) {
    bool accessed = false;
    if (ev.dataSprite >= 0 && sprites.sprite(ev.dataSprite).dma) {
        fetchSpriteData(ev.dataSprite, ev.dataByte);
        accessed = true;
    }
    if (ev.pointerSprite >= 0) {
        fetchSpritePointer(ev.pointerSprite);
        accessed = true;
    }
    return accessed;
}

// The per-cycle events of a line and the bus record of any cycle of the frame, the earlier way: the
// events are found by their cycle numbers, and the record carries no event markers.
#include "video/Vic.h"

// The same events in the same cycles and order as the line's plan; only the collision cycles, which
// depend on where the line's sprites stand, come from the plan.
void Vic::runCycleEvents(const CycleEvents& ev) {
    const int c = rasterCycle;
    if (c == spriteLookAheadCycle()) predictCollisions(false, kForeseeSprites);
    switch (c) {
    case 0:
        if (rasterLine == 0) frameStart();
        if (rasterLine == 48) denSeenOn30 = (d011 & 0x10) != 0;
        lineSetup();
        if (rasterLine != 0) compareRaster(rasterLine);
        break;
    case 1:
        if (rasterLine == 0) compareRaster(0);
        break;
    case 13: checkBadLine(); break;
    case 14: stepSpriteBase(2); break;
    case 15:
        stepSpriteBase(1);
        predictCollisions(false, kForeseeBackground);
        break;
    default: break;
    }
    if (ev.events & kEvCollision) applyCollisions(c);
    switch (c) {
    case 54: checkSpriteDma(true); break;
    case 55: checkSpriteDma(false); break;
    case 57:
        loadSpriteCounters();
        decideDisplay();
        break;
    default: break;
    }
    if (c == timing->badlineWindowFirst) latchNextLine();
    if (c == timing->cyclesPerLine - 1) {
        carryStraddlingSlot();
        updateVerticalBorder(rasterLine);
    }
}

// The owner follows the bad line sampled at the row start; the matrix column counts from the latch
// cycle (on PAL 1-39 over cycles 15-53 and -1 at 54).
VicBusCycleInfo Vic::busCycleInfo(int r, int c) const {
    VicBusCycleInfo info = busSlotRecord(r, c, badLineSampled);
    if (info.owner == VicBusSlot::CharMatrix) {
        const int column = c - timing->badlineWindowFirst;
        info.matrixColumn = column >= 0 && column <= 39 ? column : -1;
    }
    return info;
}

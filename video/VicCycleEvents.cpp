// The per-cycle events of a line and the bus record of any cycle of the frame.
#include "video/Vic.h"

// Cycle 0 starts the frame (line 0) and the line; the rest run where the line's plan marks them, in
// the plan's order.
void Vic::runCycleEvents(const CycleEvents& ev) {
    const int c = rasterCycle;
    if (c == 0) {
        if (rasterLine == 0) frameStart();
        if (rasterLine == 48) denSeenOn30 = (d011 & 0x10) != 0;
    }
    if (ev.events & kEvCycle0) {
        lineSetup();
        if (rasterLine != 0) compareRaster(rasterLine);
    }
    if ((ev.events & kEvLineZeroCompare) && rasterLine == 0) {
        compareRaster(0);
        rearmLightPen();
    }
    if (ev.events & kEvCycle14) checkBadLine();
    if (ev.events & kEvMcBase2) stepSpriteBase(2);
    if (ev.events & kEvMcBase1) stepSpriteBase(1);
    if (ev.events & kEvPredictSprites) predictCollisions(false, kForeseeSprites);
    if (ev.events & kEvPredict) predictCollisions(false, kForeseeBackground);
    if (ev.events & kEvCollision) applyCollisions(c);
    if (ev.events & kEvSpriteCheck1) checkSpriteDma(true);
    if (ev.events & kEvSpriteCheck2) checkSpriteDma(false);
    if (ev.events & kEvSpriteDisplay) loadSpriteCounters();
    if (ev.events & kEvCycle58) decideDisplay();
    if (ev.events & kEvLatch) latchNextLine();
    if (ev.events & kEvLast) {
        carryStraddlingSlot();
        updateVerticalBorder(rasterLine);
    }
}

VicBusCycleInfo Vic::busCycleInfo(int r, int c) const {
    VicBusCycleInfo info = busSlotRecord(r, c, liveBadLine_);
    if (r < 0 || r >= timing->lines || c < 0 || c >= timing->cyclesPerLine) return info;
    // The markers are the cycle loop's own plan, so the view cannot drift from the chip.
    const uint16_t events = cycleEvents_[size_t(c)].events;
    info.cycle0 = events & kEvCycle0;
    info.cycle14 = events & kEvCycle14;
    info.cycle15 = events & kEvMcBase1;
    info.cycle58 = events & kEvCycle58;
    info.latchCycle = events & kEvLatch;
    if (info.owner == VicBusSlot::CharMatrix) info.matrixColumn = c - timing->matrixFetchFirst;
    return info;
}

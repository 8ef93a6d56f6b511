#include "video/VicBusRecord.h"

VicBusCycleInfo VicBusRecord::of(const Vic& vic, int raster, int cycle) {
    VicBusCycleInfo info = slot(vic, raster, cycle, vic.matrix.liveBadLine());
    if (raster < 0 || raster >= vic.timing->lines || cycle < 0 || cycle >= vic.timing->cyclesPerLine) return info;
    // The markers are the cycle loop's own plan, so the view cannot drift from the chip.
    const uint16_t events = vic.plan.at(cycle).events;
    info.cycle0 = events & VicCyclePlan::kEvCycle0;
    info.cycle14 = events & VicCyclePlan::kEvCycle14;
    info.cycle15 = events & VicCyclePlan::kEvMcBase1;
    info.cycle58 = events & VicCyclePlan::kEvCycle58;
    info.latchCycle = events & VicCyclePlan::kEvLatch;
    if (info.owner == VicBusSlot::CharMatrix) info.matrixColumn = cycle - vic.timing->matrixFetchFirst;
    return info;
}

// The monitor's bus record, the earlier way: the record carries no event markers, the owner follows
// the bad line sampled at the row start and the matrix column counts from the latch cycle (on PAL 1-39
// over cycles 15-53 and -1 at 54).
#include "video/VicBusRecord.h"

VicBusCycleInfo VicBusRecord::of(const Vic& vic, int raster, int cycle) {
    VicBusCycleInfo info = slot(vic, raster, cycle, vic.matrix.counters().badLineSampled);
    if (info.owner == VicBusSlot::CharMatrix) {
        const int column = cycle - vic.timing->badlineWindowFirst;
        info.matrixColumn = column >= 0 && column <= 39 ? column : -1;
    }
    return info;
}

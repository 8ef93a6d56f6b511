/*
 * Collects the processor's cycle count and the raster position into one trace stamp, leaving at
 * their defaults the fields whose source is null.
 */
#include "board/CIATraceStamp.h"

#include "cpu/CPU.h"
#include "video/Vic.h"

TraceTimestamp CIATraceStamp::of(const TraceManager* traceManager, const CPU* cpu, const Vic* vic) {
    TraceTimestamp stamp;
    if (traceManager == nullptr) return stamp;
    if (cpu != nullptr) stamp.cycles = cpu->totalCycles;
    if (vic != nullptr) {
        stamp.rasterLine = vic->rasterLine;
        // Eight dots pass in each raster cycle, so cycle 10 becomes dot 80.
        stamp.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    return stamp;
}

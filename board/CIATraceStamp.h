#pragma once

#include "diagnostics/TraceTimestamp.h"

class CPU;
class TraceManager;
class Vic;

// The stamp of a CIA's trace lines, the same for every CIA of both cores: all zero without a trace
// manager (nothing is traced then), else the processor's cycles and the raster position where the
// machine has them.
class CIATraceStamp {
public:
    static TraceTimestamp of(const TraceManager* traceManager, const CPU* cpu, const Vic* vic);
};

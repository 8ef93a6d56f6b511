#pragma once

#include <cstdint>

// Machine time attached to every stamped trace line. Components fill it the same way:
// all zero without a trace manager; raster fields from the VIC (0 without one); cycles from the
// C64 processor's total cycle count (0 without one).
struct TraceTimestamp {
    uint64_t cycles = 0;
    uint16_t rasterLine = 0;
    uint16_t rasterDot = 0;  // VIC cycle within the line times 8, truncated to 16 bits
};

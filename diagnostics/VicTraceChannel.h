#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class TraceLog;

// The VIC's raster line: where the beam is, the interrupt line and the raster registers.
class VicTraceChannel {
public:
    explicit VicTraceChannel(TraceLog& log) : log_(log) {}

    void raster(uint16_t line, uint16_t dot, bool irq, uint8_t d011, uint8_t d012, const TraceTimestamp& t);

private:
    TraceLog& log_;
};

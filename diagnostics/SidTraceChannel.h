#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class TraceLog;

// The SID's register writes, by register name.
class SidTraceChannel {
public:
    explicit SidTraceChannel(TraceLog& log) : log_(log) {}

    void write(uint16_t reg, uint8_t value, const TraceTimestamp& t);

private:
    TraceLog& log_;
};

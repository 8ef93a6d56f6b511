#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class TraceLog;

// The lines of both CIAs (the chip number tells them apart): interrupts and timers.
class CiaTraceChannel {
public:
    explicit CiaTraceChannel(TraceLog& log) : log_(log) {}

    void irq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t);
    void timer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t);

private:
    TraceLog& log_;
};

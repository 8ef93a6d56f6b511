#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class TraceLog;

// The cartridge's bank switches: the mapper, its bank and the ROML/ROMH windows.
class CartTraceChannel {
public:
    explicit CartTraceChannel(TraceLog& log) : log_(log) {}

    void bank(std::string_view mapperName, int bank, uint16_t windowStart, uint16_t windowEnd,
              const TraceTimestamp& t);

private:
    TraceLog& log_;
};

/*
 * Offers one call per kind of memory event, each taking all the values it prints, so the channel
 * never has to query the memory map.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class TraceLog;

// The memory map's lines: traced accesses and the PLA's modes, port writes and resolutions.
class MemoryTraceChannel {
public:
    explicit MemoryTraceChannel(TraceLog& log) : log_(log) {}

    void access(std::string_view kind, uint16_t address, uint8_t value, uint16_t pc, const TraceTimestamp& t);
    void plaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram, const TraceTimestamp& t);
    void plaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen, bool hiram,
                      bool loram, const TraceTimestamp& t);
    void plaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr, uint8_t mode,
                    bool game, bool exrom, bool charen, bool hiram, bool loram, const TraceTimestamp& t);

private:
    // Held by reference and not owned: the log must outlive this channel, and the channel cannot
    // be reassigned to another.
    TraceLog& log_;
};

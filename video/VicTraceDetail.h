#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "diagnostics/TraceManager.h"

// The detail bits of the VIC trace category and the hex text of its lines, shared by the sources the
// chip is split into.
namespace vicTrace {

inline constexpr uint64_t kDetailRaster = 1ull << 8;
inline constexpr uint64_t kDetailIrq = 1ull << 9;
inline constexpr uint64_t kDetailReg = 1ull << 10;
inline constexpr uint64_t kDetailBadline = 1ull << 11;
inline constexpr uint64_t kDetailSprite = 1ull << 12;
inline constexpr uint64_t kDetailBus = 1ull << 13;
inline constexpr uint64_t kDetailEvent = 1ull << 14;

// The trace is on for any of `details`: the one test a hot path makes before it builds a trace line.
inline bool on(const TraceManager* trace, uint64_t details) { return trace && trace->isVicEnabled(details); }

inline std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

} // namespace vicTrace

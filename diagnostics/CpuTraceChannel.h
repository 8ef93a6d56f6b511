#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class ITraceRegisterSource;
class TraceLog;

// The processor's executed-instruction line: PC, opcode and the registers after it.
class CpuTraceChannel {
public:
    explicit CpuTraceChannel(TraceLog& log) : log_(log) {}

    void exec(const ITraceRegisterSource& cpu, uint16_t pc, uint8_t opcode, const TraceTimestamp& t);

private:
    TraceLog& log_;
};

#pragma once

#include <cstdint>

// The processor registers an exec trace line prints after the opcode.
struct TraceRegisters {
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0;
    uint8_t sr = 0;
};

// What the trace manager reads from the processor. The trace sits below the processor, so it owns
// this view and the CPU implements it; it is read only while exec tracing is on, once per traced
// instruction.
class ITraceRegisterSource {
public:
    virtual TraceRegisters traceRegisters() const = 0;

protected:
    ~ITraceRegisterSource() = default;
};

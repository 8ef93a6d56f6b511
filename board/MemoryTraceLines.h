#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class ProcessorPort;
struct MemoryLinks;

// The trace and log lines the memory map writes (processor accesses, I/O register accesses, the
// processor port), each only while its trace or the log is on. Made on the spot around the map's
// links: `MemoryTraceLines(links).io(...)`. Out of line, so the bus keeps one flag test inline.
class MemoryTraceLines {
public:
    explicit MemoryTraceLines(const MemoryLinks& links) : links(links) {}

    bool logging() const;
    void log(std::string_view message) const;
    // Whether the memory trace of one kind of detail is on.
    bool traced(uint64_t details) const;
    TraceTimestamp stamp() const;

    void cpuAccess(bool isWrite, uint16_t address, uint8_t value) const;
    void io(const char* kind, const char* chip, uint16_t reg, uint16_t address, const uint8_t* value) const;
    void portRead(uint16_t address, const ProcessorPort& port, uint8_t value) const;
    void portWrite(bool directionRegister, uint8_t value, uint8_t effective) const;
    // The port's effect on the datasette motor and the PLA.
    void portEffect(uint32_t effective) const;

private:
    const MemoryLinks& links;
};

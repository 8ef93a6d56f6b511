#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/TraceTimestamp.h"

class CPU;
class TraceManager;
class Vic;

// An early CIA's trace lines, made on the spot from the chip's collaborators (the chip's trace()):
// the chip asks whether a detail is on before it builds a line's text, and every line carries the
// processor's cycle and the raster position. Without a trace manager nothing is on: that test is
// inline, as the chips ask on every full step, and the rest is out of line.
class CIATraceOutput {
public:
    CIATraceOutput(int chip, TraceManager* traceManager, const CPU* cpu, const Vic* vic)
        : chip(chip), traceManager(traceManager), cpu(cpu), vic(vic) {}

    bool on(uint64_t detailBit) const { return traceManager != nullptr && enabled(detailBit); }
    // See CIATraceStamp.
    TraceTimestamp stamp() const;
    void line(const std::string& text) const;
    // The interrupt flags and output, and a timer's underflow, while their detail is on.
    void irq(uint8_t flags, bool output) const {
        if (traceManager != nullptr) irqLine(flags, output);
    }
    void timer(char which, uint16_t value) const {
        if (traceManager != nullptr) timerLine(which, value);
    }
    // A line of one of the chip's units: the body after "[CIA<n>:<tag>] ".
    void tagged(const char* tag, const std::string& body) const;
    // Serial-bus lines: the IEC detail, tagged "IEC".
    bool iecOn() const;
    void iec(const std::string& body) const { tagged("IEC", body); }

private:
    bool enabled(uint64_t detailBit) const;
    void irqLine(uint8_t flags, bool output) const;
    void timerLine(char which, uint16_t value) const;

    int chip;
    TraceManager* traceManager;
    const CPU* cpu;
    const Vic* vic;
};

#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/TraceTimestamp.h"

class Vic;

// The text of the chip's trace lines and log lines, built from its state on the cold path: the cycle
// loop tests Vic::traceOn (or the logger) before it makes one of these, so a run without tracing
// builds no text.
class VicTrace {
public:
    explicit VicTrace(const Vic& vic);

    // [VIC:CYCLE] an event of the line's cycles, with the row counters.
    void cycleEvent(const char* event) const;
    // [VIC:BADLINE] the row of a bad line starts (cycle 13), one of its c-accesses.
    void badLineStart() const;
    void matrixFetch(int index, int vc, uint8_t code, uint8_t colour) const;
    // [VIC:SPR] one sprite's sequencer at a phase; `byteIndex` the data byte when one was fetched.
    void sprite(int sprite, const char* phase, int byteIndex = -1) const;
    // sprite() for each sprite of `mask`.
    void sprites(uint8_t mask, const char* phase) const;
    // A sprite's DMA start check, its start, its pointer and data accesses.
    void spriteStartCheck(int sprite) const;
    void spriteDmaStart(int sprite) const;
    void spritePointer(int sprite, uint16_t address, uint8_t value) const;
    void spriteData(int sprite, int byteIndex, uint16_t address, uint8_t value) const;
    // [VIC:BUS] BA or AEC changed from the old levels.
    void busLines(bool oldBa, bool oldAec) const;
    // [VIC:IRQTEST] the raster compare was made.
    void rasterCompare(const char* reason, bool matched) const;
    // [VIC:REG] a register write.
    void registerWrite(uint16_t address, uint8_t oldValue, uint8_t newValue) const;
    // The raster line record of a finished line.
    void lineFinished(int line) const;

    // The log's lines of the interrupt registers.
    static std::string interruptClear(const Vic& vic, uint8_t value, uint8_t before);
    static std::string interruptEnable(const Vic& vic, uint8_t value, uint8_t oldEnable);
    static std::string interruptRaise(const Vic& vic, uint8_t bits, uint8_t before);
    static std::string compareTarget(const Vic& vic, const char* reason, uint16_t oldTarget);

private:
    const Vic& vic;
    TraceTimestamp stamp;
};

#pragma once

#include <cstdint>
#include <string>

class CIA6526;

// The trace lines a CIA writes (timer underflows, interrupt state, register writes, CNT edges),
// each only while its trace is on. Made on the spot around the chip: `CIATraceLines(*this).irqState()`.
class CIATraceLines {
public:
    explicit CIATraceLines(const CIA6526& chip) : chip(chip) {}

    // Whether the chip's trace of one kind of detail is on.
    bool on(uint64_t detailBit) const;
    // "[CIA1" or "[CIA2" and the body, stamped with the chip's time.
    void line(const std::string& body) const;

    void timerUnderflow(char timer, uint16_t value) const;
    void irqState() const;
    void registerWrite(unsigned reg, uint8_t value) const;
    void cnt(bool level, bool rising) const;

private:
    const CIA6526& chip;
};

#pragma once

#include <algorithm>
#include <cstdint>

// The steps through which an early CIA only counts. After a full step the chip measures how far its
// running timers and the current tenth are from running out; until then, or until something touches
// the chip, a step moves those counters and nothing else, so it is done here in a few instructions.
class CIAQuietStretch {
public:
    // Counts a step that fits the stretch and answers true; false leaves the step to run in full.
    bool countThrough(uint32_t cycles, uint16_t& timerA, uint16_t& timerB, uint32_t& todCycles) {
        if (cycles >= left) return false;
        left -= cycles;
        timerA = static_cast<uint16_t>(timerA - countA * cycles);
        timerB = static_cast<uint16_t>(timerB - countB * cycles);
        todCycles += cycles;
        return true;
    }

    // After a full step, whose tenths loop leaves todCycles below todPeriod (so the stretch is at
    // least 1). A timer counts here when it is started on machine cycles: in CRA bits 0x21 and CRB
    // bits 0x61 only the start bit is set.
    void measure(uint8_t cra, uint16_t timerA, uint8_t crb, uint16_t timerB, uint32_t todCycles,
                 uint32_t todPeriod) {
        left = todPeriod - todCycles;
        countA = (cra & 0x21) == 0x01 ? 1 : 0;
        if (countA != 0) left = std::min<uint32_t>(left, timerA);
        countB = (crb & 0x61) == 0x01 ? 1 : 0;
        if (countB != 0) left = std::min<uint32_t>(left, timerB);
    }

    void end() { left = 0; }

private:
    uint32_t left = 0;
    uint32_t countA = 0;
    uint32_t countB = 0;
};

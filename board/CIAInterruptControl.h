#pragma once

#include <cstdint>

// The CIA's interrupt control register (ICR): the five interrupt flags, the mask, and the logic that
// turns an enabled flag into the IR latch (the interrupt output) one cycle later. A read of the ICR
// answers and clears the flags; a read or a mask write near an underflow changes what the next cycle
// decides, and those edges are what this unit keeps.
//
// The chip calls beginCycle at the start of each cycle, latchDue/setLatch after the timers have
// counted, and endCycle after its devices; raise may come from anywhere in between.
class CIAInterruptControl {
public:
    // Flag bits, and bit 7 the IR latch.
    static constexpr uint8_t kTimerA = 0x01;
    static constexpr uint8_t kTimerB = 0x02;
    static constexpr uint8_t kAlarm = 0x04;
    static constexpr uint8_t kSerial = 0x08;
    static constexpr uint8_t kFlag = 0x10;
    static constexpr uint8_t kIr = 0x80;

    void reset();

    // The cycle moves on: the mask written last cycle takes effect, the read and write marks age,
    // and the condition decided for this cycle becomes the current one.
    void beginCycle() {
        maskEffective = mask;
        readPrevious = readNow;
        readNow = false;
        writeTrail = static_cast<uint8_t>((writeTrail << 1) & 2);
        conditionNow = conditionNext;
    }
    // Whether the IR latch sets in this cycle: an enabled flag stood, no ICR read in the cycle before
    // held it off, and it is not set yet.
    bool latchDue() const { return conditionNow && !readPrevious && !(flags & kIr); }
    void setLatch() { flags |= kIr; }
    // Whether an enabled flag stands now decides the interrupt of the next cycle.
    void endCycle() {
        conditionNext = ((flags & maskEffective & 0x1F) != 0) | (timerBFlagWithheld && (maskEffective & kTimerB));
        timerBFlagWithheld = false;
    }

    // Sets flags; an enabled one interrupts in the next cycle.
    void raise(uint8_t bits) {
        flags |= bits & 0x1F;
        if (bits & maskEffective) conditionNext = true;
    }
    void clear(uint8_t bits) { flags &= static_cast<uint8_t>(~(bits & 0x1F)); }
    // Timer B's underflow: an ICR read one cycle before costs the flag, not the interrupt.
    void timerBUnderflow() {
        if (readPrevious) {
            timerBFlagWithheld = true;
        } else {
            flags |= kTimerB;
        }
    }
    // Sets the mask at once (effective from the next cycle).
    void setMask(uint8_t value) { mask = value & 0x1F; }
    bool pending() const { return (flags & kIr) != 0; }

    // --- the register ---
    // Returns the flags and IR, then clears them; the caller releases the output.
    uint8_t read();
    void writeMask(uint8_t value);

    // Whether nothing is under way beyond the steady state: no read or write marks, no mask change
    // pending, no condition on its way to the latch.
    bool settled() const {
        return !readNow && !readPrevious && writeTrail == 0 && conditionNow == conditionNext &&
               (!conditionNext || (flags & kIr)) && maskEffective == mask && !timerBFlagWithheld;
    }

    // --- state (public for the chip's reports, saves and tests) ---
    // Bits 0-4 the flags, bit 7 the IR latch (the interrupt output).
    uint8_t flags = 0;
    // The mask as written; maskEffective is what the logic of this cycle uses.
    uint8_t mask = 0;
    uint8_t maskEffective = 0;
    // Whether an enabled flag stood in this cycle (before its read) and in the next, and whether the
    // ICR was read in this cycle or the one before.
    bool conditionNow = false;
    bool conditionNext = false;
    bool readNow = false;
    bool readPrevious = false;
    // ICR writes: bit 0 one in this cycle, bit 1 one in the cycle before.
    uint8_t writeTrail = 0;
    // A timer B underflow right after an ICR read loses its flag but still interrupts.
    bool timerBFlagWithheld = false;
    // The level the chip last drove on its interrupt output.
    bool outputLevel = false;
};

#pragma once

#include <algorithm>
#include <cstdint>

// Pieces both early CIAs use the same way (each chip keeps its own logic around them).

// A timer counting every cycle counts as the 6526's: the count that takes the counter to 0 runs it
// out and reloads it, and the cycle after a load or a reload keeps the loaded value, so a latch L
// runs out every L + 1 cycles, the counter reading L, L, L-1, ... 1 (a latch of 0 runs out every
// cycle). `hold` is that kept cycle still to come. These are the cycles from the start of a step to
// the next underflow (a counter of 0 with no kept cycle runs out at the first).
inline uint32_t timerCyclesToUnderflow(uint16_t counter, bool hold) {
    return hold ? uint32_t(counter) + 1 : std::max<uint32_t>(counter, 1);
}

// Counts `cycles` that end before the underflow (fewer than timerCyclesToUnderflow).
inline void timerCountCycles(uint16_t& counter, bool& hold, uint32_t cycles) {
    if (cycles == 0) return;
    counter = static_cast<uint16_t>(counter - (hold ? cycles - 1 : cycles));
    hold = false;
}

// Registers 4-7 read: the low byte captures the counter, and the next high-byte read returns the
// captured high byte; a high-byte read without a capture is live.
inline uint8_t timerReadByte(bool high, uint16_t counter, uint16_t& snapshot, bool& snapshotValid) {
    if (!high) {
        snapshot = counter;
        snapshotValid = true;
        return static_cast<uint8_t>(counter);
    }
    if (snapshotValid) {
        snapshotValid = false;
        return static_cast<uint8_t>(snapshot >> 8);
    }
    return static_cast<uint8_t>(counter >> 8);
}

// Registers 4-7 written: one byte of the latch; the counter is not loaded.
inline void timerWriteLatchByte(uint16_t& latch, bool high, uint8_t value) {
    latch = high ? static_cast<uint16_t>((latch & 0x00FF) | (value << 8)) : static_cast<uint16_t>((latch & 0xFF00) | value);
}

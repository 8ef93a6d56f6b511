#pragma once

#include <cstdint>

// Pieces both early CIAs use the same way (each chip keeps its own logic around them).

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

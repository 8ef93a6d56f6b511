/*
 * Derives the divider's period from the envelope counter, by exact matches while the envelope
 * steps and by range after a jump, and restores saved state.
 */
#include "sound/ExponentialCounter.h"

#include <algorithm>

uint32_t ExponentialCounter::periodAt(uint8_t c) {
    return c == 0 ? 1 : c <= 6 ? 30 : c <= 14 ? 16 : c <= 26 ? 8 : c <= 54 ? 4 : c <= 93 ? 2 : 1;
}

// The period changes only when the counter passes these exact values.
void ExponentialCounter::follow(uint8_t counter) {
    switch (counter) {
        case 0xFF:
        case 0x00: period_ = 1; break;
        case 0x5D: period_ = 2; break;
        case 0x36: period_ = 4; break;
        case 0x1A: period_ = 8; break;
        case 0x0E: period_ = 16; break;
        case 0x06: period_ = 30; break;
        default: break;
    }
}

void ExponentialCounter::settleAt(uint8_t counter) {
    period_ = periodAt(counter);
    // countMatch() tests for equality, so a count at or above a shortened period would run past
    // it; count 20 with period 8 becomes 7.
    count_ = std::min(count_, period_ - 1);
}

void ExponentialCounter::reset() {
    count_ = 0;
    period_ = 1;
    pipeline_ = 0;
}

void ExponentialCounter::restoreClamped(uint32_t count, uint32_t period) {
    pipeline_ = 0;
    // A zero period would make period_ - 1 wrap to the largest count.
    period_ = period == 0 ? 1 : std::min<uint32_t>(period, 30);
    count_ = std::min(count, period_ - 1);
}

void ExponentialCounter::restore(uint32_t count, uint32_t period, uint8_t pipeline) {
    count_ = count;
    period_ = period;
    pipeline_ = pipeline;
}

#pragma once

#include <cstdint>

// The run loop's cycle count inside a frame, shared with the CIAs it clocks. A quiet CIA is not
// stepped cycle by cycle: it runs when the count reaches its own wake-up cycle, and anything that
// reaches the chip in between catches it up first (and a woken chip wakes up on the next cycle).
struct CIARunClock {
    uint64_t now = 0;
};

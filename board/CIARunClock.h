#pragma once

#include <cstdint>

// The run loop's cycle count inside a frame, shared with the CIAs it clocks. A quiet CIA is not
// stepped cycle by cycle: it runs when the count reaches its own wake-up cycle, and anything that
// reaches the chip in between catches it up first (and a woken chip wakes up on the next cycle).
// `due` is the count from which the loop must look at its chips again (the earliest wake-up among
// them); a chip woken in between pulls it in to its own wake-up cycle, so the loop sees it at once.
struct CIARunClock {
    uint64_t now = 0;
    uint64_t due = 0;
};

#pragma once

#include <cstdint>

// The run loop's cycle count inside a frame, shared with the CIAs it clocks. A quiet CIA is not
// stepped cycle by cycle: the loop catches it up when `now` reaches `deadline` (the first cycle the
// chips must run in full again), and anything that reaches the chip in between catches it up first.
// A woken chip pulls the deadline in.
struct CIARunClock {
    uint64_t now = 0;
    uint64_t deadline = 0;
};

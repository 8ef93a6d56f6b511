#pragma once

#include "vocabulary/VideoMode.h"

// Clock and frame rate of one video standard. Exactly two instances exist; the active standard is a
// pointer to one of them, so a consumer notices a change by comparing pointers.
struct MachineTiming {
    double clockHz;
    double framesPerSecond;

    constexpr MachineTiming(double clock, double fps) : clockHz(clock), framesPerSecond(fps) {}
    MachineTiming(const MachineTiming&) = delete;
    MachineTiming& operator=(const MachineTiming&) = delete;

    static const MachineTiming& ntsc() {
        static const MachineTiming instance{1022727.0, 59.826};
        return instance;
    }
    static const MachineTiming& pal() {
        static const MachineTiming instance{985248.0, 50.125};
        return instance;
    }
    static const MachineTiming& forMode(VideoMode mode) { return mode == VideoMode::PAL ? pal() : ntsc(); }

    // Machine cycles in one pass of the run loop: 17095 for NTSC, 19656 for PAL.
    int cyclesPerFrame() const { return static_cast<int>(clockHz / framesPerSecond + 0.5); }
};

#pragma once

#include <algorithm>
#include <cstdint>

// Cycles ahead in which a drive VIA's two timers raise no flag and load nothing: timer 1 counting
// down above 1 with no load or reload due, timer 2 counting with no load due (a timer 2 that can no
// longer flag only counts).
inline uint32_t viaQuietCycles(bool t1Running, bool t1LoadDue, uint16_t t1Counter, bool t2Counting, bool t2LoadDue,
                               bool t2CanFlag, uint16_t t2Counter) {
    uint32_t quiet = UINT32_MAX;
    if (t1Running) {
        if (t1LoadDue || t1Counter <= 1) return 0;
        quiet = uint32_t(t1Counter) - 1;
    }
    if (t2Counting) {
        if (t2LoadDue) return 0;
        if (t2CanFlag) {
            if (t2Counter == 0) return 0;
            quiet = std::min(quiet, uint32_t(t2Counter) - 1);
        }
    }
    return quiet;
}

// Cycles ahead in which a drive VIA's two timers raise no flag and load nothing: an armed timer 1
// whose step past 0 is `t1Steps` cycles away at the earliest (its counts, a load delay and a reload
// before it), timer 2 counting with no load due (a timer 2 that can no longer flag only counts).
inline uint32_t viaTimerQuietCycles(bool t1Armed, uint32_t t1Steps, bool t2Counting, bool t2LoadDue, bool t2CanFlag,
                               uint16_t t2Counter) {
    uint32_t quiet = t1Armed ? t1Steps : UINT32_MAX;
    if (t2Counting) {
        if (t2LoadDue) return 0;
        if (t2CanFlag) quiet = std::min(quiet, uint32_t(t2Counter));
    }
    return quiet;
}

#pragma once

#include <cstdint>

#include "board/CIARunClock.h"

// Where a CIA stands on the run loop's clock (see CIARunClock), and its quiet span: the cycles from
// now on in which a full cycle would only count steadily running timers down and move the
// time-of-day input on. The chip decides the span; this unit keeps the count, takes the quiet
// cycles of a catch-up in one go, and tells the loop when to look at the chip again.
class CIAQuietClock {
public:
    // Binding a clock makes the chip stand at its count; null unbinds (the chip settles first).
    void bind(CIARunClock* clock) {
        runClock = clock;
        if (clock != nullptr) settledAt = wakeAt = clock->now;
    }
    // Whether the loop's clock has moved on since the chip last caught up.
    bool behind() const { return runClock != nullptr && runClock->now != settledAt; }
    uint64_t loopNow() const { return runClock->now; }
    // The loop's count from which the chip must be caught up: after its quiet span, or at once.
    uint64_t quietUntil() const { return settledAt + idleCycles + 1; }
    uint64_t nextCycle() const { return settledAt + 1; }

    // Inside the span a cycle is taken off it and only counts (see CIA6526::tickBeforeDevices).
    bool inSpan() const { return idleCycles != 0; }
    void takeSpanCycle() { --idleCycles; }
    void startSpan(uint32_t cycles) { idleCycles = cycles; }
    // Something touched the chip: the span ends and the loop looks at the chip on the next cycle.
    void wake() {
        idleCycles = 0;
        wakeAt = settledAt + 1;
        if (runClock != nullptr && wakeAt < runClock->due) runClock->due = wakeAt;
    }
    // Moves the chip to the loop's count `now`; answers the cycles due, of which the first
    // `quietPart` are inside the span (taken off it).
    uint32_t takeDue(uint64_t now) {
        const auto due = static_cast<uint32_t>(now - settledAt);
        settledAt = now;
        return due;
    }
    uint32_t takeQuietPart(uint32_t due) {
        const uint32_t quiet = due < idleCycles ? due : idleCycles;
        idleCycles -= quiet;
        return quiet;
    }

    // The loop's count at which the chip next runs (CIA1 and CIA2 clock against it).
    uint64_t wakeAt = 0;

private:
    CIARunClock* runClock = nullptr;
    uint64_t settledAt = 0;
    uint32_t idleCycles = 0;
};

#pragma once

#include <cstdint>

#include "board/CIARunClock.h"
#include "board/CIATimeOfDay.h"
#include "board/CIATimer.h"

class CIAInterruptControl;
class CIASerialPort;

// Where a CIA stands on the run loop's clock (see CIARunClock), and its quiet span: the cycles from
// now on in which a full cycle would only count steadily running timers down and move the
// time-of-day input on. This unit measures the span from the chip's units, keeps the count, counts
// the quiet cycles of a catch-up off the counters in one go, and tells the loop when to look at the
// chip again. Only the counters a quiet cycle moves are passed in, so the span cannot touch the rest.
class CIAQuietClock {
public:
    // One-shot bits as the control registers hold them now: bit 0 timer A, bit 1 timer B. A change
    // of them between two cycles is an event of its own, so the chip compares them with the last
    // cycle's before it lets a span start.
    static uint8_t oneShotBits(const CIATimer& timerA, const CIATimer& timerB) {
        return static_cast<uint8_t>(((timerA.control >> 3) & 1) | ((timerB.control >> 2) & 2));
    }
    // The cycles from now on in which the full cycle would only count steadily running timers down
    // and move the time-of-day input on: 0 while an interrupt, a shift, a load or a one-shot change
    // is under way. Anything that touches the chip ends the span (wake).
    static uint32_t measureSpan(CIATimer& timerA, CIATimer& timerB, const CIAInterruptControl& interrupts,
                                const CIASerialPort& serial, const CIATimeOfDay& timeOfDay, uint8_t oneShotHistory);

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
    // Moves the chip to `now` and takes the quiet part of the cycles off the counters in one go;
    // answers the cycles left to run in full. Inline: the run loop catches a quiet chip up this way.
    // (A chip whose devices need every cycle takes takeDue(now) instead: all of them run in full.)
    uint32_t takeQuietCycles(uint64_t now, CIATimer& timerA, CIATimer& timerB, CIATimeOfDay& timeOfDay) {
        const uint32_t due = takeDue(now);
        const uint32_t quiet = takeQuietPart(due);
        if (quiet != 0) {
            timerA.countQuietly(quiet);
            timerB.countQuietly(quiet);
            timeOfDay.countQuietly(quiet);
        }
        return due - quiet;
    }

    // The loop's count at which the chip next runs (CIA1 and CIA2 clock against it).
    uint64_t wakeAt = 0;

private:
    CIARunClock* runClock = nullptr;
    uint64_t settledAt = 0;
    uint32_t idleCycles = 0;
};

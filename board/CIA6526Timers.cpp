#include "board/CIA6526.h"

#include "board/CIATraceLines.h"

// The quiet span and what the chip does around a timer's underflow (the counting is CIATimer's).
// Part of the one CIA6526 class split by concern (see CIA6526.cpp).

[[gnu::flatten]] uint32_t CIA6526::quietSpan() {
    const uint8_t oneShotNow = static_cast<uint8_t>(((timerA.control >> 3) & 1) | ((timerB.control >> 2) & 2));
    const bool settled = interrupts.settled() && serial.settled() && timerA.settled() && timerB.settled() &&
                         oneShotHistory == oneShotNow;
    uint32_t span = timeOfDay.cyclesBeforeInputTick();
    if (!settled || span == 0) return 0;
    if (!timerA.limitQuietSpan(CIATimer::kCountsClockA, span)) return 0;
    if (!timerB.limitQuietSpan(CIATimer::kCountsClockB, span)) return 0;
    return span;
}

// Quiet cycles, all of a span: each takes its step off a counter that stays above 1 and moves the
// time-of-day input short of its period, and nothing else.
void CIA6526::countQuietly(uint32_t cycles) {
    idleCycles -= cycles;
    timerA.countQuietly(cycles);
    timerB.countQuietly(cycles);
    timeOfDay.countQuietly(cycles);
}

// Reached between the loop's catch-ups the chip is still inside its quiet span; the full steps are
// for a caller the loop did not see coming, and run the reference path.
void CIA6526::catchUpTo(uint64_t now) {
    const uint32_t rest = takeQuietCycles(now);
    if (rest != 0) tick(rest);
}

void CIA6526::timerAUnderflowed() {
    interrupts.flags |= kIcrTimerA;
    // Timer B counting A's underflows sees the count two cycles on.
    const uint8_t crb = timerB.control;
    if ((crb & 0x41) == 0x41 && (!(crb & 0x20) || serial.cntHigh())) timerB.scheduleCount();
    CIATraceLines(*this).timerUnderflow('A', timerA.counter);
}

void CIA6526::timerBUnderflowed() {
    interrupts.timerBUnderflow();
    CIATraceLines(*this).timerUnderflow('B', timerB.counter);
}

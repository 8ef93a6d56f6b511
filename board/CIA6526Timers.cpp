#include "board/CIA6526.h"

// Timers A and B: the quiet span and the counting steps the inline cycle path hands over to.
// Part of the one CIA6526 class split by concern (see CIA6526.cpp).

uint32_t CIA6526::quietSpan() {
    const uint8_t oneShotNow = static_cast<uint8_t>(((cra >> 3) & 1) | ((crb >> 2) & 2));
    const bool settled = serialFlagDelay == 0 && !icrReadNow && !icrReadPrevious && icrWriteTrail == 0 &&
                         irqConditionNow == irqConditionNext && (!irqConditionNext || (icrFlags & kIcrIr)) &&
                         cntTrail == (cntOutput ? 0 : 0xFF) && !sdrWritePending &&
                         icrMaskEffective == icrMask && !pulseA && !pulseB && !reloadedA && !reloadedB &&
                         oneShotHistory == oneShotNow && !underflowAPrevious && !timerBFlagWithheld &&
                         loadsA == 0 && loadsB == 0;
    if (!settled || todCycleAccumulator + 1 >= todPeriod) return 0;
    uint32_t span = todPeriod - todCycleAccumulator - 1;
    // A timer either has nothing in its pipeline and schedules nothing, or counts every cycle; the
    // span stops while its counter is still above 1.
    const bool runningA = (cra & 0x21) == 0x01;
    if (countsA == 0 && !runningA) {
        idleStepA = 0;
    } else if (countsA == 0x07 && runningA && timerA > 1) {
        idleStepA = 1;
        if (timerA - 1u < span) span = timerA - 1u;
    } else {
        return 0;
    }
    const bool runningB = (crb & 0x61) == 0x01;
    if (countsB == 0 && !runningB) {
        idleStepB = 0;
    } else if (countsB == 0x07 && runningB && timerB > 1) {
        idleStepB = 1;
        if (timerB - 1u < span) span = timerB - 1u;
    } else {
        return 0;
    }
    return span;
}

// Quiet cycles, all of a span: each takes its step off a counter that stays above 1 and moves the
// time-of-day input short of its period, and nothing else.
void CIA6526::countQuietly(uint32_t cycles) {
    idleCycles -= cycles;
    timerA = static_cast<uint16_t>(timerA - idleStepA * cycles);
    timerB = static_cast<uint16_t>(timerB - idleStepB * cycles);
    todCycleAccumulator += cycles;
}

// Reached between the loop's catch-ups the chip is still inside its quiet span; the full steps are
// for a caller the loop did not see coming, and run the reference path.
void CIA6526::catchUpTo(uint64_t now) {
    const uint32_t rest = takeQuietCycles(now);
    if (rest != 0) tick(rest);
}

// Count, then underflow (a zero counter with another count already on its way reloads and swallows
// that count), then a force load. Returns true on an underflow.
bool CIA6526::stepTimerA(bool oneShot) {
    loadsA >>= 1;
    if (countsA & 0x01) --timerA;
    bool underflow = false;
    if (timerA == 0 && (countsA & 0x02)) {
        underflow = true;
        timerA = timerALatch;
        reloadedA = true;
        // The count of the next cycle is swallowed; a one-shot timer stops and drops every count.
        countsA &= oneShot ? 0x01 : static_cast<uint8_t>(~0x02);
        icrFlags |= kIcrTimerA;
        toggleA = !toggleA;
        pulseA = true;
        if (oneShot) cra &= static_cast<uint8_t>(~kCrStart);
        // Timer B counting A's underflows sees the count two cycles on (bit 3 before its shift).
        if ((crb & 0x41) == 0x41 && (!(crb & 0x20) || (cntLevel && cntOutput))) countsB |= 0x08;
        traceTimerUnderflow('A', timerA);
    }
    if (loadsA & 0x01) {
        timerA = timerALatch;
        reloadedA = true;
        countsA &= static_cast<uint8_t>(~0x02);
    }
    return underflow;
}

void CIA6526::stepTimerB(bool oneShot) {
    loadsB >>= 1;
    if (countsB & 0x01) --timerB;
    if (timerB == 0 && (countsB & 0x02)) {
        timerB = timerBLatch;
        reloadedB = true;
        countsB &= oneShot ? 0x01 : static_cast<uint8_t>(~0x02);
        // An ICR read one cycle before costs the flag, not the interrupt.
        if (icrReadPrevious) {
            timerBFlagWithheld = true;
        } else {
            icrFlags |= kIcrTimerB;
        }
        toggleB = !toggleB;
        pulseB = true;
        if (oneShot) crb &= static_cast<uint8_t>(~kCrStart);
        traceTimerUnderflow('B', timerB);
    }
    if (loadsB & 0x01) {
        timerB = timerBLatch;
        reloadedB = true;
        countsB &= static_cast<uint8_t>(~0x02);
    }
}

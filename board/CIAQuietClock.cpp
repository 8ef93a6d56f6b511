#include "board/CIAQuietClock.h"

#include "board/CIAInterruptControl.h"
#include "board/CIASerialPort.h"

// Out of line and flattened: measured once per full cycle that ends with nothing pending, so the
// unit tests of every unit are folded into one body.
[[gnu::flatten]] uint32_t CIAQuietClock::measureSpan(CIATimer& timerA, CIATimer& timerB,
                                                     const CIAInterruptControl& interrupts,
                                                     const CIASerialPort& serial, const CIATimeOfDay& timeOfDay,
                                                     uint8_t oneShotHistory) {
    const bool settled = interrupts.settled() && serial.settled() && timerA.settled() && timerB.settled() &&
                         oneShotHistory == oneShotBits(timerA, timerB);
    uint32_t span = timeOfDay.cyclesBeforeInputTick();
    if (!settled || span == 0) return 0;
    if (!timerA.limitQuietSpan(CIATimer::kCountsClockA, span)) return 0;
    if (!timerB.limitQuietSpan(CIATimer::kCountsClockB, span)) return 0;
    return span;
}

/*
 * Works out when a held machine's window is next redrawn: one display period after the last redraw
 * while settling, else kBlink.
 */
#include "program/IdlePacing.h"

IdlePacing::Clock::time_point IdlePacing::nextRedraw() const {
    return lastRedraw + (lastRedraw < settleUntil ? redrawPeriod : kBlink);
}

IdlePacing::Clock::duration IdlePacing::waitFor(Clock::time_point now) const {
    const Clock::time_point due = nextRedraw();
    return due > now ? due - now : Clock::duration::zero();
}

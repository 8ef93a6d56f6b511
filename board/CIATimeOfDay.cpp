#include "board/CIATimeOfDay.h"

namespace {

// Seconds and minutes: the units count 0-15 and carry only from 9; the tens count 0-7 and carry
// only from 5 (at 59). Returns true on the carry into the next register.
bool advanceSixty(uint8_t& value) {
    const uint8_t units = value & 0x0F;
    if (units != 9) {
        value = static_cast<uint8_t>((value & 0x70) | ((units + 1) & 0x0F));
        return false;
    }
    if (value == 0x59) {
        value = 0;
        return true;
    }
    value = static_cast<uint8_t>((value + 0x10) & 0x70);
    return false;
}

// Hours 1-12 with PM in bit 7: 9 carries into the tens, 11 goes to 12 and flips PM, 12 goes to 1;
// anything else steps its low digit modulo 16.
uint8_t advanceHours(uint8_t value) {
    const uint8_t pm = value & 0x80;
    const uint8_t hours = value & 0x1F;
    if (hours == 0x09) return static_cast<uint8_t>(pm | 0x10);
    if (hours == 0x11) return static_cast<uint8_t>((pm ^ 0x80) | 0x12);
    if (hours == 0x12) return static_cast<uint8_t>(pm | 0x01);
    return static_cast<uint8_t>(pm | (hours & 0x10) | ((hours + 1) & 0x0F));
}

}  // namespace

void CIATimeOfDay::reset() {
    time = TodTime{0, 0, 0, 0x01};
    alarm = TodTime{};
    latch = time;
    cycleAccumulator = 0;
    divider = 0;
    stopped = true;
    latched = false;
    alarmWriteSelect = false;
    alarmFired = false;
}

void CIATimeOfDay::setVideoMode(VideoMode mode) {
    period = mode == VideoMode::NTSC ? kInputPeriodNtsc : kInputPeriodPal;
    if (cycleAccumulator >= period) cycleAccumulator = 0;
}

// Reading the hours freezes all four registers until the tenths are read; seconds and minutes
// read whatever is showing (frozen or live) and change nothing.
uint8_t CIATimeOfDay::readRegister(unsigned reg) {
    if (reg == 0xB && !latched) {
        latch = time;
        latched = true;
    }
    const TodTime& shown = latched ? latch : time;
    uint8_t value = 0;
    switch (reg) {
    case 0x8: value = shown.tenths; break;
    case 0x9: value = shown.seconds; break;
    case 0xA: value = shown.minutes; break;
    default: value = shown.hours; break;
    }
    if (reg == 0x8) latched = false;
    return value;
}

// Clock writes: hours stop the clock (and a 12 flips the PM bit written), tenths start a stopped one
// with the input divider at zero. Alarm writes neither stop nor start it.
bool CIATimeOfDay::writeRegister(unsigned reg, uint8_t value) {
    uint8_t stored = 0;
    switch (reg) {
    case 0x8: stored = value & 0x0F; break;
    case 0x9:
    case 0xA: stored = value & 0x7F; break;
    default: stored = value & 0x9F; break;
    }
    auto field = [reg](TodTime& t) -> uint8_t& {
        switch (reg) {
        case 0x8: return t.tenths;
        case 0x9: return t.seconds;
        case 0xA: return t.minutes;
        default: return t.hours;
        }
    };
    if (alarmWriteSelect) {
        field(alarm) = stored;
    } else {
        if (reg == 0xB) {
            if ((stored & 0x1F) == 0x12) stored ^= 0x80;
            stopped = true;
        } else if (reg == 0x8) {
            // Only a restart clears the divider: a tenths write to a running clock leaves the input
            // phase alone.
            if (stopped) divider = 0;
            stopped = false;
        }
        // A frozen read-out keeps showing the frozen time: writes reach the counters only, and a
        // tenths write does not release the freeze.
        field(time) = stored;
    }
    return checkAlarm();
}

// The divider passes a tenth when it reaches 5 (50 Hz) or 6. The compare is made on ticks only, so a
// switch to 50 Hz while it holds 5 goes unseen: the step to 6 then wraps it to 0 and the tenth waits
// for the next 5. A stopped clock holds the divider.
bool CIATimeOfDay::inputTick(bool fiftyHz) {
    cycleAccumulator = 0;
    if (stopped) return false;
    const uint8_t next = static_cast<uint8_t>(divider + 1);
    if (next != (fiftyHz ? 5 : 6)) {
        divider = next >= 6 ? 0 : next;
        return false;
    }
    divider = 0;
    advance();
    return checkAlarm();
}

void CIATimeOfDay::advance() {
    if (time.tenths != 9) {
        time.tenths = static_cast<uint8_t>((time.tenths + 1) & 0x0F);
        return;
    }
    time.tenths = 0;
    if (!advanceSixty(time.seconds)) return;
    if (!advanceSixty(time.minutes)) return;
    time.hours = advanceHours(time.hours);
}

// The alarm flag comes when clock and alarm become equal (by counting or by a write), once; it is
// armed again as soon as they differ.
bool CIATimeOfDay::checkAlarm() {
    const bool equal = sameTime(time, alarm);
    const bool raise = equal && !alarmFired;
    alarmFired = equal;
    return raise;
}

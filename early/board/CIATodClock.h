#pragma once

#include <cstdint>
#include <string>

#include "board/CIATime.h"
#include "board/CIATraceOutput.h"
#include "vocabulary/VideoMode.h"

// The early CIAs' time of day: the clock, its alarm and the copy the registers freeze while a
// program reads hours to tenths, moved on by machine cycles counted against the tenth's period. Both
// chips keep it alike; what a hit alarm does (the interrupt flag, the output, the trace lines) stays
// with the chip, which the counting calls back.
class CIATodClock {
public:
    // Machine cycles per tenth of a second (the machine clock / 10, rounded).
    static constexpr uint32_t kTenthPeriodPal = 98525;
    static constexpr uint32_t kTenthPeriodNtsc = 102273;

    void setVideoMode(VideoMode mode) { period = mode != VideoMode::NTSC ? kTenthPeriodPal : kTenthPeriodNtsc; }
    // Clock, frozen copy and modes cleared. The cycles into the tenth and the alarm stay: each chip
    // resets them its own way.
    void clear();

    // The step's cycles pass. Each tenth first raises an alarm the clock was written equal to (before
    // the clock moves on from it), then moves the clock on and raises the alarm when the clock arrives
    // at it: onAlarm() once per hit.
    template <class OnAlarm>
    void count(uint32_t stepCycles, OnAlarm&& onAlarm) {
        cycles += stepCycles;
        while (cycles >= period) {
            cycles -= period;
            if (writtenToAlarm) {
                writtenToAlarm = false;
                if (arriveAtAlarm()) onAlarm();
            }
            todAdvanceTenth(time);
            if (arriveAtAlarm()) onAlarm();
        }
    }

    // Registers 8-11 read (unit 0 tenths .. 3 hours); `latchNow` runs when the hours read freezes
    // the registers and calls freeze() (see todReadRegister).
    template <class LatchNow>
    uint8_t read(unsigned unit, LatchNow&& latchNow) {
        return todReadRegister(unit, time, latch, latched, latchNow);
    }
    void freeze() {
        latch = time;
        latched = true;
    }
    // Registers 8-11 written, with the write's trace line (the interrupt detail, tagged "TOD").
    void write(unsigned unit, uint8_t value, const CIATraceOutput& trace);

    // Tenths, seconds, minutes, hours, each a plain binary byte.
    CiaTime time{};
    CiaTime alarm{};
    CiaTime latch{};
    uint32_t cycles = 0;
    uint32_t period = kTenthPeriodNtsc;
    bool latched = false;
    bool alarmWrite = false;
    bool alarmFired = false;
    // The clock was written equal to the alarm since the last tenth (not saved: a state taken in that
    // tenth loses the alarm).
    bool writtenToAlarm = false;

private:
    // The body of a write's trace line: "alarm seconds write raw=$12 alarm=0:00:12.0".
    std::string writeText(unsigned unit, uint8_t value, bool toAlarm) const;
    // The clock stands at the alarm: true only on arrival (the alarm fires once until the clock
    // leaves it again).
    bool arriveAtAlarm();
};

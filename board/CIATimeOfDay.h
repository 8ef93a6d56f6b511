#pragma once

#include <cstdint>
#include <cstring>

#include "vocabulary/VideoMode.h"

// A CIA time of day as its four registers hold it: BCD digits, hours 1-12 with the PM flag in bit 7.
// Each digit is a small binary counter, so a register write can store values a clock never reaches
// (tenths up to $0F, seconds and minutes up to $7F, hours up to $1F); they count on by the chip's
// own carry rules.
struct TodTime {
    uint8_t tenths = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;

    bool operator==(const TodTime&) const = default;

    // True when every field holds a value that a register write can store.
    bool isStorable() const { return tenths <= 0x0F && seconds <= 0x7F && minutes <= 0x7F && (hours & 0x60) == 0; }
};
static_assert(sizeof(TodTime) == 4, "the alarm compares two times as one word");

// The CIA's time-of-day clock: the mains input divider, the BCD counters, the read-out freeze, and
// the alarm. Registers 8-11 ($x8 tenths .. $xB hours); CRB bit 7 picks the clock or the alarm for
// writes, CRA bit 7 the 50 Hz divider, both passed in by the chip that owns those registers.
class CIATimeOfDay {
public:
    // Processor cycles between two ticks of the time-of-day input (the mains: 50 Hz on PAL
    // machines, 60 Hz on NTSC ones).
    static constexpr uint32_t kInputPeriodNtsc = 17045;
    static constexpr uint32_t kInputPeriodPal = 19705;

    // The clock powers up (and resets) at 1:00:00.0, stopped until the tenths are written; the alarm
    // at 0:00:00.0.
    void reset();
    // The input period of the machine's mains; an accumulator past it starts over.
    void setVideoMode(VideoMode mode);

    // One processor cycle of the input: true when the input ticks in it (then call inputTick).
    bool cycle() { return ++cycleAccumulator >= period; }
    // One tick of the input; true when the clock reached the alarm with it.
    bool inputTick(bool fiftyHz);

    // --- registers (reg 8-11) ---
    uint8_t readRegister(unsigned reg);
    // True when the write made clock and alarm equal (the alarm flag).
    bool writeRegister(unsigned reg, uint8_t value);

    // --- quiet spans ---
    // Cycles before the next input tick that only move the accumulator on.
    uint32_t cyclesBeforeInputTick() const { return cycleAccumulator + 1 >= period ? 0 : period - cycleAccumulator - 1; }
    void countQuietly(uint32_t cycles) { cycleAccumulator += cycles; }

    // --- state (public for the chip's reports, saves and tests) ---
    TodTime time;
    TodTime alarm;
    TodTime latch;
    // Cycles since the last input tick, and the cycles between two of them.
    uint32_t cycleAccumulator = 0;
    uint32_t period = kInputPeriodNtsc;
    // Input ticks since the last tenth; a tenth passes when it reaches 5 (50 Hz) or 6.
    uint8_t divider = 0;
    // An hours write stops the clock until the tenths are written.
    bool stopped = true;
    bool latched = false;
    bool alarmWriteSelect = false;
    // True while the clock equals the alarm and that match has already raised the flag; the flag is
    // raised again only after the two have differed.
    bool alarmFired = false;

private:
    void advance();
    bool checkAlarm();
    static bool sameTime(const TodTime& a, const TodTime& b) {
        uint32_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
};

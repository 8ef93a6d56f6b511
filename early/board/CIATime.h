#pragma once

#include <array>
#include <cstdint>
#include <string>

// The early CIAs keep the time of day as four plain binary bytes (tenths, seconds, minutes, hours,
// 24-hour clock) and show it in BCD through registers 8-11.
using CiaTime = std::array<uint8_t, 4>;

// One tenth passes. A field at its maximum or beyond (a register write can store up to 15 tenths,
// 79 seconds or minutes, 39 hours) becomes 0 and carries; a byte of 255 wraps to 0 without a carry.
inline void todAdvanceTenth(CiaTime& time) {
    static constexpr uint8_t kMaximum[4] = {9, 59, 59, 23};
    for (unsigned unit = 0; unit < 4; ++unit) {
        uint8_t& field = time[unit];
        if (field == 0xFF) {
            field = 0;
            return;
        }
        if (field < kMaximum[unit]) {
            ++field;
            return;
        }
        field = 0;
    }
}

// The register form of a binary field; values above 99 are not clamped.
inline uint8_t todBcd(uint8_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

// The binary field a register write stores (unit 0 tenths .. 3 hours); digits are not validated and
// the hours' bits 6 and 7 are ignored.
inline uint8_t todFromRegister(unsigned unit, uint8_t value) {
    static constexpr uint8_t kTensMask[4] = {0, 7, 7, 3};
    return static_cast<uint8_t>((value & 0x0F) + 10 * ((value >> 4) & kTensMask[unit]));
}

// "1:05:09.3": hours without a leading zero, then minutes, seconds and tenths.
inline std::string todText(const CiaTime& time) {
    auto twoDigits = [](uint8_t value) {
        std::string text = std::to_string(value);
        return text.size() < 2 ? "0" + text : text;
    };
    return std::to_string(time[3]) + ":" + twoDigits(time[2]) + ":" + twoDigits(time[1]) + "." +
           std::to_string(time[0]);
}

// Registers 8-11 read: reading the hours freezes the four registers until the tenths are read, so
// a program reading hours to tenths sees one consistent time while the clock runs on. `latchNow`
// copies the clock into the latch and sets `latched`; it runs when the hours read freezes them.
template <class LatchNow>
uint8_t todReadRegister(unsigned unit, const CiaTime& tod, const CiaTime& todLatch, bool& latched, LatchNow&& latchNow) {
    if (unit == 3) {
        if (!latched) latchNow();
        return todBcd(todLatch[3]);
    }
    const uint8_t value = latched ? todLatch[unit] : tod[unit];
    if (unit == 0) latched = false;
    return todBcd(value);
}

// Registers 8-11 written: to the alarm while alarm writes are selected (re-arming it), otherwise to
// the clock and, while the registers are frozen, to their frozen copy. True for an alarm write.
inline bool todWriteRegister(unsigned unit, uint8_t value, bool alarmWrite, CiaTime& tod, CiaTime& todAlarm,
                             CiaTime& todLatch, bool latched, bool& alarmFired) {
    const uint8_t binary = todFromRegister(unit, value);
    if (alarmWrite) {
        todAlarm[unit] = binary;
        alarmFired = false;
        return true;
    }
    tod[unit] = binary;
    if (latched) todLatch[unit] = binary;
    return false;
}

#pragma once

// The 93C86's commands as bit sequences against the datasheet, one table run both on the device
// itself and by a 6502 routine through the GMod2's $DE00.

#include <cstdint>
#include <vector>

namespace eepromcases {

constexpr uint32_t kEwen = 0x2600, kEwds = 0x2000, kEral = 0x2400, kWral = 0x2200;
inline uint32_t writeFrame(uint16_t a) { return 0x2800u | a; }
inline uint32_t eraseFrame(uint16_t a) { return 0x3800u | a; }
inline uint32_t readFrame(uint16_t a) { return 0x3000u | a; }

// One selection of the device: the first `frameBits` bits of a 14-bit frame (fewer: chip select
// drops mid-frame), then the data byte when there is one.
struct Step {
    uint32_t frame;
    bool withData;
    uint8_t data;
    int frameBits = 14;
};

// The steps, then a READ from `readFrom` giving `expected`.
struct Case {
    const char* name;
    std::vector<Step> steps;
    uint16_t readFrom;
    std::vector<uint8_t> expected;
};

inline std::vector<Case> commandCases() {
    return {
        {"new device reads $FF", {}, 0, {0xFF}},
        {"WRITE before EWEN is ignored", {{writeFrame(5), true, 0x5A}}, 5, {0xFF}},
        {"EWEN, WRITE $5A to 5", {{kEwen, false, 0}, {writeFrame(5), true, 0x5A}}, 5, {0x5A}},
        {"EWDS blocks writes", {{kEwen, false, 0}, {kEwds, false, 0}, {writeFrame(5), true, 0x5A}}, 5, {0xFF}},
        {"ERASE sets the cell to $FF",
         {{kEwen, false, 0}, {writeFrame(7), true, 0x00}, {eraseFrame(7), false, 0}}, 7, {0xFF}},
        {"ERAL clears every cell to $FF",
         {{kEwen, false, 0}, {writeFrame(2047), true, 0x12}, {kEral, false, 0}}, 2047, {0xFF}},
        {"WRAL $00 with zero don't-cares", {{kEwen, false, 0}, {kWral, true, 0x00}}, 1000, {0x00, 0x00}},
        {"WRAL $00 with set don't-cares", {{kEwen, false, 0}, {kWral | 0x1FF, true, 0x00}}, 0x200, {0x00}},
        {"read wraps from 2047 to 0",
         {{kEwen, false, 0}, {writeFrame(2047), true, 0x21}, {writeFrame(0), true, 0x43}}, 2047, {0x21, 0x43}},
        {"sequential read", {{kEwen, false, 0}, {writeFrame(3), true, 0x01}, {writeFrame(4), true, 0x02}}, 3,
         {0x01, 0x02}},
        {"chip select dropped mid-frame discards it, the enable stays",
         {{kEwen, false, 0}, {writeFrame(9), false, 0, 10}, {writeFrame(9), true, 0x66}}, 9, {0x66}},
    };
}

}  // namespace eepromcases

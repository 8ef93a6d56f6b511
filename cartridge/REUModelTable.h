#pragma once

#include <cstdint>

// The code the menu, the media manager and REU::setModel carry: 0 none, 1-3 the 1700, 1764 and
// 1750, 4-8 the 1 MB to 16 MB units. Any other code selects no RAM.
using REUModel = uint8_t;

// What each model code stands for: its RAM, the size bit its status register shows, and the
// names the menu and the monitor print.
class REUModelTable {
public:
    static constexpr uint8_t kSizeBit = 0x10;

    static uint32_t ramSizeOf(REUModel code);
    static uint8_t sizeBitsOf(REUModel code);
    static const char* modelText(REUModel code);
    static const char* sizeText(REUModel code);
    // A RAM length one of the units has (or none): the only lengths a state may carry.
    static bool validRamLength(uint64_t length);
};

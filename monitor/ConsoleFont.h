#pragma once

#include <array>
#include <cstdint>

// The monitor console's 8 x 8 font: 96 glyphs for the characters 32 to 127, eight bytes each, row 0
// first, bit 7 the leftmost pixel. Row 6 is the baseline and row 7 holds the descenders. Glyph 127 is a block seven pixels wide and high, drawn also for
// every byte outside 32..127.
const std::array<uint8_t, 768>& consoleFont();

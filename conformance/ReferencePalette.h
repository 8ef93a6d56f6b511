#pragma once

#include <array>
#include <cstdint>

#include "conformance/IndexedPicture.h"
#include "conformance/RgbPicture.h"

// The 16 colours the reference pictures are drawn in (index 0-15 as the chip numbers them). A few
// pictures were saved with a slightly different palette, so a colour is read as the nearest entry.
class ReferencePalette {
public:
    static const std::array<uint32_t, 16>& colours();
    // The entry nearest to 0xRRGGBB (by squared distance in RGB; the lower index on a tie).
    static uint8_t nearestIndex(uint32_t rgb);
    static uint32_t rgbOf(uint8_t index) { return colours()[index & 0x0F]; }
    // Every pixel to its nearest entry; the corner is left at 0,0.
    static IndexedPicture indexed(const RgbPicture& picture);
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture of 0xRRGGBB pixels, row after row, as a PNG file holds it.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture of palette indices, row after row, with the place of the text window's top-left corner in
// it (the first pixel of the character in row 0, column 0), where two pictures of one screen line up.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    int cornerX = 0;
    int cornerY = 0;
    std::vector<uint8_t> indices;

    uint8_t at(int x, int y) const { return indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

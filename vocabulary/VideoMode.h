#pragma once

#include <cstdint>
#include <string_view>

// The machine's video standard. The numeric values are stored in save states.
enum class VideoMode : int32_t { NTSC = 0, PAL = 1 };

// "PAL" and "pal" select PAL; every other text, the empty one included, selects NTSC.
inline VideoMode videoModeFromText(std::string_view text) {
    return (text == "PAL" || text == "pal") ? VideoMode::PAL : VideoMode::NTSC;
}

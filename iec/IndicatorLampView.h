#pragma once

#include <cstdint>
#include <string>

// One lamp a drive shows in the menu. The drives fill it, so the drive folder owns the type; the
// menu above only draws it.
struct IndicatorLampView {
    std::string label;
    bool on = false;
    int32_t colour = 0;  // 0 green, 1 red, 2 yellow, 3 orange
};

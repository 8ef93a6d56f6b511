#pragma once

#include <cstdint>
#include <string>

// The fields of a queued menu action that every build has; fields its kind does not use keep their
// defaults. Each build's UiAction adds its own.
struct UiActionFields {
    int32_t drive = 8;
    int32_t driveModel = 1;
    int32_t kind = 0;
    std::string path;
    int32_t buttonId = 0;
    int32_t switchIndex = 0;
    int32_t switchPosition = 0;
    uint8_t reuSizeCode = 0;
};

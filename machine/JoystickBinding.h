#pragma once

#include <cstdint>

// The five host keys (SDL scancodes) of one keyboard joystick, in the order up, down, left, right,
// fire. Scancode 0 means no key.
struct JoystickBinding {
    int32_t up = 0;
    int32_t down = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t fire = 0;

    bool operator==(const JoystickBinding&) const = default;
};

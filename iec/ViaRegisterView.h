#pragma once

#include <array>
#include <cstdint>

// Pointers to the sixteen registers of a VIA as the processor sees them; reading through them has
// no side effect.
struct ViaRegisterView {
    std::array<const uint8_t*, 16> registers{};
};

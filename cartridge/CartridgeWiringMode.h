#pragma once

#include <cstdint>

// How the cartridge drives the PLA's EXROM and GAME inputs; decided when the image is loaded.
enum class CartridgeWiringMode : uint8_t {
    None = 0,      // EXROM 1, GAME 1: no cartridge ROM visible
    EightK = 1,    // EXROM 0, GAME 1: ROML at $8000
    SixteenK = 2,  // EXROM 0, GAME 0: ROML at $8000, ROMH at $A000
    Ultimax = 3,   // EXROM 1, GAME 0: ROML at $8000, ROMH at $E000
};

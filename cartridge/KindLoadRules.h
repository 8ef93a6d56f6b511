#pragma once

#include <cstdint>

#include "cartridge/MapperKind.h"

// What this build gives an inserted image by its kind: the RAM it always has and whether its
// registers are powered on before the first bank is placed. The builds differ here only.
class KindLoadRules {
public:
    // The cartridge RAM a kind always has in this build (0: whatever RAM packet the image carries).
    static uint32_t fixedRamSize(MapperKind kind);
    // Kinds whose registers must hold their power-on values before an image's first bank is placed.
    static bool poweredAtLoad(MapperKind kind);
};

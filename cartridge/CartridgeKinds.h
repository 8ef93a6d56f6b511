#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cartridge/MapperKind.h"

// The cartridge kinds this emulator knows: which kind each CRT hardware type is, its name, and the
// cartridge RAM the kind always has.
class CartridgeKinds {
public:
    static constexpr size_t kHardwareTypes = 78;

    // The kind of a hardware type; 36 (none) where no mapper exists.
    static MapperKind ofHardwareType(uint16_t hardwareType);
    static std::string_view nameOf(MapperKind kind);
    // The cartridge RAM the kind always has (0: whatever RAM packet the image carries).
    static uint32_t ramSizeOf(MapperKind kind);
};

#pragma once

#include <cstdint>
#include <optional>

#include "cartridge/Cartridge.h"
#include "cartridge/MapperFactory.h"

// A hardware type whose mapper class this build lacks, for the refusal-by-name checks; none once
// every kind has its class.
inline std::optional<uint16_t> unsupportedHardwareType() {
    for (uint16_t type = 0; type < Cartridge::kHardwareTypes; ++type) {
        const MapperKind kind = CartridgeKinds::ofHardwareType(type);
        if (kind != MapperKind::None && !MapperFactory::supports(kind)) return type;
    }
    return std::nullopt;
}

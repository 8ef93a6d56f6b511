#pragma once

#include <memory>

#include "cartridge/MapperKind.h"

class CartridgeMapper;

// The mapper classes of this build, by kind.
class MapperFactory {
public:
    // A fresh, unattached mapper of the kind's class; none for kind 36 and above, and none for a
    // kind whose class this build lacks (supports tells the two apart).
    static std::unique_ptr<CartridgeMapper> create(MapperKind kind);
    static bool supports(MapperKind kind);
};

#pragma once

#include <cstddef>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/ChipPacket.h"

class ExpansionPortBus;

// A chip of a cartridge without a mapper goes where its load address points; every copy is
// clipped to the buffers, so no load address or size of an image can run past them.
class UnmappedChipPlacer {
public:
    static void place(const ChipPacket& chip, CartridgeWiringMode wiring, ExpansionPortBus& memory);

private:
    static void copyBytes(ExpansionPortBus& memory, const std::vector<uint8_t>& data, size_t from, size_t length,
                          int region, size_t offset);
};

#pragma once

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/ChipPacket.h"

class ExpansionPortBus;

// A chip of a cartridge without a mapper lands byte for byte at its load address, in the windows its
// wiring shows: ROML at $8000-$9FFF, ROMH at $A000-$BFFF in 16K mode, the Ultimax buffer at
// $E000-$FFFF in Ultimax. The image check takes only chips that lie inside them; a byte anywhere else
// would still be dropped, so no load address or size can run past a buffer.
class UnmappedChipPlacer {
public:
    static void place(const ChipPacket& chip, CartridgeWiringMode wiring, ExpansionPortBus& memory);
};

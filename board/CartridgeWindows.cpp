/*
 * Passes ROM-window writes on to the plugged cartridge or its mapper; with no cartridge attached
 * both methods do nothing.
 */
#include "board/CartridgeWindows.h"

bool CartridgeWindows::mapperWritesRom(uint16_t address) const {
    CartridgeMapper* mapper = pluggedMapper();
    return mapper != nullptr && mapper->handlesRomWrite(address);
}

void CartridgeWindows::seeWrite(uint16_t address, uint8_t value) const {
    // Keeping the top two address bits matches $9FFF but not $C000.
    if ((address & 0xC000) == 0x8000 && links.cartridgeAttached && links.cartridge != nullptr) {
        links.cartridge->writeIO(address, value);
    }
}

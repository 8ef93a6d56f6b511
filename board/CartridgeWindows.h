#pragma once

#include <cstdint>

#include "board/MemoryLinks.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

// The questions the bus asks the plugged cartridge on an access: does its mapper claim the address
// ahead of the PLA, does its RAM or its mapper's read hook answer in a ROM window, does its mapper
// take a write there. Made on the spot around the map's links and expansion port, inline, since
// every access with a cartridge plugged in asks: `CartridgeWindows(*this, *this).claims(address)`.
class CartridgeWindows {
public:
    CartridgeWindows(const MemoryLinks& links, const ExpansionPortBus& port) : links(links), port(port) {}

    // Asked before the PLA on every access: only a mapper that keeps `claimsAddresses` set is called.
    bool claims(uint16_t address) const {
        CartridgeMapper* mapper = pluggedMapper();
        return mapper != nullptr && mapper->claimsAddresses && mapper->handlesAddress(address);
    }
    // The cartridge's RAM answers in a window whose RAM switch is `flag`.
    bool ramIn(bool flag) const {
        return flag && links.cartridgeAttached && links.cartridge != nullptr && links.cartridge->ramUsable();
    }
    // The RAM switch of a ROM region's window: ROML's for $8000, ROMH's for the rest.
    bool ramSwitch(PlaRegion region) const {
        return region == PlaRegion::CartridgeLo ? port.cartRamAtRoml : port.cartRamAtRomh;
    }
    // Only the pages the mapper lists in `romReadPages` are asked about.
    bool mapperReadsRom(uint16_t address) const {
        CartridgeMapper* mapper = pluggedMapper();
        return mapper != nullptr && ((mapper->romReadPages >> (address >> 12)) & 1u) != 0 &&
               mapper->handlesRomRead(address);
    }
    // A read of a ROM region that cartridge RAM or the mapper's read hook answers, not the window.
    bool romHooked(PlaRegion region, uint16_t address) const {
        return ramIn(ramSwitch(region)) || mapperReadsRom(address);
    }
    bool mapperWritesRom(uint16_t address) const;
    // A write at $8000-$BFFF for a cartridge that decodes that area itself.
    void seeWrite(uint16_t address, uint8_t value) const;

private:
    CartridgeMapper* pluggedMapper() const {
        return links.cartridgeAttached && links.cartridge != nullptr ? links.cartridge->mapper.get() : nullptr;
    }

    const MemoryLinks& links;
    const ExpansionPortBus& port;
};

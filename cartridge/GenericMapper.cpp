#include "cartridge/GenericMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

bool GenericMapper::loadState(const ChunkHeader& /*header*/, StateReader& /*reader*/) { return true; }

bool GenericMapper::reapply() { return cartridge != nullptr && loadBank(cartridge->currentBank); }

int GenericMapper::readIO(uint16_t /*address*/) { return -1; }

void GenericMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool GenericMapper::loadBank(uint8_t bank) {
    if (!attached()) return false;
    buffers.clearAllRegions();
    placeRam();
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank == bank && chip.loadAddress == 0x8000 && chip.data.size() == 2 * kBufferSize) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
            buffers.copyIntoRegion(chip.data, kBufferSize, kBufferSize, kRomh, 0);
            buffers.copyIntoRegion(chip.data, kBufferSize, kBufferSize, kUltimax, 0);
            return true;
        }
    }
    bool placed = false;
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank == bank) placed = placeChip(chip) || placed;
    }
    return placed;
}

// The lines never move: ROML shows in every mode but off; ROMH is one chip select, which answers at
// $A000 in 16K mode and at $E000 in Ultimax, so its chip may be listed at either address there (and
// a 16 KB chip's upper half is that chip); in 8K mode it never shows. The one bank is the image's
// lowest, which the attachment places.
PacketLayout GenericMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    PacketLayout layout = L::oneBank({L::smallRom(0x8000, L::kRoml), L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh),
                                      L::smallRom(0xA000, L::kRomh), L::smallRom(0xE000, L::kRomh)});
    return layout.linesFixedAs(wiring, true);
}

// ROMH is one chip select: the chip the image loads at $A000 or $E000 answers at $A000 in 16K mode
// and at $E000 in Ultimax. A chip smaller than the window leaves the address lines above its own
// unconnected, so a 2 KB or 4 KB ROM repeats through its 8 KB.
bool GenericMapper::placeChip(const ChipPacket& chip) const {
    const size_t size = chip.data.size();
    const bool repeats = size > 0 && size <= kBufferSize && (size & (size - 1)) == 0;
    if (!repeats) return false;
    const uint16_t page = chip.loadAddress & 0xE000;
    const bool low = page == 0x8000;
    if (!low && page != 0xA000 && page != 0xE000) return false;
    for (int region : {kRoml, kRomh, kUltimax}) {
        if ((region == kRoml) != low) continue;
        for (size_t at = 0; at < kBufferSize; at += size) buffers.copyIntoRegion(chip.data, 0, size, region, at);
    }
    return true;
}

void GenericMapper::placeRam() const {
    const uint16_t page = cartridge->ramLoadAddress & 0xE000;
    const bool present = cartridge->ramUsable();
    memory->cartRamAtRoml = present && page == 0x8000;
    memory->cartRamAtRomh = present && (page == 0xA000 || page == 0xE000);
    cartridge->ramWindowBase = 0;
    const size_t size = cartridge->cartRam.size();
    const bool repeats = present && size < kBufferSize && (size & (size - 1)) == 0;
    cartridge->ramWindowMask = repeats ? static_cast<uint16_t>(size - 1) : 0xFFFF;
}

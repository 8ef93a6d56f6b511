#include "cartridge/WestermannMapper.h"

#include "cartridge/Cartridge.h"

void WestermannMapper::saveState(StateWriter& /*writer*/) const {}

// The kind has no state of its own: any nested chunk is accepted unread.
bool WestermannMapper::loadState(const ChunkHeader& /*header*/, StateReader& /*reader*/) { return true; }

bool WestermannMapper::reapply() { return loadBank(0); }

int WestermannMapper::readIO(uint16_t address) {
    if (address >= 0xDF00 && address <= 0xDFFF && attached()) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
    }
    return -1;
}

void WestermannMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool WestermannMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    bool copied = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.loadAddress == 0x8000 && chip.data.size() == 2 * kBufferSize) {
            buffers.copySixteen(chip);
        } else if (chip.data.size() == kBufferSize && (chip.loadAddress == 0x8000 || chip.loadAddress == 0xA000)) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, chip.loadAddress == 0x8000 ? kRoml : kRomh, 0);
        } else {
            continue;
        }
        copied = true;
    }
    return copied;
}

// One bank: a 16 KB chip at $8000, or 8 KB at $8000 and $A000. The lines stay as the image gives
// them (until a read switches the cartridge off), so ROMH shows only in 16K mode.
PacketLayout WestermannMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    PacketLayout layout = L::oneBank({L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh),
                                      L::exactly(0x8000, L::k8, L::kRoml), L::exactly(0xA000, L::k8, L::kRomh)});
    return layout.linesFixedAs(wiring);
}

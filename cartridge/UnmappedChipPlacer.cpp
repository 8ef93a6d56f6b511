/*
 * Copies a chip's bytes one by one into the buffer that address and wiring select, each at its
 * offset from the start of that window.
 */
#include "cartridge/UnmappedChipPlacer.h"

#include "cartridge/CartridgeMapper.h"
#include "cartridge/ExpansionPortBus.h"

void UnmappedChipPlacer::place(const ChipPacket& chip, CartridgeWiringMode wiring, ExpansionPortBus& memory) {
    for (size_t i = 0; i < chip.data.size(); ++i) {
        const uint32_t address = chip.loadAddress + static_cast<uint32_t>(i);
        if (address >= 0x8000 && address <= 0x9FFF) {
            memory.writeCartridgeRom(uint16_t(address - 0x8000), chip.data[i], CartridgeMapper::kRoml);
        } else if (address >= 0xA000 && address <= 0xBFFF && wiring == CartridgeWiringMode::SixteenK) {
            // A 16 KB chip at $8000 crosses over here: byte $2000 has address $A000 and becomes
            // ROMH offset 0.
            memory.writeCartridgeRom(uint16_t(address - 0xA000), chip.data[i], CartridgeMapper::kRomh);
        } else if (address >= 0xE000 && address <= 0xFFFF && wiring == CartridgeWiringMode::Ultimax) {
            memory.writeCartridgeRom(uint16_t(address - 0xE000), chip.data[i], CartridgeMapper::kUltimax);
        }
    }
}

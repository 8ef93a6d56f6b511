#include "cartridge/UnmappedChipPlacer.h"

#include "cartridge/CartridgeMapper.h"
#include "cartridge/ExpansionPortBus.h"

void UnmappedChipPlacer::place(const ChipPacket& chip, CartridgeWiringMode wiring, ExpansionPortBus& memory) {
    const size_t size = chip.data.size();
    const size_t lowOffset = chip.loadAddress >= 0x8000 ? chip.loadAddress - 0x8000u : 0;
    if (size == 2 * CartridgeMapper::kBufferSize) {
        copyBytes(memory, chip.data, 0, CartridgeMapper::kBufferSize, CartridgeMapper::kRoml, lowOffset);
        copyBytes(memory, chip.data, CartridgeMapper::kBufferSize, CartridgeMapper::kBufferSize,
                  CartridgeMapper::kRomh, 0);
    } else if (size == CartridgeMapper::kBufferSize) {
        // An 8 KB chip at $E000 belongs in the buffer the PLA shows there, as the generic mapper does.
        if (chip.loadAddress == 0xA000) {
            copyBytes(memory, chip.data, 0, size, CartridgeMapper::kRomh, 0);
        } else if (chip.loadAddress == 0xE000) {
            copyBytes(memory, chip.data, 0, size, CartridgeMapper::kUltimax, 0);
        } else {
            copyBytes(memory, chip.data, 0, size, CartridgeMapper::kRoml, lowOffset);
        }
    } else {
        for (size_t i = 0; i < size; ++i) {
            const auto address = static_cast<uint16_t>(chip.loadAddress + i);
            if (address >= 0x8000 && address <= 0x9FFF) {
                memory.writeCartridgeRom(uint16_t(address - 0x8000), chip.data[i], CartridgeMapper::kRoml);
            } else if (address >= 0xA000 && address <= 0xBFFF && wiring == CartridgeWiringMode::SixteenK) {
                memory.writeCartridgeRom(uint16_t(address - 0xA000), chip.data[i], CartridgeMapper::kRomh);
            } else if (address >= 0xE000 && wiring == CartridgeWiringMode::Ultimax) {
                memory.writeCartridgeRom(uint16_t(address - 0xE000), chip.data[i], CartridgeMapper::kUltimax);
            }
        }
    }
}

void UnmappedChipPlacer::copyBytes(ExpansionPortBus& memory, const std::vector<uint8_t>& data, size_t from,
                                   size_t length, int region, size_t offset) {
    for (size_t i = 0; i < length && from + i < data.size() && offset + i < CartridgeMapper::kBufferSize; ++i) {
        memory.writeCartridgeRom(static_cast<uint16_t>(offset + i), data[from + i], region);
    }
}

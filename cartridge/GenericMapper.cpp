#include "cartridge/GenericMapper.h"

#include "cartridge/Cartridge.h"

bool GenericMapper::loadState(const ChunkHeader& /*header*/, StateReader& /*reader*/) { return true; }

bool GenericMapper::reapply() { return cartridge != nullptr && loadBank(cartridge->currentBank); }

int GenericMapper::readIO(uint16_t /*address*/) { return -1; }

void GenericMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool GenericMapper::loadBank(uint8_t bank) {
    if (!attached()) return false;
    clearAllRegions();
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank == bank && chip.loadAddress == 0x8000 && chip.data.size() == 2 * kBufferSize) {
            copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
            copyIntoRegion(chip.data, kBufferSize, kBufferSize, kRomh, 0);
            return true;
        }
    }
    bool copied = false;
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank != bank || chip.data.size() != kBufferSize) continue;
        const int region = chip.loadAddress == 0x8000   ? kRoml
                           : chip.loadAddress == 0xA000 ? kRomh
                           : chip.loadAddress == 0xE000 ? kUltimax
                                                        : -1;
        if (region < 0) continue;
        copyIntoRegion(chip.data, 0, kBufferSize, region, 0);
        copied = true;
    }
    return copied;
}

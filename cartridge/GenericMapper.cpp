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
    return placeEightKChips(bank, true);
}

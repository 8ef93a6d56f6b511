#include "cartridge/EasyFlashMapper.h"

#include "cartridge/Cartridge.h"

EasyFlashMapper::EasyFlashMapper() { chunkTag = "EF00"; }

void EasyFlashMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 2, [&] {
        writer.writeU8(bank);
        writer.writeU8(controlValue);
    });
}

bool EasyFlashMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1, 2}, [&](uint32_t version) {
        uint8_t b = 0, c = kInitialControl;
        if (!reader.readU8(b)) return false;
        if (version >= 2 && !reader.readU8(c)) return false;
        bank = static_cast<uint8_t>(b & 0x3F);
        controlValue = c;
        return true;
    });
}

bool EasyFlashMapper::reapply() {
    const bool placed = loadBank(bank);
    if (placed) control(controlValue);
    return placed;
}

int EasyFlashMapper::readIO(uint16_t address) {
    if (address >= 0xDF00 && address <= 0xDFFF) return ioRam[address & 0xFF];
    if (address == 0xDE02 && cartridge != nullptr) {
        return 0xF8 | (cartridge->exromLine ? 2 : 0) | (cartridge->gameLine ? 1 : 0);
    }
    return -1;
}

void EasyFlashMapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00 && address <= 0xDFFF) {
        ioRam[address & 0xFF] = value;
    } else if (address == 0xDE00) {
        loadBank(value);
    } else if (address == 0xDE02) {
        control(value);
    }
}

void EasyFlashMapper::control(uint8_t value) {
    controlValue = value;
    if (cartridge == nullptr) return;
    if ((value & 0x04) != 0) cartridge->setGameLine((value & 0x01) == 0);
    cartridge->setExromLine((value & 0x02) == 0);
}

bool EasyFlashMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted & 0x3F;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool found = false;
    for (const ChipPacket& chip : chipList()) {
        if (chip.bank != bank) continue;
        if (chip.loadAddress == 0x8000) {
            copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        } else if (chip.loadAddress == 0xA000 || chip.loadAddress == 0xE000) {
            copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
            copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
        } else {
            continue;
        }
        found = true;
    }
    control(controlValue);
    return found;
}

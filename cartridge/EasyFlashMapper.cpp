#include "cartridge/EasyFlashMapper.h"

#include "cartridge/Cartridge.h"

EasyFlashMapper::EasyFlashMapper() { chunkTag = "EF00"; }

void EasyFlashMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 3, [&] {
        writer.writeU8(bank);
        writer.writeU8(controlValue);
        writer.writeBool(bootJumper);
        for (uint8_t byte : ioRam) writer.writeU8(byte);
    });
}

bool EasyFlashMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1, 2, 3}, [&](uint32_t version) {
        uint8_t b = 0, c = kInitialControl;
        bool jumper = true;
        std::array<uint8_t, 256> ram{};
        if (!reader.readU8(b)) return false;
        if (version >= 2 && !reader.readU8(c)) return false;
        if (version >= 3) {
            if (!reader.readBool(jumper)) return false;
            for (uint8_t& byte : ram) {
                if (!reader.readU8(byte)) return false;
            }
        }
        bank = static_cast<uint8_t>(b & 0x3F);
        controlValue = c;
        bootJumper = jumper;
        ioRam = ram;
        return true;
    });
}

bool EasyFlashMapper::reapply() {
    const bool placed = loadBank(bank);
    if (placed) control(controlValue);
    return placed;
}

int EasyFlashMapper::readIO(uint16_t address) {
    // The registers are write-only: only the RAM drives the bus.
    if (address >= 0xDF00 && address <= 0xDFFF) return ioRam[address & 0xFF];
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
    const bool gameFromRegister = (value & 0x04) != 0;
    cartridge->setGameLine(gameFromRegister ? (value & 0x01) == 0 : !bootJumper);
    cartridge->setExromLine((value & 0x02) == 0);
}

void EasyFlashMapper::powerOn() {
    controlValue = 0;
    loadBank(0);
}

std::string EasyFlashMapper::positionName(int index, int position) const {
    if (index != 0) return "";
    return position == 0 ? "Boot" : position == 1 ? "Disable" : "";
}

void EasyFlashMapper::setPosition(int index, int position) {
    if (index != 0 || position < 0 || position > 1) return;
    bootJumper = position == 0;
    control(controlValue);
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

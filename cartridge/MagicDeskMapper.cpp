#include "cartridge/MagicDeskMapper.h"

#include <iostream>

#include "cartridge/Cartridge.h"

MagicDeskMapper::MagicDeskMapper() { chunkTag = "MDK0"; }

void MagicDeskMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeU8(bank);
        writer.writeBool(disabled);
    });
}

bool MagicDeskMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t b = 0;
        bool off = false;
        if (!reader.readU8(b) || !reader.readBool(off)) return false;
        // Bit 7 of the register switches the cartridge off and never names a bank.
        if (b > 0x7F) return reader.refuse("bank register", b);
        bank = b;
        disabled = off;
        return true;
    });
}

bool MagicDeskMapper::reapply() {
    if (!attached()) return false;
    cartridge->setGameLine(true);
    cartridge->setExromLine(disabled);
    // A register that names a missing bank (the program asked for one) must not make its own save
    // state unloadable: the empty socket reads $FF.
    if (!disabled && !loadBank(bank)) cartridge->clearRegion(kRoml);
    return true;
}

int MagicDeskMapper::readIO(uint16_t address) {
    if (address < 0xDE00 || address > 0xDEFF) return -1;
    return (bank & 0x7F) | (disabled ? 0x80 : 0x00);
}

void MagicDeskMapper::writeIO(uint16_t address, uint8_t value) {
    if (address < 0xDE00 || address > 0xDEFF || !attached()) return;
    disabled = (value & 0x80) != 0;
    cartridge->setGameLine(true);
    cartridge->setExromLine(disabled);
    if (disabled) return;
    bank = value;
    loadBank(value);
}

bool MagicDeskMapper::loadBank(uint8_t wanted) {
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) {
        return c.bank == wanted && c.loadAddress == 0x8000 && c.data.size() == kBufferSize;
    });
    if (chip == nullptr) {
        std::cerr << "MagicDesk: Bank " << static_cast<int>(wanted) << " not found." << std::endl;
        return false;
    }
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    return true;
}

// Bits 0-6 of the register: 128 banks of 8 KB at $8000.
PacketLayout MagicDeskMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::romlBanks(128);
}

void MagicDeskMapper::powerOn() {
    bank = 0;
    disabled = false;
    if (!attached()) return;
    cartridge->setGameLine(true);
    cartridge->setExromLine(false);
    loadBank(0);
}

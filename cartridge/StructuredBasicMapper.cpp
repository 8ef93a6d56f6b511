#include "cartridge/StructuredBasicMapper.h"

#include "cartridge/Cartridge.h"

StructuredBasicMapper::StructuredBasicMapper() { chunkTag = "STB0"; }

void StructuredBasicMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool StructuredBasicMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadBankChunk(header, reader, bank, 0x01);
}

// A bank no chip carries (a program may well select one) reads as an empty socket, as it does
// while running; it must not make the machine's own save state unloadable.
bool StructuredBasicMapper::reapply() {
    loadBank(bank);
    return attached();
}

int StructuredBasicMapper::readIO(uint16_t address) {
    touch(address);
    return -1;
}

void StructuredBasicMapper::writeIO(uint16_t address, uint8_t /*value*/) { touch(address); }

void StructuredBasicMapper::touch(uint16_t address) {
    switch (address) {
    case 0xDE00:
    case 0xDE01: loadBank(0); break;
    case 0xDE02: loadBank(1); break;
    case 0xDE03:
        if (attached()) cartridge->setExromLine(true);
        break;
    default: break;
    }
}

// Only the first 8 KB of an oversized chip fits the ROML window.
bool StructuredBasicMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted & 1;
    cartridge->clearRegion(kRoml);
    bool found = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.bank != bank || chip.loadAddress != 0x8000) continue;
        buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        found = true;
    }
    return found;
}

// Two banks; a bank's chip shows from $8000 on.
PacketLayout StructuredBasicMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::of(2, {PacketLayout::upTo(0x8000, PacketLayout::k8, PacketLayout::kRoml)});
}

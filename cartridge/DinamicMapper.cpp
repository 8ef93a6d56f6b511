#include "cartridge/DinamicMapper.h"

#include "cartridge/Cartridge.h"

DinamicMapper::DinamicMapper() { chunkTag = "DIN0"; }

void DinamicMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool DinamicMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadBankChunk(header, reader, bank, 0x0F);
}

// A bank no chip carries (a program may well select one) reads as an empty socket, as it does
// while running; it must not make the machine's own save state unloadable.
bool DinamicMapper::reapply() {
    loadBank(bank);
    return attached();
}

int DinamicMapper::readIO(uint16_t address) {
    if (address >= 0xDE00 && address <= 0xDEFF) {
        bank = static_cast<uint8_t>(address & 0x0F);
        loadBank(bank);
    }
    return -1;
}

void DinamicMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

// Only the first 8 KB of an oversized chip fits the ROML window.
bool DinamicMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    cartridge->clearRegion(kRoml);
    const ChipPacket* chip =
        buffers.firstChip([&](const ChipPacket& c) { return c.bank == wanted && c.loadAddress == 0x8000; });
    if (chip == nullptr) return false;
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    return true;
}

// Sixteen banks; a bank's chip shows from $8000 on.
PacketLayout DinamicMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::of(16, {PacketLayout::upTo(0x8000, PacketLayout::k8, PacketLayout::kRoml)});
}

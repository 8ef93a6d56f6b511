#include "cartridge/FunPlayMapper.h"

#include "cartridge/Cartridge.h"

FunPlayMapper::FunPlayMapper() { chunkTag = "FUN0"; }

void FunPlayMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool FunPlayMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadBankChunk(header, reader, bank, 0x0F);
}

// A bank no chip carries (a program may well select one) reads as an empty socket, as it does
// while running; it must not make the machine's own save state unloadable.
bool FunPlayMapper::reapply() {
    loadBank(bank);
    return attached();
}

int FunPlayMapper::readIO(uint16_t /*address*/) { return -1; }

void FunPlayMapper::writeIO(uint16_t address, uint8_t value) {
    if (address != 0xDE00) return;
    loadBank(static_cast<uint8_t>(((value >> 3) & 7) | ((value & 1) << 3)));
}

bool FunPlayMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted & 0x0F;
    cartridge->clearRegion(kRoml);
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) { return c.bank == bank; });
    if (chip == nullptr) return false;
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    return true;
}

// Sixteen banks; a bank's chip shows from $8000 on.
PacketLayout FunPlayMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::of(16, {PacketLayout::upTo(0x8000, PacketLayout::k8, PacketLayout::kRoml)});
}

#include "cartridge/Comal80Mapper.h"

#include "cartridge/Cartridge.h"

Comal80Mapper::Comal80Mapper() { chunkTag = "CO80"; }

void Comal80Mapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool Comal80Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t loaded = 0;
    if (!loadBankChunk(header, reader, loaded, 0x03)) return false;
    bank = loaded;
    return true;
}

// A bank no chip carries (a program may well select one) reads as an empty socket, as it does
// while running; it must not make the machine's own save state unloadable.
bool Comal80Mapper::reapply() {
    if (!attached()) return false;
    bank &= 3;
    if (!loadBank(bank)) {
        cartridge->clearRegion(kRoml);
        cartridge->clearRegion(kRomh);
    }
    return true;
}

int Comal80Mapper::readIO(uint16_t /*address*/) { return -1; }

void Comal80Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address < 0xDE00 || address > 0xDEFF) return;
    const uint8_t chosen = value & 3;
    if (chosen == bank) return;
    bank = chosen;
    reapply();
}

bool Comal80Mapper::loadBank(uint8_t wanted) {
    const uint8_t b = wanted & 3;
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) {
        return c.bank == b && c.loadAddress == 0x8000 && c.data.size() == 2 * kBufferSize;
    });
    if (chip == nullptr) return false;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    buffers.copySixteen(*chip);
    return true;
}

// Four 16 KB banks at $8000, whose upper halves show in the 16K mode the image's lines give.
PacketLayout Comal80Mapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    return L::of(4, {L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh)}).linesFixedAs(wiring);
}

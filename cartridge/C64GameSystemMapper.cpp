#include "cartridge/C64GameSystemMapper.h"

#include "cartridge/Cartridge.h"

C64GameSystemMapper::C64GameSystemMapper() { chunkTag = "CGS0"; }

void C64GameSystemMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool C64GameSystemMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadBankChunk(header, reader, bank, 0xFF);
}

// The lines come back from the saved port as they were: a state saved while the game ran must not
// load with the cartridge switched off.
// A bank no chip carries (a program may well select one) reads as an empty socket, as it does
// while running; it must not make the machine's own save state unloadable.
bool C64GameSystemMapper::reapply() {
    loadBank(bank);
    return attached();
}

int C64GameSystemMapper::readIO(uint16_t address) {
    if (address < 0xDE00 || address > 0xDEFF || !attached()) return -1;
    cartridge->setExromLine(true);
    cartridge->setGameLine(true);
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    return -1;
}

void C64GameSystemMapper::writeIO(uint16_t address, uint8_t /*value*/) {
    if (address >= 0xDE00 && address <= 0xDEFF) loadBank(static_cast<uint8_t>(address & 0xFF));
}

bool C64GameSystemMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) { return c.bank == bank; });
    if (chip == nullptr) return false;
    buffers.copySixteen(*chip);
    return true;
}

// The low byte of the address picks one of 256 banks; its one chip shows from $8000 on, past 8 KB
// only in the 16K mode the image's lines give (the cartridge only ever switches them off).
PacketLayout C64GameSystemMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    return L::of(256, {L::upTo(0x8000, L::k8, L::kRoml), L::sized(0x8000, L::k8 + 1, 2 * L::k8, L::kRoml | L::kRomh)})
        .linesFixedAs(wiring);
}

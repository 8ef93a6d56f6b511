#include "cartridge/SuperZaxxonMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {

constexpr uint16_t kPage8 = 1u << 0x8, kPage9 = 1u << 0x9;

}  // namespace

// Only a ROML read on the page of the other bank switches; every other read of $8000-$BFFF shows
// the buffers as they stand, so Memory reads them directly.
SuperZaxxonMapper::SuperZaxxonMapper() {
    chunkTag = "SZX0";
    romReadPages = kPage8 | kPage9;
}

void SuperZaxxonMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool SuperZaxxonMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t loaded = 0;
    if (!loadBankChunk(header, reader, loaded, 0x01)) return false;
    bank = loaded;
    placed = false;
    romReadPages = kPage8 | kPage9;
    return true;
}

bool SuperZaxxonMapper::reapply() { return loadBank(bank); }

// Reads of $8000-$BFFF on the pages in `romReadPages` come here, instruction fetches included: a
// read that keeps the bank copies nothing.
int SuperZaxxonMapper::readIO(uint16_t address) {
    if (address < 0x8000 || address > 0xBFFF || memory == nullptr) return -1;
    if (address >= 0xA000) return memory->readCartridgeRom(static_cast<uint16_t>(address - 0xA000), kRomh);
    const uint8_t wanted = address >= 0x9000 ? 1 : 0;
    if (wanted != bank || !placed) loadBank(wanted);
    return memory->readCartridgeRom(static_cast<uint16_t>(address - 0x8000), kRoml);
}

void SuperZaxxonMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool SuperZaxxonMapper::handlesRomRead(uint16_t address) { return address >= 0x8000 && address <= 0xBFFF; }

// ROML shows the same chips in both banks: once placed, a bank switch copies only ROMH.
bool SuperZaxxonMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    const bool romlPlaced = placed;
    bank = wanted;
    if (!romlPlaced) cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool copied = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.loadAddress == 0x8000) {
            if (!romlPlaced) buffers.copyTwiceIntoRoml(chip);
        } else if (chip.loadAddress == 0xA000 && chip.bank == wanted) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
        } else {
            continue;
        }
        copied = true;
    }
    placed = true;
    romReadPages = bank == 0 ? kPage9 : kPage8;
    return copied;
}

// The ROML chip (up to 4 KB, shown twice, or up to 8 KB from $8000) answers in both banks; each of
// the two banks has its ROMH chip at $A000, shown in the 16K mode the image's lines give.
PacketLayout SuperZaxxonMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    return L::of(2, {L::upTo(0x8000, L::k8, L::kRoml).inEveryBank(), L::upTo(0xA000, L::k8, L::kRomh)})
        .linesFixedAs(wiring);
}

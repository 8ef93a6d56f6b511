/*
 * Turns one register write into line levels and a 16 KB bank. The off bit drives both lines
 * together: low for 16K mode, high to take the ROM off the bus. writeIO updates the fields and
 * lines and switches the bank through the cartridge, while reapply rebuilds lines and windows from
 * the fields. loadState only restores the fields, so placing them is left to reapply.
 */
#include "cartridge/SuperGamesMapper.h"

#include "cartridge/Cartridge.h"

SuperGamesMapper::SuperGamesMapper() { chunkTag = "SGM0"; }

void SuperGamesMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeU8(bank);
        writer.writeBool(off);
        writer.writeBool(locked);
    });
}

bool SuperGamesMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t b = 0;
        bool o = false, l = false;
        if (!reader.readU8(b) || !reader.readBool(o) || !reader.readBool(l)) return false;
        // The register yields two bits, so a larger bank is refused before any field changes.
        if (b > 3) return reader.refuse("bank register", b);
        bank = b;
        off = o;
        locked = l;
        return true;
    });
}

bool SuperGamesMapper::reapply() {
    if (!attached()) return false;
    cartridge->setExromLine(off);
    cartridge->setGameLine(off);
    if (!off) return loadBank(bank);
    // A switched-off cartridge needs no chip, so empty windows count as success.
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    return true;
}

int SuperGamesMapper::readIO(uint16_t /*address*/) { return -1; }

void SuperGamesMapper::writeIO(uint16_t address, uint8_t value) {
    if (address < 0xDF00 || locked || !attached()) return;
    // For example, $0A picks bank 2 with the lines low and then locks; $04 switches off with bank
    // 0.
    off = (value & 0x04) != 0;
    cartridge->setExromLine(off);
    cartridge->setGameLine(off);
    cartridge->switchBank(value & 3);
    if ((value & 0x08) != 0) locked = true;
}

bool SuperGamesMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted & 3;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool found = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.bank != bank) continue;
        // Sizes must match exactly: a chip of any other length is passed over and does not count
        // as found.
        if (chip.data.size() == 2 * kBufferSize) {
            buffers.copySixteen(chip);
            found = true;
        } else if (chip.data.size() == kBufferSize) {
            if (chip.loadAddress == 0x8000) buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
            if (chip.loadAddress == 0xA000) buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
            found = true;
        }
    }
    return found;
}

// Four 16 KB banks: one chip at $8000, or 8 KB at $8000 and $A000.
PacketLayout SuperGamesMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(4, {L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh), L::exactly(0x8000, L::k8, L::kRoml),
                     L::exactly(0xA000, L::k8, L::kRomh)});
}

// The register and its write-protect latch start cleared with the machine's power.
void SuperGamesMapper::powerOn() {
    // Cleared before reapply, which takes the lines and the bank from these fields.
    bank = 0;
    off = false;
    locked = false;
    reapply();
}

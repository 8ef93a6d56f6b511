/*
 * Keeps a 4-bit bank number and fills ROML and ROMH from the two chips that belong to it. A
 * register write asks the cartridge for the switch, loadBank records the bank and copies the
 * chips, and reapply repeats the load for the current bank.
 */
#include "cartridge/OceanMapper.h"

#include "cartridge/Cartridge.h"

OceanMapper::OceanMapper() { chunkTag = "OCN0"; }

void OceanMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, bank); }

bool OceanMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadBankChunk(header, reader, bank, 0x0F);
}

bool OceanMapper::reapply() { return loadBank(bank); }

int OceanMapper::readIO(uint16_t /*address*/) { return -1; }

void OceanMapper::writeIO(uint16_t address, uint8_t value) {
    // Only the low four bits count: writing $23 selects bank 3.
    if (address >= 0xDE00 && address <= 0xDEFF && attached()) cartridge->switchBank(value & 0x0F);
}

// The bank is stored before the chips are looked up, so it changes even when none is found and the
// result is false.
bool OceanMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted & 0x0F;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool copied = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.chipType != 0 || chip.data.size() != kBufferSize) continue;
        // Bank 3 takes chip 3 at $8000 and chip 19 ($13) at $A000; either alone is enough for
        // true.
        if (chip.loadAddress == 0x8000 && chip.bank == bank) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
            copied = true;
        } else if (chip.loadAddress == 0xA000 && chip.bank == (bank | 0x10)) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
            copied = true;
        }
    }
    return copied;
}

// Sixteen 8 KB banks at $8000; ROMH shows the chip of the bank plus 16 at $A000, in the 16K mode the
// image's lines give (the mapper never moves them).
PacketLayout OceanMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    PacketLayout layout = L::of(16, {L::exactly(0x8000, L::k8, L::kRoml).inBanks(0, 16),
                                     L::exactly(0xA000, L::k8, L::kRomh).inBanks(16, 16)});
    layout.romChipsOnly = true;
    return layout.linesFixedAs(wiring);
}

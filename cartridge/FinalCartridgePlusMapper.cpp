/*
 * Runs a ROM of three 8 KB parts in Ultimax mode under a register in I/O2. writeIO splits the
 * written value into four fields, and reapply places the ROM again and derives the GAME line from
 * romOff. The state saves those four fields and a load goes through the same reapply, so a
 * restored cartridge maps as it did after its last write.
 */
#include "cartridge/FinalCartridgePlusMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void FinalCartridgePlusMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {hidden, romOff, bit6, bit5Clear});
}

bool FinalCartridgePlusMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&hidden, &romOff, &bit6, &bit5Clear})) return false;
    return reapply();
}

bool FinalCartridgePlusMapper::reapply() {
    // loadBank also checks the attachment, so the cartridge pointer is used only after it
    // succeeds.
    if (!loadBank(0)) return false;
    cartridge->setExromLine(true);
    // EXROM stays high in both cases. GAME low then gives Ultimax, and GAME high leaves both lines
    // high, which takes the ROM off the map.
    cartridge->setGameLine(romOff);
    return true;
}

int FinalCartridgePlusMapper::readIO(uint16_t address) {
    // The register answers only in I/O2, while it is not hidden and the ROM is on.
    if (address < 0xDF00 || hidden != 0 || romOff) return -1;
    return 0x7F;
}

void FinalCartridgePlusMapper::writeIO(uint16_t address, uint8_t value) {
    if (address < 0xDF00) return;
    romOff = (value & 0x10) == 0;
    bit5Clear = (value & 0x20) == 0;
    // The bit is kept in place, so the field is 0 or $80. A write of $90 leaves the ROM on, hides
    // the register from reads, and sets bit5Clear but not bit6.
    hidden = value & 0x80;
    bit6 = (value & 0x40) != 0;
    reapply();
}

bool FinalCartridgePlusMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    buffers.clearAllRegions();
    // The 32 KB chip is tried only when the 8 KB chips did not place.
    return buffers.placeEightKChips(MapperBuffers::kAnyBank, true) || loadFromLargeChip();
}

// One bank: 8 KB chips at $8000, $A000 and $E000, or the one 32 KB chip loaded at $0000 whose last
// three 8 KB show at $E000, $8000 and $A000.
PacketLayout FinalCartridgePlusMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, L::k8, L::kRoml), L::exactly(0xA000, L::k8, L::kRomh),
                     L::exactly(0xE000, L::k8, L::kUltimax),
                     L::exactly(0x0000, 4 * L::k8, L::kRoml | L::kRomh | L::kUltimax)});
}

// The single-chip image: its first 8 KB is not shown, then $E000, $8000 and $A000 in that order.
bool FinalCartridgePlusMapper::loadFromLargeChip() const {
    const ChipPacket* chip = buffers.firstChip(
        [](const ChipPacket& c) { return c.data.size() == 4 * kBufferSize && c.loadAddress == 0; });
    if (chip == nullptr) return false;
    // Chip offset $2000 goes to $E000, $4000 to $8000 and $6000 to $A000. The last copy ends at
    // $8000, exactly the size the search demanded.
    buffers.copyIntoRegion(chip->data, kBufferSize, kBufferSize, kUltimax, 0);
    buffers.copyIntoRegion(chip->data, 2 * kBufferSize, kBufferSize, kRoml, 0);
    buffers.copyIntoRegion(chip->data, 3 * kBufferSize, kBufferSize, kRomh, 0);
    return true;
}

std::string FinalCartridgePlusMapper::buttonName(int index) const { return freezerButtonName(index, 2); }

void FinalCartridgePlusMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) freezeInEightK(true);
    if (index == 1) reapplyAndWarmReset();
}

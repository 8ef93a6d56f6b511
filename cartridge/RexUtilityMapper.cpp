/*
 * Shows one 8 KB ROM at $8000 that the program switches by reading the $DF00 page. The flag "on"
 * is the whole saved state; readIO flips it and showLines turns it into line levels, while the ROM
 * stays in its buffer.
 */
#include "cartridge/RexUtilityMapper.h"

#include "cartridge/Cartridge.h"

RexUtilityMapper::RexUtilityMapper() { chunkTag = "REXU"; }

void RexUtilityMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] { writer.writeBool(on); });
}

bool RexUtilityMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        bool value = false;
        if (!reader.readBool(value)) return false;
        // Only the flag is set here; the lines and the ROM follow in reapply.
        on = value;
        return true;
    });
}

// Places the ROM again too: a state loaded into a fresh machine has empty buffers.
bool RexUtilityMapper::reapply() {
    if (!attached()) return false;
    placeRom();
    showLines();
    return true;
}

bool RexUtilityMapper::placeRom() const {
    bool copied = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        // Only a chip of exactly one full bank at $8000 is placed; others are skipped, and false
        // comes back if none fits.
        if (chip.loadAddress != 0x8000 || chip.data.size() != kBufferSize) continue;
        buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        copied = true;
    }
    return copied;
}

void RexUtilityMapper::showLines() const {
    // GAME stays high, so EXROM alone chooses between 8K mode (low) and no cartridge (high).
    cartridge->setExromLine(!on);
    cartridge->setGameLine(true);
}

int RexUtilityMapper::readIO(uint16_t address) {
    if (!attached()) return -1;
    // The read switches as a side effect and still returns -1. The lines are touched only when the
    // flag changes.
    if (address >= 0xDF00 && address <= 0xDFBF && on) {
        on = false;
        showLines();
    } else if (address >= 0xDFC0 && address <= 0xDFFF && !on) {
        on = true;
        showLines();
    }
    return -1;
}

void RexUtilityMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool RexUtilityMapper::loadBank(uint8_t /*bank*/) {
    if (!attached() || !placeRom()) return false;
    showLines();
    return true;
}

// One 8 KB bank at $8000.
PacketLayout RexUtilityMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::oneBank({PacketLayout::exactly(0x8000, PacketLayout::k8, PacketLayout::kRoml)});
}

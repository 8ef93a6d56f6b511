/*
 * Derives everything from one byte, control: decode fills the enable flag, the line levels and the
 * bank, and reapply puts them on the cartridge. Since reapply reads only the derived fields,
 * decode has to follow each change of control.
 */
#include "cartridge/SuperSnapshotV5Mapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void SuperSnapshotV5Mapper::decode() {
    enabled = (control & 0x08) == 0;
    // Bit 1 is inverted and bit 0 is not: $02 pulls both lines low for 16K mode.
    exromLevel = (control & 0x02) == 0;
    gameLevel = (control & 0x01) != 0;
    // Bits 2, 4 and 5 become bank bits 0, 1 and 2: $14 gives 3, and $34 gives 7, which reapply
    // masks to 3.
    bank = static_cast<uint8_t>(((control >> 2) & 1) | ((control >> 3) & 2) | ((control >> 3) & 4));
}

void SuperSnapshotV5Mapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] { writer.writeU8(control); });
}

bool SuperSnapshotV5Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t value = 0;
        if (!reader.readU8(value)) return false;
        control = value;
        decode();
        // Forces reapply to copy the bank again.
        placedBank = kNonePlaced;
        return reapply();
    });
}

// The cartridge RAM the image format gives this kind is never mapped.
bool SuperSnapshotV5Mapper::reapply() {
    if (!attached()) return false;
    memory->cartRamAtRoml = false;
    if (!enabled) {
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        return true;
    }
    const uint8_t wanted = bank & 3;
    if (wanted != placedBank && !loadBank(wanted)) return false;
    cartridge->setGameLine(gameLevel);
    cartridge->setExromLine(exromLevel);
    return true;
}

int SuperSnapshotV5Mapper::readIO(uint16_t address) {
    return address < 0xDF00 && enabled ? control : -1;
}

void SuperSnapshotV5Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00) return;
    control = value;
    decode();
    reapply();
}

bool SuperSnapshotV5Mapper::loadBank(uint8_t newBank) {
    placedBank = newBank;
    return buffers.loadMirroredBank(newBank);
}

// Four banks by bits 2 and 4 of the register.
PacketLayout SuperSnapshotV5Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(4);
}

void SuperSnapshotV5Mapper::enterFreeze() {
    // Changes fields only: pressButton then places bank 0 and the lines itself, while resetLine
    // does it through reapply.
    control = 0;
    decode();
}

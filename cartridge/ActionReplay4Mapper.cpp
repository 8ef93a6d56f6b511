/*
 * Saves and restores the latch, places one of four banks and answers reads in the upper I/O page;
 * the inherited latch code does the rest.
 */
#include "cartridge/ActionReplay4Mapper.h"

#include "cartridge/ExpansionPortBus.h"

void ActionReplay4Mapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, savedControl, currentBank, savedBank, frozen});
}

bool ActionReplay4Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &savedControl, &currentBank, &savedBank, &frozen})) return false;
    if (!bankInRange(reader, "placed bank", currentBank, 3) || !bankInRange(reader, "saved bank", savedBank, 3)) {
        return false;
    }
    // Bank, line levels and `disabled` come from `control` alone: $11 gives bank 3 in 8K mode.
    decode();
    return reapply();
}

int ActionReplay4Mapper::readIO(uint16_t address) {
    if (!attached() || address < 0xDF00 || disabled) return -1;
    // Only the low address byte counts, so $DF20 reads offset $0020 of the bank.
    return memory->readCartridgeRom(static_cast<uint16_t>(address & 0xFF), kRoml);
}

bool ActionReplay4Mapper::loadBank(uint8_t newBank) {
    currentBank = newBank;
    return buffers.loadMirroredBank(newBank);
}

// Four banks by bits 0 and 4 of the latch.
PacketLayout ActionReplay4Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(4);
}

/*
 * Saves, restores and places the two banks, while the inherited latch code handles writes, buttons
 * and lines. The field order in loadState must stay that of saveState.
 */
#include "cartridge/ActionReplay3Mapper.h"

void ActionReplay3Mapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, savedControl, frozen, currentBank, savedBank});
}

bool ActionReplay3Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &savedControl, &frozen, &currentBank, &savedBank})) return false;
    if (!bankInRange(reader, "placed bank", currentBank, 1) || !bankInRange(reader, "saved bank", savedBank, 1)) {
        return false;
    }
    // Rebuilds the unsaved fields before reapply uses them: a `control` of 9 gives bank 1 with
    // EXROM released.
    decode();
    return reapply();
}

bool ActionReplay3Mapper::loadBank(uint8_t newBank) {
    currentBank = newBank;
    return buffers.loadFirstLargeChip(newBank, false);
}

// Two 8 KB banks at $8000.
PacketLayout ActionReplay3Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(2, {L::exactly(0x8000, L::k8, L::kRoml | L::kUltimax)});
}

/*
 * Turns writes to the I/O area into a bank and an on/off state, which apply then puts on the
 * cartridge lines and buffers. `control` keeps the bank in bit 0 and "off" in bit 2, so a restored
 * state can rebuild `bank` and `enabled` from it. Every path that changes these fields ends in
 * apply.
 */
#include "cartridge/ActionReplay2Mapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void ActionReplay2Mapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, savedControl, frozen, currentBank, savedBank});
}

bool ActionReplay2Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &savedControl, &frozen, &currentBank, &savedBank})) return false;
    if (!bankInRange(reader, "placed bank", currentBank, 1) || !bankInRange(reader, "saved bank", savedBank, 1)) {
        return false;
    }
    // Neither field is in the chunk: a `control` of 5 gives bank 1, switched off.
    bank = control & 1;
    enabled = (control & 4) == 0;
    return reapply();
}

bool ActionReplay2Mapper::reapply() { return apply(); }

bool ActionReplay2Mapper::apply() {
    if (!attached()) return false;
    if (!enabled) {
        buffers.clearAllRegions();
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        return true;
    }
    const bool placed = loadBank(bank);
    cartridge->setGameLine(true);
    cartridge->setExromLine(false);
    return placed;
}

int ActionReplay2Mapper::readIO(uint16_t address) {
    if (!attached() || address < 0xDF00 || !enabled) return -1;
    // The window shows the last page of the 8 KB bank: $DF20 reads ROM offset $1F20.
    return memory->readCartridgeRom(static_cast<uint16_t>(0x1F00 + (address & 0xFF)), kRoml);
}

void ActionReplay2Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address < 0xDF00) {
        control = value & 1;
        bank = value & 1;
        enabled = true;
    } else {
        // The written value is ignored here. The bank bit survives in `control`, so 1 becomes 5.
        bank = control & 1;
        control |= 4;
        enabled = false;
    }
    frozen = false;
    apply();
}

bool ActionReplay2Mapper::loadBank(uint8_t newBank) {
    currentBank = newBank;
    return buffers.loadFirstLargeChip(newBank, false);
}

// Two 8 KB banks at $8000.
PacketLayout ActionReplay2Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(2, {L::exactly(0x8000, L::k8, L::kRoml | L::kUltimax)});
}

void ActionReplay2Mapper::pressButton(int index) {
    if (index != 0 || !attached() || freezePending()) return;
    awaitInterruptPushes();
}

void ActionReplay2Mapper::switchToFreeze() {
    if (!attached()) return;
    // A second freeze before any write must not replace the saved values with the freeze's own 3
    // and bank 1.
    if (!frozen) {
        savedControl = control;
        savedBank = currentBank;
    }
    // Bit 0 set and bit 2 clear match the two fields below, so a state saved during a freeze
    // decodes to the same setting.
    control = 3;
    bank = 1;
    enabled = true;
    frozen = true;
    apply();
}

void ActionReplay2Mapper::resetLine() {
    control = 0;
    bank = 0;
    enabled = true;
    frozen = false;
    savedControl = 0;
    savedBank = 0;
    apply();
}

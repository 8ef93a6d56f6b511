#include "cartridge/ActionReplayMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void ActionReplayMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, frozen, savedControl, savedBank});
}

bool ActionReplayMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t c = 0, sc = 0, sb = 0;
    bool f = false;
    if (!loadFieldChunk(header, reader, {&c, &f, &sc, &sb}) || !bankInRange(reader, "saved bank", sb, 3)) return false;
    control = static_cast<uint8_t>(c & ~0x40);
    frozen = f;
    savedControl = sc;
    savedBank = sb;
    return reapply();
}

bool ActionReplayMapper::reapply() { return apply(true); }

ActionReplayMapper::Lines ActionReplayMapper::modeLines() const {
    // Bit 0 pulls GAME low, bit 1 releases EXROM.
    return {(control & 0x02) != 0, (control & 0x01) == 0};
}

bool ActionReplayMapper::apply(bool force) {
    if (!attached()) return false;
    if (killed()) {
        memory->cartRamAtRoml = false;
        memory->cartRamAtRomh = false;
        memory->cartRamAtRomhAlone = false;
        claimsAddresses = false;
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        // A loaded state places the register's bank all the same: the buffers may still hold another
        // cartridge's bytes, and a revived Atomic Power would show them.
        return force ? loadBank(bank()) : true;
    }
    const Lines lines = frozen ? Lines{true, false} : modeLines();
    cartridge->setExromLine(lines.exrom);
    cartridge->setGameLine(lines.game);
    const RamPlacement ram = ramPlacement();
    memory->cartRamAtRoml = ram.atRoml;
    memory->cartRamAtRomh = ram.atRomh;
    memory->cartRamAtRomhAlone = ram.aloneAtRomh;
    claimsAddresses = ram.sharedAtRoml && cartridge->ramUsable();
    if (!force && bank() == currentBank) return true;
    return loadBank(bank());
}

ActionReplayMapper::RamPlacement ActionReplayMapper::ramPlacement() const {
    RamPlacement placement{ramSelected(), false};
    placement.sharedAtRoml = ramSelected() && !frozen && (control & 0x03) == 0x02;
    return placement;
}

int ActionReplayMapper::readIO(uint16_t address) {
    if (!attached()) return -1;
    if (address < 0xA000) {  // the RAM beside the board's, both driving the bus
        return memory->boardRam(address) | cartridge->readRam(address & 0x1FFF);
    }
    // $DE00 is write-only; $DF00-$DFFF shows the last page of the RAM or of the bank's ROM.
    if (address < 0xDF00 || killed()) return -1;
    const auto offset = static_cast<uint16_t>(kIoWindow + (address & 0xFF));
    if (ramSelected() && cartridge->ramUsable()) return cartridge->readRam(offset);
    return memory->readCartridgeRom(offset, kRoml);
}

void ActionReplayMapper::writeIO(uint16_t address, uint8_t value) {
    if (!attached()) return;
    if (address < 0xA000) {
        memory->writeBoardRam(address, value);
        cartridge->writeRam(address & 0x1FFF, value);
        return;
    }
    if (address >= 0xDF00) {
        if (ramSelected()) cartridge->writeRam(static_cast<uint16_t>(kIoWindow + (address & 0xFF)), value);
        return;
    }
    if (killed() && !acceptsWhileKilled()) return;
    // Bit 6 is a strobe that ends a freeze; it is not kept.
    control = static_cast<uint8_t>(value & ~0x40);
    if ((value & 0x40) != 0) frozen = false;
    apply(false);
}

bool ActionReplayMapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    currentBank = requested;
    const bool found = buffers.loadMirroredBank(requested);
    if (found && !buffers.bringsUpperHalf(requested)) buffers.mirrorRomlAbove();
    return found;
}

// Four banks by bits 3-4 of the register.
PacketLayout ActionReplayMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(4);
}

std::string ActionReplayMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void ActionReplayMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) freeze();
    if (index == 1) {
        dropPendingFreeze();
        clearRegister();
        cartridge->requestWarmReset();
    }
}

void ActionReplayMapper::powerOn() {
    if (attached()) clearRegister();
}

// The button only arms the counter; a second press while it counts changes nothing.
void ActionReplayMapper::freeze() {
    if (!freezePending()) awaitInterruptPushes();
}

void ActionReplayMapper::switchToFreeze() {
    if (!attached()) return;
    if (!frozen) {
        savedControl = control;
        savedBank = bank();
    }
    frozen = true;
    control = 0;
    apply(false);
}

void ActionReplayMapper::clearRegister() {
    control = 0;
    frozen = false;
    savedControl = 0;
    savedBank = 0;
    apply(false);
}

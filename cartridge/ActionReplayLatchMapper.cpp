/*
 * Runs the latch shared by both versions: a new value goes through load, which stores it, decodes
 * it with the version's read and applies bank and lines. `bank`, `disabled` and the levels are
 * derived from `control`, so changing it without decode leaves them stale.
 */
#include "cartridge/ActionReplayLatchMapper.h"

#include "cartridge/Cartridge.h"

void ActionReplayLatchMapper::decode() {
    const Latch latch = read(control);
    bank = latch.bank;
    exromLevel = latch.exrom;
    gameLevel = latch.game;
    disabled = (control & 0x04) != 0;
}

bool ActionReplayLatchMapper::apply() {
    if (!attached()) return false;
    if (disabled) {
        buffers.clearAllRegions();
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        return true;
    }
    const bool placed = loadBank(bank);
    cartridge->setGameLine(gameLevel);
    cartridge->setExromLine(exromLevel);
    return placed;
}

void ActionReplayLatchMapper::writeIO(uint16_t address, uint8_t value) {
    // Freeze and Reset call load directly and so get past this lock.
    if (address >= 0xDF00 || disabled) return;
    if (writeEndsFreeze()) frozen = false;
    load(value);
}

void ActionReplayLatchMapper::load(uint8_t value) {
    control = value;
    decode();
    apply();
}

std::string ActionReplayLatchMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void ActionReplayLatchMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        if (!freezePending()) awaitInterruptPushes();
    } else if (index == 1) {
        // A freeze still waiting for its pushes would otherwise load 3 over the reset latch.
        dropPendingFreeze();
        resetLine();
        cartridge->requestWarmReset();
    }
}

void ActionReplayLatchMapper::switchToFreeze() {
    if (!attached()) return;
    if (!frozen) {
        savedControl = control;
        savedBank = currentBank;
    }
    frozen = true;
    // Bit 2 is clear in 3, so this also revives a disabled cartridge, with bank 1 in both
    // versions.
    load(3);
}

void ActionReplayLatchMapper::resetLine() {
    if (!attached()) return;
    frozen = false;
    savedControl = 0;
    savedBank = 0;
    load(0);
}

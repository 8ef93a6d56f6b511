#include "cartridge/ActionReplay4Mapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

void ActionReplay4Mapper::decode() {
    bank = static_cast<uint8_t>((control & 1) | ((control >> 3) & 2));
    gameLevel = (control & 2) == 0;
    exromLevel = (control & 8) != 0;
    disabled = (control & 4) != 0;
}

void ActionReplay4Mapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, savedControl, currentBank, savedBank, frozen});
}

bool ActionReplay4Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &savedControl, &currentBank, &savedBank, &frozen})) return false;
    decode();
    return reapply();
}

bool ActionReplay4Mapper::reapply() { return apply(); }

bool ActionReplay4Mapper::apply() {
    if (!attached()) return false;
    if (disabled) {
        clearAllRegions();
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        return true;
    }
    const bool placed = loadBank(bank);
    cartridge->setGameLine(gameLevel);
    cartridge->setExromLine(exromLevel);
    return placed;
}

int ActionReplay4Mapper::readIO(uint16_t address) {
    if (!attached() || address < 0xDF00 || disabled) return -1;
    return memory->readCartridgeRom(static_cast<uint16_t>(address & 0xFF), kRoml);
}

void ActionReplay4Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00 || disabled) return;
    control = value;
    frozen = false;
    decode();
    apply();
}

bool ActionReplay4Mapper::loadBank(uint8_t newBank) {
    currentBank = newBank;
    return loadMirroredBank(newBank);
}

std::string ActionReplay4Mapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void ActionReplay4Mapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        if (!frozen) {
            savedControl = control;
            savedBank = currentBank;
        }
        control = 3;
        decode();  // bank 1, 16K, enabled
        frozen = true;
        apply();
        cartridge->requestNMI();
    } else if (index == 1) {
        control = 0;
        decode();  // bank 0, 8K, enabled
        frozen = false;
        savedControl = 0;
        savedBank = 0;
        apply();
        cartridge->requestWarmReset();
    }
}

#include "cartridge/ActionReplay3Mapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

void ActionReplay3Mapper::decode() {
    bank = control & 1;
    disabled = (control & 4) != 0;
    exromBit = (control & 8) != 0;
}

void ActionReplay3Mapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, savedControl, frozen, currentBank, savedBank});
}

bool ActionReplay3Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &savedControl, &frozen, &currentBank, &savedBank})) return false;
    decode();
    return reapply();
}

bool ActionReplay3Mapper::reapply() { return apply(); }

bool ActionReplay3Mapper::apply() {
    if (!attached()) return false;
    if (disabled) {
        clearAllRegions();
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        return true;
    }
    const bool placed = loadBank(bank);
    cartridge->setGameLine(true);
    cartridge->setExromLine(exromBit);
    return placed;
}

int ActionReplay3Mapper::readIO(uint16_t /*address*/) { return -1; }

void ActionReplay3Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00 || disabled) return;
    control = value;
    decode();
    apply();
}

bool ActionReplay3Mapper::loadBank(uint8_t newBank) {
    currentBank = newBank;
    return loadFirstLargeChip(newBank, false);
}

std::string ActionReplay3Mapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void ActionReplay3Mapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        if (!frozen) {
            savedControl = control;
            savedBank = currentBank;
        }
        control = 3;
        bank = 1;
        disabled = false;
        exromBit = false;
        frozen = true;
        apply();
        cartridge->requestNMI();
    } else if (index == 1) {
        control = 0;
        bank = 0;
        disabled = false;
        exromBit = false;
        frozen = false;
        savedControl = 0;
        savedBank = 0;
        apply();
        cartridge->requestWarmReset();
    }
}

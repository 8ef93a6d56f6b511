#include "cartridge/ActionReplay3Mapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

void ActionReplay3Mapper::decode() {
    bank = control & 1;
    disabled = (control & 4) != 0;
    exromBit = (control & 8) != 0;
}

void ActionReplay3Mapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeU8(control);
        writer.writeU8(savedControl);
        writer.writeBool(frozen);
        writer.writeU8(currentBank);
        writer.writeU8(savedBank);
    });
}

bool ActionReplay3Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t c = 0, sc = 0, cb = 0, sb = 0;
        bool f = false;
        if (!reader.readU8(c) || !reader.readU8(sc) || !reader.readBool(f) || !reader.readU8(cb) ||
            !reader.readU8(sb)) {
            return false;
        }
        control = c;
        savedControl = sc;
        frozen = f;
        currentBank = cb;
        savedBank = sb;
        decode();
        return reapply();
    });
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

#include "cartridge/ActionReplayMapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

ActionReplayMapper::Decoded ActionReplayMapper::decode(uint8_t value) {
    Decoded d;
    d.disabled = (value & 0x04) != 0;
    d.ram = (value & 0x20) != 0;
    d.release = (value & 0x40) != 0;
    d.bank = static_cast<uint8_t>((value >> 3) & 3);
    d.exromBit = (value & 0x02) != 0;
    d.gameBit = (value & 0x01) != 0;
    return d;
}

void ActionReplayMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, frozen, savedControl, savedBank});
}

bool ActionReplayMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &frozen, &savedControl, &savedBank})) return false;
    decoded = decode(control);
    return reapply();
}

bool ActionReplayMapper::reapply() {
    if (!attached() || !loadBank(decoded.bank)) return false;
    apply();
    return true;
}

void ActionReplayMapper::apply() {
    if (!attached()) return;
    while (true) {
        if (decoded.disabled) {
            controlReadable = false;
            ramActive = false;
            memory->cartRamAtRoml = false;
            cartridge->setExromLine(true);
            cartridge->setGameLine(true);
            return;
        }
        if (!decoded.release) {
            controlReadable = true;
            cartridge->setExromLine(decoded.exromBit);
            cartridge->setGameLine(!decoded.gameBit);
            if (decoded.bank != currentBank) loadBank(decoded.bank);
            memory->cartRamAtRoml = decoded.ram;
            ramActive = decoded.ram;
            return;
        }
        // Release: the new settings take effect only when they end a freeze.
        control &= static_cast<uint8_t>(~0x40);
        decoded = decode(control);
        if (!frozen) return;
        frozen = false;
        loadBank(decoded.bank);
    }
}

int ActionReplayMapper::readIO(uint16_t address) {
    if (!attached()) return -1;
    if (address < 0xDF00) return (!decoded.disabled && controlReadable) ? control : -1;
    const uint16_t offset = static_cast<uint16_t>(0x1F00 + (address & 0xFF));
    if (ramActive && cartridge->ramUsable()) return cartridge->readRam(offset);
    return memory->readCartridgeRom(offset, kRoml);
}

void ActionReplayMapper::writeIO(uint16_t address, uint8_t value) {
    if (!attached()) return;
    if (address < 0xDF00) {
        if (decoded.disabled) return;
        control = value;
        decoded = decode(control);
        apply();
        return;
    }
    if (ramActive) cartridge->writeRam(static_cast<uint16_t>(0x1F00 + (address & 0xFF)), value);
}

bool ActionReplayMapper::loadBank(uint8_t bank) {
    currentBank = bank;
    return loadMirroredBank(bank);
}

std::string ActionReplayMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void ActionReplayMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) freeze();
    if (index == 1) reset();
}

void ActionReplayMapper::freeze() {
    if (!frozen) {
        savedControl = control;
        savedBank = currentBank;
    }
    frozen = true;
    control = 3;
    decoded = decode(control);
    loadBank(0);
    apply();
    cartridge->requestNMI();
}

void ActionReplayMapper::reset() {
    controlReadable = false;
    ramActive = false;
    frozen = false;
    savedBank = 0;
    control = 0;
    decoded = decode(control);
    savedControl = 0;
    loadBank(0);
    apply();
    cartridge->requestWarmReset();
}

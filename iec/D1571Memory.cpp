/*
 * Routes the 1571 processor's accesses to RAM, ROM and four chips, and advances those chips
 * together. Plain memory is reached through fast pages set up once, chip registers through
 * readChip() and write(). The drive's interrupt line is refreshed after each tick and each
 * controller access.
 */
#include "iec/D1571Memory.h"

#include "iec/D1571.h"
#include "iec/DriveRamPayload.h"

// RAM and ROM are plain bytes; the processor takes them itself, leaving them on the bus as read()
// and write() would. ROM writes still take the call, which only latches the byte.
D1571Memory::D1571Memory() {
    // Sixteen pages share 2 KB, so $0900 and $0100 are the same byte, as the mask in read() has
    // it.
    mapFastPages(0x00, 0x10, ram.data(), ram.size(), true);
    mapFastPages(0x80, 0x80, rom.data(), rom.size(), false);
    latchDataIn(&lastBusValue);
}

uint8_t D1571Memory::readChip(uint16_t address) {
    uint8_t value;
    if (address < 0x1C00) {
        value = via1.readRegister(uint8_t(address & 15));
    } else if (address < 0x2000) {
        value = via2.readRegister(uint8_t(address & 15));
    } else if (address >= 0x4000) {
        value = cia.readRegister(uint8_t(address & 15));
    } else {
        // Only $2000-$3FFF is left here, and four registers repeat through it: $2005 selects
        // register 1.
        value = fdc.readRegister(uint8_t(address & 3));
        if (drive != nullptr) drive->updateIrq();
    }
    return value;
}

void D1571Memory::write(uint16_t address, uint8_t value) {
    lastBusValue = value;
    // The ROM test has to come before the CIA's, or a write to $8000 would reach a CIA register.
    if (address < 0x1000) ram[address & 0x07FF] = value;
    else if (address >= 0x8000) return;
    else if (address < 0x1C00) via1.writeRegister(uint8_t(address & 15), value);
    else if (address < 0x2000) via2.writeRegister(uint8_t(address & 15), value);
    else if (address >= 0x4000) cia.writeRegister(uint8_t(address & 15), value);
    else {
        fdc.writeRegister(uint8_t(address & 3), value);
        if (drive != nullptr) drive->updateIrq();
    }
}

void D1571Memory::tick(int cycles) {
    const auto n = uint32_t(cycles);
    via1.tick(n);
    via2.tick(n);
    cia.tick(n);
    fdc.tick(n);
    // Done once, after all four chips have counted, so the line follows their combined state.
    if (drive != nullptr) drive->updateIrq();
}

void D1571Memory::resetChips() {
    lastBusValue = 0xFF;
    via1.reset();
    via2.reset();
    cia.reset();
    fdc.reset();
}

void D1571Memory::reset() {
    ram.fill(0);
    resetChips();
}

bool D1571Memory::loadRom(const std::string& path) {
    // RAM is cleared even when the load fails; the chips are reset only on success.
    ram.fill(0);
    if (!DriveRomImage::load(path, rom)) return false;
    resetChips();
    return true;
}

void D1571Memory::saveState(StateWriter& writer) const {
    DriveRamPayload::save(writer, ram.data(), ram.size(), lastBusValue);
}

bool D1571Memory::loadState(StateReader& reader) { return DriveRamPayload::load(reader, ram.data(), ram.size(), lastBusValue); }

#include "iec/D1581Memory.h"

#include "iec/D1581.h"
#include "iec/DriveRamPayload.h"

namespace {

D1581& owner(Drive* drive) { return *static_cast<D1581*>(drive); }

// Devices 8-11 by their two switches (bit 3 off for 10 and 11, bit 4 off for 9 and 11); any other
// number reads as 8. Disk ready (bits 1 and 7) while a disk is in.
void readPortA(DriveCIA&, Drive* drive, uint8_t* pins) {
    uint8_t value = 0x65;
    if (drive == nullptr) {
        *pins = 0xFF;
        return;
    }
    const int32_t device = drive->deviceNumber >= 8 && drive->deviceNumber <= 11 ? drive->deviceNumber : 8;
    if (device < 10) value |= 0x08;
    if (device == 8 || device == 10) value |= 0x10;
    if (owner(drive).mounted) value |= 0x82;
    *pins = value;
}

// The CIA lays its own bus-line flags over bits 0, 2 and 7 straight after this read, so only write
// protection (bit 6, low when protected) is left to give.
void readPortB(DriveCIA&, Drive* drive, uint8_t* pins) {
    *pins = drive != nullptr && owner(drive).writeProtected ? 0xBF : 0xFF;
}

void portAWritten(DriveCIA&, Drive* drive, uint8_t value, uint8_t direction) {
    if (drive == nullptr) return;
    D1581& d = owner(drive);
    if (direction & 0x04) {
        if (value & 0x04) d.motorOff();
        else d.motorOn();
    }
    if (direction & 0x01) d.side = uint8_t(value & 1);
    if (direction & 0x40) d.powerLamp = (value & 0x40) == 0;
    if (direction & 0x20) d.activityLamp = (value & 0x20) == 0;
}

}  // namespace

const DriveCIAPortHost D1581Memory::kPortHost = {readPortA, readPortB, portAWritten, nullptr};

uint8_t D1581Memory::read(uint16_t address) {
    uint8_t value;
    if (address < 0x2000) value = ram[address];
    else if (address < 0x4000) value = lastBusValue;
    else if (address < 0x6000) value = cia.readRegister(uint8_t(address & 0x0F));
    else if (address < 0x8000) value = fdc.readRegister(uint8_t(address & 3));
    else value = rom[address - 0x8000u];
    lastBusValue = value;
    return value;
}

void D1581Memory::write(uint16_t address, uint8_t value) {
    lastBusValue = value;
    if (address < 0x2000) ram[address] = value;
    else if (address < 0x4000 || address >= 0x8000) return;
    else if (address < 0x6000) cia.writeRegister(uint8_t(address & 0x0F), value);
    else fdc.writeRegister(uint8_t(address & 3), value);
    quietKnown = false;
}

void D1581Memory::tick(int cycles) {
    if (cycles <= 0) return;
    cia.refreshInputs();
    advanceChips(uint32_t(cycles));
}

void D1581Memory::advanceChips(uint32_t cycles) {
    cia.advance(cycles);
    fdc.tick(cycles);
    // Counted down without an event the stretch only shortens; past its end it is asked anew.
    if (quietKnown && quietLeft != UINT32_MAX) {
        if (cycles <= quietLeft) quietLeft -= cycles;
        else quietKnown = false;
    }
    if (drive == nullptr) return;
    drive->trackNumber = fdc.track;
    drive->updateIrq();
}

void D1581Memory::attach(D1581* owner) {
    drive = owner;
    cia.install(&kPortHost, owner, true);
    fdc.setHost(owner);
}

void D1581Memory::reset() {
    quietKnown = false;
    ram.fill(0);
    lastBusValue = 0xFF;
    cia.reset();
    fdc.reset();
    fdc.sectorLength = kSectorLength;
}

bool D1581Memory::loadRom(const std::string& path) {
    if (!DriveRomImage::load(path, rom)) return false;
    reset();
    return true;
}

void D1581Memory::saveState(StateWriter& writer) const {
    DriveRamPayload::save(writer, ram.data(), ram.size(), lastBusValue);
}

bool D1581Memory::loadState(StateReader& reader) { return DriveRamPayload::load(reader, ram.data(), ram.size(), lastBusValue); }

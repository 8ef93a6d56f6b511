#include "cartridge/Cartridge.h"

Cartridge::Cartridge() = default;

Cartridge::~Cartridge() = default;

int Cartridge::readIO(uint16_t address) {
    if (!mapper) {
        return -1;
    }
    return mapper->readIO(address);
}

void Cartridge::writeIO(uint16_t address, uint8_t value) {
    if (mapper) {
        mapper->writeIO(address, value);
    }
}

int Cartridge::readRam(uint16_t offset) const {
    if (!hasRam || offset >= cartRam.size()) {
        return -1;
    }
    return cartRam[offset];
}

void Cartridge::writeRam(uint16_t offset, uint8_t value) {
    if (hasRam && offset < cartRam.size()) {
        cartRam[offset] = value;
    }
}

// ---- Line setters and power-on (least form added by the state helper for the resets) ----

void Cartridge::setExromLine(bool level) {
    if (exromLine != level) exromLine = level;
}

void Cartridge::setGameLine(bool level) {
    if (gameLine != level) gameLine = level;
}

void Cartridge::powerOn() {
    if (mapper) mapper->powerOn();
}

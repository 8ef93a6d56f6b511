#pragma once

#include <cstdint>

#include "cartridge/IDE64DeviceInfo.h"

// A device of 512-byte sectors behind the IDE64's ATA controller. Every failure is a false result.
class IDE64BlockDevice {
public:
    virtual ~IDE64BlockDevice() = default;

    virtual uint16_t sectorSize() = 0;
    virtual bool flush() = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isValid() const = 0;
    virtual uint32_t sectorCount() const = 0;
    virtual uint16_t storedSectorSize() const = 0;
    virtual bool readSector(uint32_t lba, uint8_t* destination, uint32_t length) = 0;
    virtual bool writeSector(uint32_t lba, const uint8_t* source, uint32_t length) = 0;
    virtual IDE64DeviceInfo describe() const = 0;
};

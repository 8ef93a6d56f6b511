#pragma once

#include <cstdint>
#include <string>

// What a block device tells the ATA controller about itself for IDENTIFY DEVICE.
struct IDE64DeviceInfo {
    bool valid = false;
    bool readOnly = false;
    uint32_t sectorCount = 0;
    uint16_t sectorSize = 512;
    uint16_t cylinders = 0;
    uint16_t heads = 0;
    uint16_t sectorsPerTrack = 0;
    std::string serial;
    std::string firmware;
    std::string model;
};

#pragma once

#include <cstdint>
#include <vector>

// One ROM packet of a cartridge image.
struct ChipPacket {
    uint8_t chipType = 0;      // low byte of the packet's chip type
    uint8_t bank = 0;          // low byte of the packet's bank number
    uint16_t loadAddress = 0;  // C64 address of the first payload byte
    std::vector<uint8_t> data;
};

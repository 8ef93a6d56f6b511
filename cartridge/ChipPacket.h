#pragma once

#include <cstdint>
#include <vector>

// One ROM packet of a cartridge image, with the numbers its header holds and where the file has it,
// so that a refusal can name it.
struct ChipPacket {
    uint16_t chipType = 0;     // 0 ROM, 2 flash, 3 EEPROM (1, RAM, is never a chip)
    uint16_t bank = 0;
    uint16_t loadAddress = 0;  // C64 address of the first payload byte
    std::vector<uint8_t> data;
    uint32_t number = 0;       // the packet's place among the file's CHIP packets, from 1
    uint32_t fileOffset = 0;   // offset of its "CHIP" tag in the file
};

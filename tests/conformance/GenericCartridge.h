#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A cartridge image of one ROM chip, bank 0, at `load`: the CRT header with the hardware type and the
// EXROM and GAME lines the cartridge starts with, then the chip packet.
inline std::vector<uint8_t> oneChipCartridge(uint16_t hardwareType, uint8_t exrom, uint8_t game, uint16_t load,
                                             const std::vector<uint8_t>& chipBytes) {
    std::vector<uint8_t> image(0x40, 0);
    const std::string signature = "C64 CARTRIDGE   ";
    std::copy(signature.begin(), signature.end(), image.begin());
    image[0x13] = 0x40;  // header length
    image[0x14] = 0x01;  // version 1.0
    image[0x16] = static_cast<uint8_t>(hardwareType >> 8);
    image[0x17] = static_cast<uint8_t>(hardwareType);
    image[0x18] = exrom;
    image[0x19] = game;
    const auto size = static_cast<uint16_t>(chipBytes.size());
    const uint32_t packet = 0x10u + size;
    const std::vector<uint8_t> chip = {'C', 'H', 'I', 'P', static_cast<uint8_t>(packet >> 24), static_cast<uint8_t>(packet >> 16),
                                       static_cast<uint8_t>(packet >> 8), static_cast<uint8_t>(packet), 0, 0, 0, 0,
                                       static_cast<uint8_t>(load >> 8), static_cast<uint8_t>(load),
                                       static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    image.insert(image.end(), chip.begin(), chip.end());
    image.insert(image.end(), chipBytes.begin(), chipBytes.end());
    return image;
}

// A generic 8K cartridge image (EXROM low) whose ROM at $8000 is `rom`, filled up with `fill`.
inline std::vector<uint8_t> genericCartridge(const std::vector<uint8_t>& rom, uint8_t fill) {
    std::vector<uint8_t> bank(0x2000, fill);
    std::copy(rom.begin(), rom.end(), bank.begin());
    return oneChipCartridge(0, 0, 1, 0x8000, bank);
}

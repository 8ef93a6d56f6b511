#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A generic 8K cartridge image (EXROM low) whose ROM at $8000 is `rom`, filled up with `fill`.
inline std::vector<uint8_t> genericCartridge(const std::vector<uint8_t>& rom, uint8_t fill) {
    std::vector<uint8_t> image(0x40, 0);
    const std::string signature = "C64 CARTRIDGE   ";
    std::copy(signature.begin(), signature.end(), image.begin());
    image[0x13] = 0x40;  // header length
    image[0x14] = 0x01;  // version 1.0
    image[0x18] = 0;     // EXROM low
    image[0x19] = 1;     // GAME high
    const std::vector<uint8_t> chip = {'C', 'H', 'I', 'P', 0, 0, 0x20, 0x10, 0, 0, 0, 0, 0x80, 0x00, 0x20, 0x00};
    image.insert(image.end(), chip.begin(), chip.end());
    std::vector<uint8_t> bank(0x2000, fill);
    std::copy(rom.begin(), rom.end(), bank.begin());
    image.insert(image.end(), bank.begin(), bank.end());
    return image;
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Program images built in memory for the loading tests.
namespace program_images {

// 10 POKE53280,2 at $0801, as a PRG: the border turns red once it runs.
inline std::vector<uint8_t> demoPrg() {
    std::vector<uint8_t> image{0x01, 0x08, 0x0E, 0x08, 0x0A, 0x00, 0x97};
    for (char c : std::string("53280,2")) image.push_back(uint8_t(c));
    image.insert(image.end(), {0x00, 0x00, 0x00});
    return image;
}

// The same bytes behind a 26-byte P00 header.
inline std::vector<uint8_t> asP00(const std::vector<uint8_t>& prg) {
    std::vector<uint8_t> image(26, 0);
    const std::string signature = "C64File";
    std::copy(signature.begin(), signature.end(), image.begin());
    image.insert(image.end(), prg.begin(), prg.end());
    return image;
}

// A T64 archive whose only entry is the PRG's program at its load address.
inline std::vector<uint8_t> asT64(const std::vector<uint8_t>& prg) {
    std::vector<uint8_t> image(96, 0);
    const std::string signature = "C64S tape image file";
    std::copy(signature.begin(), signature.end(), image.begin());
    image[32] = 0x00, image[33] = 0x01;  // version $0100
    image[34] = 1, image[36] = 1;         // one entry, one used
    image[64] = 1, image[65] = 0x82;      // normal tape file, PRG
    const uint16_t start = uint16_t(prg[0] | prg[1] << 8);
    const uint16_t end = uint16_t(start + prg.size() - 2);  // exclusive
    image[66] = uint8_t(start), image[67] = uint8_t(start >> 8);
    image[68] = uint8_t(end), image[69] = uint8_t(end >> 8);
    image[72] = 96;  // data offset
    image.insert(image.end(), prg.begin() + 2, prg.end());
    return image;
}

}  // namespace program_images

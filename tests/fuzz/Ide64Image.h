#pragma once

#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/CrtWriter.h"

namespace fuzz {

// The project's assembled IDE64 ROM (it asks the drive who it is and reads a sector) written to
// `path` as a type-39 cartridge image; false when the ROM was not assembled.
inline bool writeIde64Cartridge(const std::string& path) {
    const Bytes program = readBytes(std::string(BRINVALE_MACHINE_ASM_DIR) + "/ide64rom.prg");
    if (program.size() < 2 + 4 * 16384) return false;
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) {
        const auto start = program.begin() + 2 + bank * 16384;
        image.chip(bank, 0x8000, Bytes(start, start + 16384));
    }
    image.writeTo(path);
    return true;
}

}  // namespace fuzz

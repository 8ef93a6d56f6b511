#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

// How the DOS stores the names a user types: a file's or a disk's name in its 16 positions, and the
// two ID bytes. Shared by the image layouts (D64, D71, D81) and their directory operations.
class DosNames {
public:
    // The name byte stored for a typed character: upper-cased, as the C64 keyboard gives it.
    static uint8_t nameByte(char c);
    // Fills the 16 positions, padded; `petsciiLetters` maps each character through nameByte, otherwise
    // it is only upper-cased (the disk name a header gets).
    static void storeName(uint8_t* field, const std::string& name, bool petsciiLetters);
    // The two ID bytes of a format: "01" unless the ID gives them.
    static std::pair<uint8_t, uint8_t> idBytes(const std::string& diskId);
    static const std::array<uint8_t, 256> asciiToPetscii;
};

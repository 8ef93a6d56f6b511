#include "iec/DosNames.h"

#include <cctype>
#include <utility>

namespace {

// Names are padded to their 16 positions with shifted spaces.
constexpr uint8_t kPadding = 0xA0;

}  // namespace

const std::array<uint8_t, 256> DosNames::asciiToPetscii = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    const std::pair<uint8_t, uint8_t> singles[] = {{0x08, 0x14}, {0x09, 0x20}, {0x0A, 0x0D}, {0x0B, 0x11},
                                                   {0x0C, 0x93}, {0x0D, 0x0A}, {0x11, 0x0B}, {0x14, 0x08},
                                                   {0x5F, 0xA4}, {0x60, 0xC0}, {0x93, 0x0C}};
    for (const auto& [from, to] : singles) table[from] = to;
    for (int c = 0x41; c <= 0x5A; ++c) table[size_t(c)] = uint8_t(c + 0x80);
    for (int c = 0x61; c <= 0x7A; ++c) table[size_t(c)] = uint8_t(c - 0x20);
    for (int c = 0x7B; c <= 0x7F; ++c) table[size_t(c)] = uint8_t(c + 0x60);
    for (int c = 0xC0; c <= 0xDF; ++c) table[size_t(c)] = uint8_t(c - 0x60);
    return table;
}();

// Names are stored as the C64 types them: the unshifted letters are PETSCII $41-$5A, which is what
// the drive's directory search and the listing expect; the table only serves the other characters.
uint8_t DosNames::nameByte(char c) {
    const auto upper = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 0x20 && upper <= 0x5F) return upper;
    return asciiToPetscii[upper];
}

void DosNames::storeName(uint8_t* field, const std::string& name, bool petsciiLetters) {
    for (size_t i = 0; i < 16; ++i) {
        if (i >= name.size()) {
            field[i] = kPadding;
        } else if (petsciiLetters) {
            field[i] = nameByte(name[i]);
        } else {
            field[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[i])));
        }
    }
}

std::pair<uint8_t, uint8_t> DosNames::idBytes(const std::string& diskId) {
    auto upper = [](char c) { return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c))); };
    if (diskId.empty()) return {'0', '1'};
    if (diskId.size() == 1) return {upper(diskId[0]), '1'};
    return {upper(diskId[0]), upper(diskId[1])};
}

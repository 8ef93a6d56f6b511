/*
 * Answers lookups about a model code from 0 to 8: RAM size by shifting, the size bit by a range
 * check, names from a fixed table in code order.
 */
#include "cartridge/REUModelTable.h"

#include <array>

namespace {

struct ModelRow {
    const char* model;
    const char* size;
};
constexpr std::array<ModelRow, 9> kModels{{
    {"None", "0 KB"},
    {"Commodore 1700 REU", "128 KB"},
    {"Commodore 1764 REU", "256 KB"},
    {"Commodore 1750 REU", "512 KB"},
    {"Custom REU 1 MB", "1 MB"},
    {"Custom REU 2 MB", "2 MB"},
    {"Custom REU 4 MB", "4 MB"},
    {"Custom REU 8 MB", "8 MB"},
    {"Custom REU 16 MB", "16 MB"},
}};

}  // namespace

uint32_t REUModelTable::ramSizeOf(REUModel code) {
    if (code < 1 || code > 8) return 0;
    // Each code doubles the one before: code 1 gives 128 KB, code 3 shifts by 2 to 512 KB, code 8
    // by 7 to 16 MB.
    return uint32_t{131072} << (code - 1);
}

uint8_t REUModelTable::sizeBitsOf(REUModel code) {
    // The size bit follows the DRAM chips: 64 Kbit chips on the 1700, 256 Kbit ones on the others.
    return (code >= 2 && code <= 8) ? kSizeBit : 0x00;
}

// Codes above 8 fall back to row 0, so the index stays within the nine rows.
const char* REUModelTable::modelText(REUModel code) { return code <= 8 ? kModels[code].model : kModels[0].model; }

const char* REUModelTable::sizeText(REUModel code) { return code <= 8 ? kModels[code].size : kModels[0].size; }

bool REUModelTable::validRamLength(uint64_t length) {
    if (length == 0) return true;
    for (REUModel code = 1; code <= 8; ++code)
        if (length == ramSizeOf(code)) return true;
    return false;
}

/*
 * Lays out an IDENTIFY DEVICE answer: fill zeroes the block, then puts numbers and padded strings
 * at fixed word positions, so a word it does not set reads as zero.
 */
#include "cartridge/IDE64IdentifyBlock.h"

void IDE64IdentifyBlock::putWord(std::array<uint8_t, kSize>& block, int word, uint16_t value) {
    block[static_cast<size_t>(word) * 2] = static_cast<uint8_t>(value & 0xFF);
    block[static_cast<size_t>(word) * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

// Short text is padded with spaces and long text is cut. The length must be even: with an odd one,
// i ^ 1 would write a byte past the field.
void IDE64IdentifyBlock::putString(std::array<uint8_t, kSize>& block, int firstWord, int length,
                                   std::string_view text) {
    for (int i = 0; i < length; ++i) {
        const char c = i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ';
        // ATA strings keep the first character of each pair in the word's high byte.
        block[static_cast<size_t>(firstWord) * 2 + static_cast<size_t>(i ^ 1)] = static_cast<uint8_t>(c);
    }
}

void IDE64IdentifyBlock::fill(const IDE64DeviceInfo& info, std::array<uint8_t, kSize>& block) {
    block.fill(0);
    putWord(block, 0, 0x0040);
    putWord(block, 1, info.cylinders);
    putWord(block, 3, info.heads);
    putWord(block, 6, info.sectorsPerTrack);
    putString(block, 10, 20, info.serial);
    putString(block, 23, 8, info.firmware);
    putString(block, 27, 40, info.model);
    putWord(block, 49, 0x0200);
    putWord(block, 53, 0x0001);
    // Low word first: 2097152 sectors (0x200000) give 0x0000 in word 60 and 0x0020 in word 61.
    putWord(block, 60, static_cast<uint16_t>(info.sectorCount & 0xFFFF));
    putWord(block, 61, static_cast<uint16_t>(info.sectorCount >> 16));
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Commodore's 4-to-5 group code: every nibble becomes a 5-bit code with at most two 0 bits in a
// row, so four data bytes become five disk bytes.
class GCRCodec {
public:
    virtual ~GCRCodec() = default;

    static void encodeGroup(const uint8_t* in, uint8_t* out);
    static void encode(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
    // False, with `out` untouched, when a code of the group is not a GCR code.
    static bool decodeGroup(const uint8_t* in, uint8_t* out);
    static bool decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
    static int sectorsPerTrack(int track);

    static const std::array<uint8_t, 16> encodeTable;
    // 0xFF marks a 5-bit value that is not a code.
    static const std::array<uint8_t, 32> decodeTable;
};

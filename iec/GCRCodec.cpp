/*
 * Converts between plain bytes and their disk code, four bytes to five at a time. The decode table
 * is the encode table inverted, so the two always agree, and the vector versions run the group
 * versions over whole groups, appending to the caller's buffer.
 */
#include "iec/GCRCodec.h"

const std::array<uint8_t, 16> GCRCodec::encodeTable = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                                       0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

const std::array<uint8_t, 32> GCRCodec::decodeTable = [] {
    std::array<uint8_t, 32> table{};
    table.fill(0xFF);
    for (uint8_t nibble = 0; nibble < 16; ++nibble) table[encodeTable[nibble]] = nibble;
    return table;
}();

void GCRCodec::encodeGroup(const uint8_t* in, uint8_t* out) {
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits = (bits << 5) | encodeTable[in[i] >> 4];
        bits = (bits << 5) | encodeTable[in[i] & 0x0F];
    }
    // The 40 bits sit right-aligned, so the last byte comes off first. A leading 0x08 becomes
    // codes 01010 and 01001, making the first output byte 0x52.
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
}

void GCRCodec::encode(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
    // Grown once: a track is built of a few thousand groups whenever the head first reaches it.
    size_t at = out.size();
    // A tail short of four bytes is dropped: 10 bytes in append 10, from two groups.
    out.resize(at + count / 4 * 5);
    for (size_t i = 0; i + 4 <= count; i += 4, at += 5) encodeGroup(in + i, &out[at]);
}

bool GCRCodec::decodeGroup(const uint8_t* in, uint8_t* out) {
    uint64_t bits = 0;
    for (int i = 0; i < 5; ++i) bits = (bits << 8) | in[i];
    uint8_t nibbles[8];
    for (int i = 7; i >= 0; --i) {
        nibbles[i] = decodeTable[bits & 0x1F];
        if (nibbles[i] == 0xFF) return false;
        bits >>= 5;
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((nibbles[2 * i] << 4) | nibbles[2 * i + 1]);
    return true;
}

bool GCRCodec::decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out) {
    if (count % 5 != 0) return false;
    for (size_t i = 0; i < count; i += 5) {
        uint8_t group[4];
        // Groups decoded before a bad one stay appended to `out`.
        if (!decodeGroup(in + i, group)) return false;
        out.insert(out.end(), group, group + 4);
    }
    return true;
}

int GCRCodec::sectorsPerTrack(int track) {
    if (track < 18) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    // Any track above 30 lands here, 36 and up included.
    return 17;
}

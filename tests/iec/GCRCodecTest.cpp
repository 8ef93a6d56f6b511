/*
 * Checks the GCR codec on bare arrays: four data bytes become five coded ones, a five-bit code per
 * nibble, and must come back unchanged. Invalid codes and lengths must be refused, and sector
 * counts must follow the track's zone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "iec/GCRCodec.h"

namespace {

TEST(GCRCodec, ZeroGroupEncodesToTheEmptyBlockPattern) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    uint8_t out[5];
    GCRCodec::encodeGroup(zeros, out);
    // Nibble 0 has code 01010; eight of them make 40 bits, cut into 01010010 = $52, 10010100 = $94
    // and so on.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x52, 0x94, 0xA5, 0x29, 0x4A}));
}

TEST(GCRCodec, EveryByteRoundTripsInEveryPosition) {
    for (int value = 0; value < 256; ++value) {
        for (int position = 0; position < 4; ++position) {
            uint8_t in[4] = {0x5A, 0xC3, 0x00, 0xFF};
            in[position] = uint8_t(value);
            uint8_t coded[5];
            GCRCodec::encodeGroup(in, coded);
            uint8_t back[4] = {};
            ASSERT_TRUE(GCRCodec::decodeGroup(coded, back));
            EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(in, in + 4)) << value;
        }
    }
}

TEST(GCRCodec, InvalidCodesAndLengthsFail) {
    // Codes 0 (a run of $00 disk bytes) and 12 are not GCR codes.
    const uint8_t zeroCode[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(GCRCodec::decodeGroup(zeroCode, out));
    EXPECT_EQ(out[0], 1) << "a failed group leaves the output untouched";
    uint8_t valid[5];
    const uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
    GCRCodec::encodeGroup(data, valid);
    // The mask keeps the three low bits, which begin the second code, so only the first code is
    // bad.
    valid[0] = uint8_t((valid[0] & 0x07) | (12 << 3));  // first code becomes 12
    EXPECT_FALSE(GCRCodec::decodeGroup(valid, out));

    std::vector<uint8_t> decoded;
    const uint8_t six[6] = {};
    // Neither 4 nor 6 bytes make whole five-byte groups; 0 bytes do.
    EXPECT_FALSE(GCRCodec::decode(six, 4, decoded));
    EXPECT_FALSE(GCRCodec::decode(six, 6, decoded));
    EXPECT_TRUE(GCRCodec::decode(six, 0, decoded));
    EXPECT_TRUE(decoded.empty());
}

TEST(GCRCodec, ZoneSectorCounts) {
    // Both ends of each zone, to catch a boundary off by one.
    const std::pair<int, int> cases[] = {{1, 21}, {17, 21}, {18, 19}, {24, 19}, {25, 18}, {30, 18}, {31, 17}, {40, 17}};
    for (const auto& [track, sectors] : cases) EXPECT_EQ(GCRCodec::sectorsPerTrack(track), sectors) << track;
}

}  // namespace

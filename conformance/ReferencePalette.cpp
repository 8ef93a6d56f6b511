/*
 * Maps RGB pictures onto a fixed table of 16 colours, so that pictures can be compared by colour
 * index. indexed() looks up each distinct colour once through nearestIndex(), which searches the
 * table that colours() returns.
 */
#include "conformance/ReferencePalette.h"

#include <limits>
#include <map>

const std::array<uint32_t, 16>& ReferencePalette::colours() {
    static constexpr std::array<uint32_t, 16> kColours = {
        0x000000, 0xffffff, 0x68372b, 0x70a4b2, 0x6f3d86, 0x588d43, 0x352879, 0xb8c76f,
        0x6f4f25, 0x433900, 0x9a6759, 0x444444, 0x6c6c6c, 0x9ad284, 0x6c5eb5, 0x959595};
    return kColours;
}

uint8_t ReferencePalette::nearestIndex(uint32_t rgb) {
    const auto channel = [](uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
    uint8_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < colours().size(); ++i) {
        int distance = 0;
        for (const int shift : {16, 8, 0}) {
            const int d = channel(rgb, shift) - channel(colours()[i], shift);
            distance += d * d;
        }
        // The strict comparison keeps the earlier entry on a tie. For example, 0x6c6c6d is at
        // distance 1 from entry 12 (0x6c6c6c) and so becomes 12.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint8_t>(i);
        }
    }
    return best;
}

IndexedPicture ReferencePalette::indexed(const RgbPicture& picture) {
    IndexedPicture result;
    result.width = picture.width;
    result.height = picture.height;
    result.indices.resize(picture.pixels.size());
    // A picture has few distinct colours: each is matched once.
    std::map<uint32_t, uint8_t> matched;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // Drops the top byte, so pixels that differ only there share one map entry and one index.
        const uint32_t rgb = picture.pixels[i] & 0xFFFFFF;
        auto found = matched.find(rgb);
        if (found == matched.end()) found = matched.emplace(rgb, nearestIndex(rgb)).first;
        result.indices[i] = found->second;
    }
    return result;
}

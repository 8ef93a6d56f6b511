#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One save-state chunk as found by StateReader::nextChunk, handed to a component's load operation.
struct ChunkHeader {
    std::array<char, 4> tag{};
    uint32_t length = 0;         // payload length as stored
    uint64_t payloadOffset = 0;  // file offset of the payload's first byte

    // True when the tag equals the four-character text (e.g. "CPU0"). Compared a character at a time:
    // a loader asks this of every chunk against every tag it knows, and a call to memcmp for four
    // bytes costs more than the four compares.
    bool tagIs(std::string_view text) const {
        return text.size() == tag.size() && tag[0] == text[0] && tag[1] == text[1] && tag[2] == text[2] &&
               tag[3] == text[3];
    }

    std::string tagText() const { return std::string(tag.data(), tag.size()); }
};

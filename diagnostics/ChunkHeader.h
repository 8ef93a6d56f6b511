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

    // True when the tag equals the four-character text (e.g. "CPU0").
    bool tagIs(std::string_view text) const {
        return text.size() == tag.size() && std::string_view(tag.data(), tag.size()) == text;
    }

    std::string tagText() const { return std::string(tag.data(), tag.size()); }
};

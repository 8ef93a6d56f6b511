/*
 * Reduces a saved state to one digest per machine chunk and words the first difference between two
 * such reductions. of() walks the chunks in file order, drops those the host owns, blanks the
 * pause flag and keeps the payload beside its digest. difference() pairs chunks by position, so
 * both states must hold them in the same order to compare equal.
 */
#include "conformance/StateDigest.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"

namespace {

// The host's records: which files are in the drives and the port, and the host's key bindings.
constexpr const char* kHostChunks[] = {"MED0", "INPT"};
// In "SYS0": the version (4 bytes), video standard, SID model and PAL flag, then the user's pause.
constexpr const char* kSystemTag = "SYS0";
// The version fills bytes 0 to 3 and the three fields after it bytes 4 to 6, which puts the pause
// at 7.
constexpr size_t kPausedOffset = 7;

// 64-bit FNV-1a: xor, then multiply, wrapping modulo 2^64. The result depends on the order of the
// bytes as well as their values.
uint64_t digestOf(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

bool hostOwned(const ChunkHeader& chunk) {
    return std::any_of(std::begin(kHostChunks), std::end(kHostChunks),
                       [&](const char* tag) { return chunk.tagIs(tag); });
}

std::string hexByte(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "$%02x", value);
    return text;
}

}  // namespace

StateDigest StateDigest::of(const std::vector<uint8_t>& state) {
    StateDigest digest;
    StateReader reader;
    reader.loadBuffer(state);
    bool readable = reader.readHeader();
    ChunkHeader header;
    while (readable && reader.nextChunk(header)) {
        if (hostOwned(header)) {
            reader.skipChunk(header);
            continue;
        }
        Chunk chunk{header.tagText(), 0, std::vector<uint8_t>(header.length)};
        reader.enterChunk(header);
        readable = reader.readBytes(chunk.payload.data(), chunk.payload.size());
        reader.leaveChunk(header);
        // Cleared before the digest is taken, so that neither the digest nor the byte comparison
        // sees the pause. The size check keeps a shorter chunk from being written past its end.
        if (header.tagIs(kSystemTag) && chunk.payload.size() > kPausedOffset) chunk.payload[kPausedOffset] = 0;
        chunk.digest = digestOf(chunk.payload);
        digest.chunks.push_back(std::move(chunk));
    }
    // Chunks gathered before the failure are dropped, so a half-read state cannot pass for a
    // shorter one.
    if (!readable || reader.truncated()) digest.chunks = {Chunk{"????", digestOf(state), state}};
    return digest;
}

std::string StateDigest::difference(const StateDigest& plain, const StateDigest& tripped) {
    const size_t common = std::min(plain.chunks.size(), tripped.chunks.size());
    for (size_t i = 0; i < common; ++i) {
        const Chunk& a = plain.chunks[i];
        const Chunk& b = tripped.chunks[i];
        if (a.tag != b.tag) return "the state has the " + a.tag + " chunk without round trips where it has " + b.tag + " with";
        if (a.digest == b.digest && a.payload.size() == b.payload.size()) continue;
        // Stops at the end of the shorter payload. When one payload is the start of the other
        // there is no differing byte to show, and the sizes are given instead.
        const auto [first, other] = std::mismatch(a.payload.begin(), a.payload.end(), b.payload.begin(), b.payload.end());
        const auto offset = static_cast<size_t>(first - a.payload.begin());
        std::string text = "the " + a.tag + " chunk of the state differs, first at byte " + std::to_string(offset) +
                           " of its payload";
        if (first == a.payload.end() || other == b.payload.end()) {
            return text + " (" + std::to_string(a.payload.size()) + " bytes without round trips, " +
                   std::to_string(b.payload.size()) + " with)";
        }
        return text + " (" + hexByte(*first) + " without round trips, " + hexByte(*other) + " with)";
    }
    // All the common chunks agreed, so what is left over at the end of one list is the difference.
    if (plain.chunks.size() > common) return "the state lacks the " + plain.chunks[common].tag + " chunk with round trips";
    if (tripped.chunks.size() > common) return "the state has a " + tripped.chunks[common].tag + " chunk only with round trips";
    return {};
}

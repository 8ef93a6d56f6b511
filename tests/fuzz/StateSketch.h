#pragma once

// A save state as a fuzz input: the file's bytes as they stand, but any of its large chunks (the
// computer's and the REU's memories, a cartridge's ROM, the video chip's line logs) may be written
// as a reference of nine bytes: "@REF", the chunk's tag and which of the seeds' chunks of that tag
// it is; or a run of such a chunk's bytes as one of fifteen: "@SUB", the tag, which chunk, the run's
// start and length (three bytes each, little-endian). A seed keeps the first and last bytes of each
// large chunk as they stand around a reference to the run between them, so that the fields before
// and after a memory (versions, registers, a transfer under way) are there to be changed. A whole state is 100 to 230 KB, and libFuzzer copies, hashes and mutates every byte of an
// input at a cost (fresh pages for each copy under the sanitizers) far above the loader's own; a
// sketch keeps an input to the fields the readers decide on, so the loader sees thousands of files
// a second. The loader is always handed the expanded file; a reference to a chunk the seeds do not
// have stays in it as bytes.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

inline constexpr char kChunkReference[] = "@REF";
inline constexpr size_t kReferenceLength = 9;
inline constexpr char kSpanReference[] = "@SUB";
inline constexpr size_t kSpanReferenceLength = 15;
// Chunks at least this long are written as references in a sketch.
inline constexpr size_t kReferencedChunk = 1024;
// The bytes at either end of a large chunk a seed keeps as they stand.
inline constexpr size_t kLiteralEdge = 256;
static_assert(kReferencedChunk > 2 * kLiteralEdge, "a referenced chunk has a run between its edges");

// The chunks a reference can name: by tag, each distinct chunk of that tag (header included) in the
// order the seeds have them.
using ChunkBase = std::map<std::string, std::vector<Bytes>>;

// Calls `visit(start, length, tag)` for every whole chunk of a state file after its header.
template <typename Visit>
void forEachChunk(Input file, Visit&& visit) {
    StateReader reader;
    reader.loadBuffer(Bytes(file.begin(), file.end()));
    if (!reader.readHeader()) return;
    ChunkHeader chunk;
    while (reader.findNextChunk(chunk) == ChunkStatus::Found) {
        visit(size_t(chunk.payloadOffset) - 8, size_t(chunk.length) + 8, chunk.tagText());
        reader.skipChunk(chunk);
    }
}

inline ChunkBase chunkBaseOf(const std::vector<Bytes>& files) {
    ChunkBase base;
    for (const Bytes& file : files) {
        forEachChunk(file, [&](size_t start, size_t length, const std::string& tag) {
            if (length < kReferencedChunk) return;
            const Bytes chunk(file.begin() + ptrdiff_t(start), file.begin() + ptrdiff_t(start + length));
            std::vector<Bytes>& kept = base[tag];
            if (std::find(kept.begin(), kept.end(), chunk) == kept.end()) kept.push_back(chunk);
        });
    }
    return base;
}

// Appends bytes with memcpy: an insert moves them with memmove, which the address sanitizer copies
// byte by byte, and a memory chunk is 64 KB.
inline void appendBytes(Bytes& to, const uint8_t* from, size_t count) {
    if (count == 0) return;
    const size_t at = to.size();
    to.resize(at + count);
    std::memcpy(to.data() + at, from, count);
}

inline uint32_t u24At(const uint8_t* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16; }

// The file a sketch stands for, into `file` (kept from input to input).
inline void expandStateSketch(Input sketch, const ChunkBase& base, Bytes& file) {
    file.clear();
    size_t literal = 0;
    size_t at = 0;
    while (at + kReferenceLength <= sketch.size()) {
        // Straight to the next '@': a compare at every byte of a sketch of several kilobytes was a
        // tenth of what an input cost (each one a call the fuzzer's hooks look into).
        const void* mark = std::memchr(sketch.data() + at, '@', sketch.size() - kReferenceLength + 1 - at);
        if (mark == nullptr) break;
        at = size_t(static_cast<const uint8_t*>(mark) - sketch.data());
        const uint8_t* here = sketch.data() + at;
        const bool whole = std::memcmp(here, kChunkReference, 4) == 0;
        const bool span = !whole && at + kSpanReferenceLength <= sketch.size() && std::memcmp(here, kSpanReference, 4) == 0;
        const auto found = whole || span ? base.find(std::string(reinterpret_cast<const char*>(here + 4), 4)) : base.end();
        if (found == base.end()) {
            ++at;
            continue;
        }
        const Bytes& chunk = found->second[here[8] % found->second.size()];
        appendBytes(file, sketch.data() + literal, at - literal);
        if (whole) {
            appendBytes(file, chunk.data(), chunk.size());
            at += kReferenceLength;
        } else {
            const size_t start = std::min<size_t>(u24At(here + 9), chunk.size());
            appendBytes(file, chunk.data() + start, std::min<size_t>(u24At(here + 12), chunk.size() - start));
            at += kSpanReferenceLength;
        }
        literal = at;
    }
    appendBytes(file, sketch.data() + literal, sketch.size() - literal);
}

// The sketch of a state file: each chunk the base holds as it stands becomes a reference.
inline Bytes stateSketchOf(Input file, const ChunkBase& base) {
    Bytes sketch;
    size_t copied = 0;
    forEachChunk(file, [&](size_t start, size_t length, const std::string& tag) {
        const auto found = base.find(tag);
        if (found == base.end()) return;
        const Input chunk = file.subspan(start, length);
        for (size_t variant = 0; variant < found->second.size(); ++variant) {
            if (!std::equal(chunk.begin(), chunk.end(), found->second[variant].begin(), found->second[variant].end()))
                continue;
            // The chunk's edges as they stand, the run between them by reference (whole chunks past
            // what three bytes count are referenced whole).
            const size_t middle = length - 2 * kLiteralEdge;
            if (middle >> 24 != 0) {
                sketch.insert(sketch.end(), file.begin() + ptrdiff_t(copied), file.begin() + ptrdiff_t(start));
                sketch.insert(sketch.end(), kChunkReference, kChunkReference + 4);
                sketch.insert(sketch.end(), tag.begin(), tag.end());
                sketch.push_back(uint8_t(variant));
                copied = start + length;
                return;
            }
            sketch.insert(sketch.end(), file.begin() + ptrdiff_t(copied), file.begin() + ptrdiff_t(start + kLiteralEdge));
            sketch.insert(sketch.end(), kSpanReference, kSpanReference + 4);
            sketch.insert(sketch.end(), tag.begin(), tag.end());
            sketch.push_back(uint8_t(variant));
            for (const size_t value : {kLiteralEdge, middle}) {
                for (int i = 0; i < 3; ++i) sketch.push_back(uint8_t(value >> (8 * i)));
            }
            copied = start + kLiteralEdge + middle;
            return;
        }
    });
    sketch.insert(sketch.end(), file.begin() + ptrdiff_t(copied), file.end());
    return sketch;
}

}  // namespace fuzz

#pragma once

// A save state as a fuzz input: the file's bytes as they stand, but any of its large chunks (the
// computer's and the REU's memories, a cartridge's ROM, the video chip's line tables and logs) may be
// written as a reference of nine bytes: "@REF", the chunk's tag and which of the seeds' chunks of that
// tag it is; or a run of such a chunk's bytes as one of fifteen: "@SUB", the tag, which chunk, the
// run's start and length (three bytes each, little-endian). A seed keeps the first and last bytes of
// each large chunk as they stand around a reference to the run between them, so that the fields before
// and after a memory (versions, registers, a transfer under way) are there to be changed; the targets'
// own mutation (mutateStateSketch) opens bytes anywhere inside a run to be changed too. A whole state is
// 100 to 300 KB, and libFuzzer copies, hashes and mutates every byte of an input at a cost (fresh pages
// for each copy under the sanitizers) far above the loader's own; a sketch keeps an input to the fields
// the readers decide on, so the loader sees thousands of files a second. The loader is always handed
// the expanded file; a reference to a chunk the seeds do not have stays in it as bytes.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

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

// A reference of a sketch as the base resolves it: where it sits in the sketch and how long it is
// there, and the run of the base's chunk it stands for.
struct Reference {
    size_t at = 0;
    size_t length = 0;
    const Bytes* chunk = nullptr;
    size_t start = 0;
    size_t count = 0;
};

// Calls `visit(reference)` for each reference of the sketch the base resolves, in order; the bytes
// between them are the sketch's own.
template <typename Visit>
void forEachReference(Input sketch, const ChunkBase& base, Visit&& visit) {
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
        Reference reference{at, whole ? kReferenceLength : kSpanReferenceLength, &found->second[here[8] % found->second.size()]};
        const size_t size = reference.chunk->size();
        reference.start = whole ? 0 : std::min<size_t>(u24At(here + 9), size);
        reference.count = whole ? size : std::min<size_t>(u24At(here + 12), size - reference.start);
        visit(reference);
        at += reference.length;
    }
}

// The file a sketch stands for, into `file` (kept from input to input).
inline void expandStateSketch(Input sketch, const ChunkBase& base, Bytes& file) {
    file.clear();
    size_t literal = 0;
    forEachReference(sketch, base, [&](const Reference& reference) {
        appendBytes(file, sketch.data() + literal, reference.at - literal);
        appendBytes(file, reference.chunk->data() + reference.start, reference.count);
        literal = reference.at + reference.length;
    });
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

// A reference to `count` bytes from `start` of the chunk the reference at `named` names (its tag
// and which chunk of that tag).
inline void appendSpanReference(Bytes& to, const uint8_t* named, size_t start, size_t count) {
    appendBytes(to, reinterpret_cast<const uint8_t*>(kSpanReference), 4);
    appendBytes(to, named + 4, 5);
    for (const size_t value : {start, count}) {
        for (int i = 0; i < 3; ++i) to.push_back(uint8_t(value >> (8 * i)));
    }
}

// The sketch with `count` bytes at `offset` of a reference's run written out: a reference to the
// run before them, the bytes as they stand, a reference to the run after them. The file it stands
// for is the same; the bytes are the sketch's own, for the mutations that follow. Into `to`; returns
// where the bytes begin there.
inline size_t openReference(Input sketch, const Reference& reference, size_t offset, size_t count, Bytes& to) {
    to.clear();
    appendBytes(to, sketch.data(), reference.at);
    const uint8_t* named = sketch.data() + reference.at;
    if (offset > 0) appendSpanReference(to, named, reference.start, offset);
    const size_t opened = to.size();
    appendBytes(to, reference.chunk->data() + reference.start + offset, count);
    const size_t after = offset + count;
    if (after < reference.count) appendSpanReference(to, named, reference.start + after, reference.count - after);
    const size_t rest = reference.at + reference.length;
    appendBytes(to, sketch.data() + rest, sketch.size() - rest);
    return opened;
}

// The length of a sketch once `count` bytes at `offset` of the reference are opened.
inline size_t openedLength(size_t sketchLength, const Reference& reference, size_t offset, size_t count) {
    return sketchLength - reference.length + (offset > 0 ? kSpanReferenceLength : 0) + count +
           (offset + count < reference.count ? kSpanReferenceLength : 0);
}

// Changes `count` bytes (at least one) in place, as a loader's fields get damaged: libFuzzer's
// mutation of them alone (kept at their length), a boundary value over one to four of them, a few
// flipped bits, or a little-endian word a little off.
template <typename Random>
void changeOpenedBytes(uint8_t* bytes, size_t count, Random& random, DefaultMutate mutate) {
    static constexpr uint32_t kBoundaries[] = {0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x000000FFu,
                                               0x00000100u, 0x0000FFFFu, 0x00010000u, 0x0000007Fu, 0x00000080u,
                                               0x00000001u, 0xFFFFFFFEu, 0x00000138u, 0x00000041u};
    const size_t at = random() % count;
    const size_t width = std::min<size_t>(size_t(1) << (random() % 3), count - at);
    switch (random() % 4) {
    case 0: {
        // A shorter result leaves the bytes after it as they were: the chunk keeps its length.
        mutate(bytes, count, count);
        break;
    }
    case 1: {
        const uint32_t value = kBoundaries[random() % std::size(kBoundaries)];
        for (size_t i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        break;
    }
    case 2:
        for (uint32_t flips = 1 + uint32_t(random() % 3); flips > 0; --flips) bytes[random() % count] ^= uint8_t(1u << (random() % 8));
        break;
    default: {
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t(bytes[at + i]) << (8 * i);
        value += uint32_t(int32_t(random() % 33) - 16);
        for (size_t i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        break;
    }
    }
}

// Which chunks a state target's own mutation opens, and how often.
struct ChunkMutation {
    // The tags of the chunks it opens; none: every large chunk.
    std::vector<std::string> tags;
    // One mutation in this many opens a chunk; the others are libFuzzer's own.
    uint32_t opensOneIn = 4;

    bool opens(Input sketch, const Reference& reference) const {
        if (reference.count == 0) return false;
        const char* tag = reinterpret_cast<const char*>(sketch.data() + reference.at + 4);
        return tags.empty() || std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return t.compare(0, 4, tag, 4) == 0; });
    }
};

// The state targets' mutation of a sketch. One time in `how.opensOneIn` a chunk is picked, evenly
// among the large chunks the sketch's references name (those of `how.tags`), then an offset anywhere
// in the bytes of it they stand for, and one to 32 bytes there are opened (openReference) and
// changed; the other times, and when the sketch would outgrow `maxSize`, libFuzzer mutates the
// sketch's own bytes. So every byte of every chunk can be reached, not only the edges of a large
// chunk a seed keeps: the video chip's register-write logs sit deep inside its "VICX" chunk. Returns
// the new length; the sketch is in `data`, which holds `maxSize`.
inline size_t mutateStateSketch(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, const ChunkBase& base,
                                const ChunkMutation& how, DefaultMutate mutate) {
    std::mt19937 random(seed);
    const Input sketch(data, size);
    // The references with bytes to open, and the chunks they name, each once (a chunk opened before
    // is named by several).
    static std::vector<Reference> references;
    static std::vector<const Bytes*> chunks;
    references.clear();
    chunks.clear();
    forEachReference(sketch, base, [&](const Reference& reference) {
        if (!how.opens(sketch, reference)) return;
        references.push_back(reference);
        if (std::find(chunks.begin(), chunks.end(), reference.chunk) == chunks.end()) chunks.push_back(reference.chunk);
    });
    if (!chunks.empty() && random() % how.opensOneIn == 0) {
        const Bytes* chunk = chunks[random() % chunks.size()];
        size_t inChunk = 0;
        for (const Reference& reference : references) inChunk += reference.chunk == chunk ? reference.count : 0;
        size_t offset = random() % inChunk;
        const Reference* picked = nullptr;
        for (const Reference& reference : references) {
            if (reference.chunk != chunk) continue;
            if (offset < reference.count) {
                picked = &reference;
                break;
            }
            offset -= reference.count;
        }
        const size_t count = std::min<size_t>(size_t(1) << (random() % 6), picked->count - offset);
        if (openedLength(size, *picked, offset, count) <= maxSize) {
            static Bytes opened;
            const size_t at = openReference(sketch, *picked, offset, count, opened);
            changeOpenedBytes(opened.data() + at, count, random, mutate);
            std::memcpy(data, opened.data(), opened.size());
            return opened.size();
        }
    }
    return mutate(data, size, maxSize);
}

}  // namespace fuzz

#pragma once

// Bounded, deterministic mutation fuzzing of one component's save-state chunk.
//
// A Rig is the component wired as its own tests wire it, already in some non-trivial state, with
//   void save(StateWriter&) const        -- writes all of the component's chunks
//   bool load(const ChunkHeader&, StateReader&)
//   void exercise()                      -- runs the component for a short while
// Every case builds a fresh rig, feeds it its own save with one chunk damaged and checks that
//   - the loader leaves the reader at the end of the chunk, outside it,
//   - a refused chunk changes nothing (the re-save equals the save before),
//   - an accepted chunk gives a state that saves, reloads and saves again to the same bytes and
//     that the component can run from (AddressSanitizer watches the run).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace chunkfuzz {

struct Chunk {
    std::string tag;
    std::vector<uint8_t> payload;
};

template <class Rig>
std::vector<uint8_t> saveBytes(const Rig& rig) {
    StateWriter writer(1);
    writer.beginFile();
    rig.save(writer);
    return writer.buffer();
}

// The top-level chunks of a file written by saveBytes.
inline std::vector<Chunk> splitChunks(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    StateReader reader;
    reader.loadBuffer(file);
    if (!reader.readHeader()) return chunks;
    ChunkHeader header;
    while (reader.nextChunk(header)) {
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(header.payloadOffset);
        chunks.push_back({header.tagText(), std::vector<uint8_t>(begin, begin + header.length)});
        reader.skipChunk(header);
    }
    return chunks;
}

// Where two saves first differ, for the failure message.
inline std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const std::vector<Chunk> left = splitChunks(a), right = splitChunks(b);
    if (left.size() != right.size()) return "different chunk counts";
    for (size_t c = 0; c < left.size(); ++c) {
        const auto& x = left[c].payload;
        const auto& y = right[c].payload;
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (x[i] != y[i])
                return left[c].tag + " payload byte " + std::to_string(i) + ": " + std::to_string(x[i]) + " vs " +
                       std::to_string(y[i]);
        if (x.size() != y.size()) return left[c].tag + " payload lengths differ";
    }
    return "equal";
}

// One damaged copy of `payload`; the kind of damage cycles with `n` so every kind is covered.
inline std::vector<uint8_t> mutate(const std::vector<uint8_t>& payload, std::mt19937& rng, int n) {
    static constexpr uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE, 0x40, 0x10};
    static constexpr uint32_t kWords[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x0000FFFFu, 0x00010000u,
                                          0x00000100u, 0xFFFFFF00u, 0x00000041u};
    std::vector<uint8_t> out = payload;
    const auto pick = [&](size_t bound) { return bound == 0 ? size_t{0} : size_t(rng() % bound); };
    switch (n % 6) {
        case 0:  // a few flipped bits
            for (int i = 0, count = 1 + int(rng() % 3); i < count && !out.empty(); ++i)
                out[pick(out.size())] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:  // one byte set to a boundary value
            if (!out.empty()) out[pick(out.size())] = kBytes[rng() % std::size(kBytes)];
            break;
        case 2:  // cut short
            out.resize(pick(out.size()));
            break;
        case 3: {  // a boundary word over any four bytes
            if (out.size() < 4) break;
            const size_t at = pick(out.size() - 3);
            const uint32_t w = kWords[rng() % std::size(kWords)];
            for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(w >> (8 * i));
            break;
        }
        case 4:  // trailing bytes
            for (int i = 0, count = 1 + int(rng() % 16); i < count; ++i) out.push_back(uint8_t(rng()));
            break;
        default: {  // a random run overwritten
            if (out.empty()) break;
            const size_t at = pick(out.size());
            const size_t length = std::min<size_t>(1 + rng() % 12, out.size() - at);
            for (size_t i = 0; i < length; ++i) out[at + i] = uint8_t(rng());
            break;
        }
    }
    return out;
}

// Loads every chunk of `file` into `rig`; true when each one was accepted.
template <class Rig>
bool loadAll(Rig& rig, const std::vector<uint8_t>& file) {
    StateReader reader;
    reader.loadBuffer(file);
    if (!reader.readHeader()) return false;
    ChunkHeader header;
    bool all = true;
    while (reader.nextChunk(header)) {
        all = rig.load(header, reader) && all;
        reader.skipChunk(header);
    }
    return all && !reader.truncated();
}

// BRINVALE_FUZZ_SCALE=N multiplies every case count for a deeper run by hand; the suite uses 1.
inline int scaled(int cases) {
    const char* text = std::getenv("BRINVALE_FUZZ_SCALE");
    const int factor = text ? std::atoi(text) : 1;
    return cases * std::clamp(factor, 1, 1000);
}

struct Outcome {
    int accepted = 0;
    int refused = 0;
};

// Feeds `cases` damaged copies of the chunk `tag` (plus every truncation of short chunks) to fresh
// rigs. Each case is a whole save of the component with only that chunk damaged, loaded chunk by
// chunk as the state manager does. Stops at the first broken case so a failure shows one example.
template <class Rig>
Outcome fuzz(const std::string& tag, int cases, uint32_t seed) {
    Outcome outcome;
    std::vector<Chunk> chunks;
    size_t target = 0;
    {
        const Rig base;
        const std::vector<uint8_t> file = saveBytes(base);
        chunks = splitChunks(file);
        bool found = false;
        for (size_t c = 0; c < chunks.size(); ++c)
            if (chunks[c].tag == tag) target = c, found = true;
        EXPECT_TRUE(found) << "the rig writes no " << tag << " chunk";
        if (!found) return outcome;
        // Loading a rig's own save into a fresh rig must change nothing, or nothing below means much.
        Rig fresh;
        EXPECT_TRUE(loadAll(fresh, file));
        EXPECT_TRUE(saveBytes(fresh) == file) << firstDifference(file, saveBytes(fresh));
        if (::testing::Test::HasFailure()) return outcome;
    }
    const std::vector<uint8_t>& original = chunks[target].payload;

    std::vector<std::vector<uint8_t>> inputs;
    if (original.size() <= 256)
        for (size_t length = 0; length < original.size(); ++length)
            inputs.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    std::mt19937 rng(seed);
    for (int n = 0, total = scaled(cases); n < total; ++n) inputs.push_back(mutate(original, rng, n));

    for (size_t n = 0; n < inputs.size(); ++n) {
        SCOPED_TRACE(tag + " case " + std::to_string(n) + " (" + std::to_string(inputs[n].size()) + " of " +
                     std::to_string(original.size()) + " bytes)");
        StateWriter writer(1);
        writer.beginFile();
        for (size_t c = 0; c < chunks.size(); ++c) {
            const std::vector<uint8_t>& payload = c == target ? inputs[n] : chunks[c].payload;
            writer.beginChunk(chunks[c].tag);
            writer.writeBytes(payload.data(), payload.size());
            writer.endChunk();
        }
        Rig rig;
        const std::vector<uint8_t> before = saveBytes(rig);
        StateReader reader;
        reader.loadBuffer(writer.buffer());
        EXPECT_TRUE(reader.readHeader());
        ChunkHeader header;
        bool accepted = false;
        for (size_t c = 0; c < chunks.size(); ++c) {
            if (!reader.nextChunk(header)) {
                ADD_FAILURE() << "the damaged file itself did not parse";
                return outcome;
            }
            const bool ok = rig.load(header, reader);
            EXPECT_EQ(reader.depth(), 0u) << "the " << header.tagText() << " loader left the chunk entered";
            EXPECT_EQ(reader.position(), header.payloadOffset + header.length)
                << "the " << header.tagText() << " loader did not leave the chunk";
            if (c == target) accepted = ok;
            else EXPECT_TRUE(ok) << "an undamaged " << header.tagText() << " chunk was refused";
        }
        if (!accepted) {
            ++outcome.refused;
            const std::vector<uint8_t> after = saveBytes(rig);
            EXPECT_TRUE(after == before) << "a refused chunk changed the component: "
                                         << firstDifference(before, after);
            if (::testing::Test::HasFailure()) return outcome;
            continue;
        }
        ++outcome.accepted;
        const std::vector<uint8_t> saved = saveBytes(rig);
        Rig other;
        EXPECT_TRUE(loadAll(other, saved)) << "the component refused its own save of an accepted chunk";
        const std::vector<uint8_t> again = saveBytes(other);
        EXPECT_TRUE(again == saved) << "an accepted chunk does not survive save, load, save: "
                                     << firstDifference(saved, again);
        rig.exercise();
        if (::testing::Test::HasFailure()) return outcome;
    }
    return outcome;
}

}  // namespace chunkfuzz

// The state targets' inputs (StateSketch.h): bytes opened inside a large chunk's reference leave the
// file the sketch stands for as it was, and the targets' mutation reaches every byte of the chunk,
// not only the edges a seed keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/StateWriter.h"
#include "tests/fuzz/StateSketch.h"

namespace {

using fuzz::Bytes;

// A small chunk, large ones of the tags (each byte unlike its neighbours) and another small one.
Bytes stateFile(const std::vector<std::string>& large = {"LARG"}) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("SMAL");
    writer.writeU32(7);
    writer.endChunk();
    for (const std::string& tag : large) {
        writer.beginChunk(tag);
        for (int i = 0; i < 3000; ++i) writer.writeU8(uint8_t(i * 7 + i / 256 + tag[0]));
        writer.endChunk();
    }
    writer.beginChunk("TAIL");
    writer.writeU32(9);
    writer.endChunk();
    return writer.buffer();
}

// libFuzzer's own mutation, which only a fuzz program has, stands in as one that inverts its bytes.
size_t invert(uint8_t* data, size_t size, size_t) {
    for (size_t i = 0; i < size; ++i) data[i] ^= 0xFF;
    return size;
}

std::vector<fuzz::Reference> referencesOf(const Bytes& sketch, const fuzz::ChunkBase& base) {
    std::vector<fuzz::Reference> references;
    fuzz::forEachReference(sketch, base, [&](const fuzz::Reference& reference) { references.push_back(reference); });
    return references;
}

TEST(StateSketch, BytesOpenedAnywhereInALargeChunkLeaveTheFileAsItWas) {
    const Bytes file = stateFile();
    const fuzz::ChunkBase base = fuzz::chunkBaseOf({file});
    const Bytes sketch = fuzz::stateSketchOf(file, base);
    ASSERT_LT(sketch.size(), file.size() / 2);
    const std::vector<fuzz::Reference> references = referencesOf(sketch, base);
    ASSERT_EQ(references.size(), 1u);
    const fuzz::Reference& run = references[0];
    Bytes opened, expanded;
    for (size_t offset = 0; offset < run.count; ++offset) {
        for (const size_t count : {size_t(1), size_t(32)}) {
            const size_t clipped = std::min(count, run.count - offset);
            SCOPED_TRACE("offset " + std::to_string(offset) + ", " + std::to_string(clipped) + " bytes");
            fuzz::openReference(sketch, run, offset, clipped, opened);
            EXPECT_EQ(opened.size(), fuzz::openedLength(sketch.size(), run, offset, clipped));
            fuzz::expandStateSketch(opened, base, expanded);
            ASSERT_TRUE(expanded == file);
        }
    }
}

TEST(StateSketch, TheTargetsMutationReachesEveryByteOfALargeChunkAndNothingAround) {
    const Bytes file = stateFile();
    const fuzz::ChunkBase base = fuzz::chunkBaseOf({file});
    const Bytes sketch = fuzz::stateSketchOf(file, base);
    const fuzz::Reference run = referencesOf(sketch, base).at(0);
    // Where the run the reference stands for sits in the file.
    size_t runFrom = 0;
    fuzz::forEachChunk(file, [&](size_t start, size_t, const std::string& tag) {
        if (tag == "LARG") runFrom = start + run.start;
    });
    ASSERT_GT(runFrom, 0u);
    std::vector<bool> changed(file.size());
    Bytes buffer, expanded;
    for (uint32_t seed = 0; seed < 100000; ++seed) {
        buffer = sketch;
        buffer.resize(sketch.size() + 1024);
        const size_t size = fuzz::mutateStateSketch(buffer.data(), sketch.size(), buffer.size(), seed, base, {}, invert);
        fuzz::expandStateSketch(fuzz::Input(buffer.data(), size), base, expanded);
        // The sketch's own bytes inverted, references and all, stand for another file altogether.
        if (expanded.size() != file.size()) continue;
        for (size_t i = 0; i < file.size(); ++i) {
            if (expanded[i] == file[i]) continue;
            ASSERT_TRUE(i >= runFrom && i < runFrom + run.count) << "seed " << seed << " changed byte " << i;
            changed[i] = true;
        }
    }
    for (size_t i = runFrom; i < runFrom + run.count; ++i) EXPECT_TRUE(changed[i]) << "byte " << i << " never changed";
}

TEST(StateSketch, AChunkFamilysMutationOpensOnlyItsOwnChunks) {
    const Bytes file = stateFile({"LARG", "VIDX"});
    const fuzz::ChunkBase base = fuzz::chunkBaseOf({file});
    const Bytes sketch = fuzz::stateSketchOf(file, base);
    ASSERT_EQ(referencesOf(sketch, base).size(), 2u);
    size_t familyFrom = 0, familyTo = 0;
    fuzz::forEachChunk(file, [&](size_t start, size_t length, const std::string& tag) {
        if (tag == "VIDX") familyFrom = start, familyTo = start + length;
    });
    const fuzz::ChunkMutation family{{"VIDX"}, 1};
    Bytes buffer, expanded;
    int changed = 0;
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        buffer = sketch;
        buffer.resize(sketch.size() + 1024);
        const size_t size = fuzz::mutateStateSketch(buffer.data(), sketch.size(), buffer.size(), seed, base, family, invert);
        fuzz::expandStateSketch(fuzz::Input(buffer.data(), size), base, expanded);
        ASSERT_EQ(expanded.size(), file.size()) << "seed " << seed << ": every mutation opens a chunk";
        for (size_t i = 0; i < file.size(); ++i) {
            if (expanded[i] == file[i]) continue;
            ASSERT_TRUE(i >= familyFrom && i < familyTo) << "seed " << seed << " changed byte " << i;
            ++changed;
        }
    }
    EXPECT_GT(changed, 2000);
}

}  // namespace

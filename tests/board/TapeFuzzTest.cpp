// Damaged TAP and T64 files through Cassette::loadTape, and damaged "CASS"/"TAP0" chunks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "board/T64.h"
#include "board/TAP.h"
#include "support/ChunkFuzz.h"

namespace {

std::vector<uint8_t> pulseData(uint8_t version, std::mt19937& rng) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 300; ++i) data.push_back(uint8_t(0x2C + rng() % 0x30));
    data.push_back(0);
    if (version != 0) data.insert(data.end(), {0x40, 0x0D, 0x03});
    for (int i = 0; i < 40; ++i) data.push_back(uint8_t(1 + rng() % 0xFF));
    return data;
}

// The body is damaged and the header's size field kept true half of the time, so most cases get
// past the header checks into the pulse decoder; the other half damage anything.
std::vector<uint8_t> damageTap(const std::vector<uint8_t>& file, std::mt19937& rng, int n) {
    if (n % 2 == 0) return chunkfuzz::mutate(file, rng, n / 2);
    std::vector<uint8_t> body(file.begin() + 20, file.end());
    body = chunkfuzz::mutate(body, rng, n / 2);
    std::vector<uint8_t> out(file.begin(), file.begin() + 16);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Half of the cases hit the header and the directory, where the offsets live.
std::vector<uint8_t> damageT64(const std::vector<uint8_t>& file, std::mt19937& rng, int n) {
    if (n % 2 == 0) return chunkfuzz::mutate(file, rng, n / 2);
    std::vector<uint8_t> head(file.begin(), file.begin() + 96);
    head = chunkfuzz::mutate(head, rng, n / 2);
    head.insert(head.end(), file.begin() + 96, file.end());
    return head;
}

// Every refused file explains itself on standard error; hundreds of them would bury the test log.
struct QuietStderr {
    QuietStderr() { ::testing::internal::CaptureStderr(); }
    ~QuietStderr() { (void)::testing::internal::GetCapturedStderr(); }
};

struct Deck {
    Deck() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
        memory.cassette = &deck;
    }
    PLA pla;
    Memory memory;
    Cassette deck;
};

void expectEmpty(const Deck& d) {
    EXPECT_FALSE(d.deck.loaded);
    EXPECT_EQ(d.deck.tapeImage, nullptr);
    EXPECT_FALSE(d.deck.playPressed);
    EXPECT_FALSE(d.memory.port.cassetteSense);
}

TEST(TapeFuzz, DamagedTapFilesLoadOrAreRefusedCleanly) {
    std::mt19937 rng(0x7A9);
    int loaded = 0, refused = 0;
    const QuietStderr quiet;
    for (uint8_t version : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        const std::vector<uint8_t> good = makeTap(version, pulseData(version, rng));
        for (int n = 0, total = chunkfuzz::scaled(160); n < total; ++n) {
            SCOPED_TRACE("version " + std::to_string(version) + " case " + std::to_string(n));
            const TempTapeFile file(damageTap(good, rng, n), ".tap");
            Deck d;
            if (!d.deck.loadTape(file.path(), n % 3 == 0 ? VideoMode::NTSC : VideoMode::PAL)) {
                ++refused;
                expectEmpty(d);
                continue;
            }
            ++loaded;
            ASSERT_NE(d.deck.tapeImage, nullptr);
            EXPECT_GT(d.deck.tapeImage->pulseCount(), 0u);
            d.deck.play();
            d.deck.motorOn();
            for (int c = 0; c < 20000; ++c) {
                d.deck.tick();
                ASSERT_LE(d.deck.readLevel, 1);
            }
            (void)d.deck.describe(12);
            d.deck.rewind();
            (void)d.deck.describe(12);
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(TapeFuzz, DamagedT64FilesLoadOrAreRefusedCleanly) {
    std::mt19937 rng(0x764);
    std::vector<uint8_t> program;
    for (int i = 0; i < 200; ++i) program.push_back(uint8_t(rng()));
    const std::vector<uint8_t> good =
        makeT64({T64Entry{1, 0x0801, uint16_t(0x0801 + program.size()), 0}}, program);
    int loaded = 0, refused = 0;
    const QuietStderr quiet;
    for (int n = 0, total = chunkfuzz::scaled(400); n < total; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::vector<uint8_t> bytes = damageT64(good, rng, n);
        const TempTapeFile file(bytes, ".t64");
        Deck d;
        if (!d.deck.loadTape(file.path(), VideoMode::PAL)) {
            ++refused;
            expectEmpty(d);
            continue;
        }
        ++loaded;
        const auto& archive = static_cast<const T64&>(*d.deck.tapeImage);
        const TapeLoadResult result = d.deck.loadProgramToMemory(false);
        ASSERT_TRUE(result.ok);
        // Every byte placed came from the file, at the offset the directory gave.
        const size_t count = archive.programLength();
        ASSERT_LE(uint64_t(archive.dataOffset()) + count, bytes.size());
        for (size_t i = 0; i < count; i += 17) {
            const uint16_t at = uint16_t(archive.startAddress() + i);
            EXPECT_EQ(d.memory.ram[at], bytes[archive.dataOffset() + i]) << "at $" << std::hex << at;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

std::string fuzzTapePath() {
    static const TempTapeFile file(
        [] {
            std::mt19937 rng(0x7A0);
            return makeTap(1, pulseData(1, rng));
        }(),
        ".tap");
    return file.path();
}

// A datasette with a version-1 tape, PLAY down and the motor running for a while.
struct CassetteRig {
    CassetteRig() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
        memory.cassette = &deck;
        EXPECT_TRUE(deck.loadTape(fuzzTapePath(), VideoMode::PAL));
        deck.play();
        deck.motorOn();
        for (int c = 0; c < 3000; ++c) deck.tick();
    }
    void save(StateWriter& w) const { deck.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return deck.loadState(h, r); }
    void exercise() {
        for (int c = 0; c < 20000; ++c) deck.tick();
        (void)deck.describe(12);
        EXPECT_EQ(memory.port.cassetteSense, deck.loaded && deck.playPressed);
    }

    PLA pla;
    Memory memory;
    Cassette deck;
};

TEST(TapeFuzz, DamagedCassetteChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<CassetteRig>("CASS", 120, 0xCA55);
    chunkfuzz::fuzz<CassetteRig>("TAP0", 200, 0x7A90);
}

}  // namespace

namespace {

// The countdown to the next edge never exceeds the pulse it counts: a damaged count would otherwise
// hold the read line still for up to 2^32 cycles (over an hour of machine time). One past it is
// refused, the field named and the tape where it was.
TEST(TapeFuzz, SavedCountdownIsBoundByItsPulse) {
    CassetteRig rig;
    auto& tap = static_cast<TAP&>(*rig.deck.tapeImage);
    const uint64_t index = tap.pulseIndex();
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TAP0");
    writer.writeU32(5);           // pulse index
    writer.writeU32(0xFFFFFFF0);  // remaining cycles
    writer.writeU8(0);
    writer.writeBool(true);
    writer.writeU8(1);
    writer.endChunk();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ChunkHeader header;
    ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
    EXPECT_FALSE(rig.deck.loadState(header, reader));
    EXPECT_NE(reader.refusal().find("remaining cycles"), std::string::npos) << reader.refusal();
    EXPECT_EQ(tap.pulseIndex(), index);
}

}  // namespace

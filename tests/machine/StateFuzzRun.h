#pragma once

// The save-state loader fuzz, shared by both programs' test binaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "tests/machine/StateTestSupport.h"

namespace state_fuzz {

// Damages a good save-state file in the ways real files get damaged (bit rot, cut-off downloads,
// wrong lengths) and in ways that reach deep into each component's reader (garbage inside one
// chunk with the framing intact, chunks cut short, repeated or reordered).
class StateMutator {
public:
    explicit StateMutator(uint32_t seed) : rng_(seed) {}

    std::vector<uint8_t> mutate(const std::vector<uint8_t>& good) {
        StateFile file = StateFile::parse(good);
        switch (below(9)) {
        case 0: return flipBytes(good, 1 + below(8));
        case 1: return truncate(good);
        case 2: return badLength(file);
        case 3: return cutChunk(file);
        case 4: return garbleChunk(file, false);
        case 5: return garbleChunk(file, true);
        case 6: return shuffleChunks(file);
        case 7: return insertBytes(good);
        default: return flipBytes(good, 1 + below(3), /*nearFront=*/true);
        }
    }

private:
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng_() % n); }
    uint8_t randomByte() { return static_cast<uint8_t>(rng_()); }
    size_t randomChunk(const StateFile& file) { return below(static_cast<uint32_t>(file.chunks.size())); }

    std::vector<uint8_t> flipBytes(std::vector<uint8_t> bytes, uint32_t count, bool nearFront = false) {
        const uint32_t span = nearFront ? std::min<uint32_t>(96, uint32_t(bytes.size())) : uint32_t(bytes.size());
        for (uint32_t i = 0; i < count; ++i) bytes[below(span)] ^= static_cast<uint8_t>(1u << below(8));
        return bytes;
    }

    std::vector<uint8_t> truncate(std::vector<uint8_t> bytes) {
        bytes.resize(below(uint32_t(bytes.size())));
        return bytes;
    }

    std::vector<uint8_t> badLength(const StateFile& file) {
        std::vector<uint8_t> bytes = file.build();
        const int index = static_cast<int>(randomChunk(file));
        const size_t at = file.lengthFieldOffset(index);
        uint32_t length = static_cast<uint32_t>(file.chunks[size_t(index)].payload.size());
        switch (below(3)) {
        case 0: length = static_cast<uint32_t>(rng_()); break;
        case 1: length += 1 + below(16); break;
        default: length = length > 0 ? length - 1 - below(std::min<uint32_t>(length, 16)) + 1 : 0; break;
        }
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<uint8_t>(length >> (8 * i));
        return bytes;
    }

    std::vector<uint8_t> cutChunk(StateFile file) {
        auto& payload = file.chunks[randomChunk(file)].payload;
        payload.resize(below(uint32_t(payload.size()) + 1));
        return file.build();
    }

    // Garbage in one chunk with consistent framing: either a few bytes or (for small chunks) all.
    std::vector<uint8_t> garbleChunk(StateFile file, bool whole) {
        auto& payload = file.chunks[randomChunk(file)].payload;
        if (payload.empty()) return file.build();
        if (whole && payload.size() <= 4096) {
            for (uint8_t& byte : payload) byte = randomByte();
        } else {
            for (uint32_t i = 0, n = 1 + below(6); i < n; ++i) payload[below(uint32_t(payload.size()))] = randomByte();
        }
        return file.build();
    }

    std::vector<uint8_t> shuffleChunks(StateFile file) {
        const size_t a = randomChunk(file), b = randomChunk(file);
        switch (below(3)) {
        case 0: std::swap(file.chunks[a], file.chunks[b]); break;
        case 1: file.chunks.insert(file.chunks.begin() + std::ptrdiff_t(b), file.chunks[a]); break;
        default: file.chunks.erase(file.chunks.begin() + std::ptrdiff_t(a)); break;
        }
        return file.build();
    }

    std::vector<uint8_t> insertBytes(std::vector<uint8_t> bytes) {
        const size_t at = below(uint32_t(bytes.size()) + 1);
        std::vector<uint8_t> extra(1 + below(12));
        for (uint8_t& byte : extra) byte = randomByte();
        bytes.insert(bytes.begin() + std::ptrdiff_t(at), extra.begin(), extra.end());
        return bytes;
    }

    std::mt19937 rng_;
};

inline int iterationCount() {
    if (const char* text = std::getenv("BRINVALE_STATE_FUZZ_ITERATIONS")) {
        const int count = std::atoi(text);
        if (count > 0) return count;
    }
    return 2500;
}

// Feeds damaged save states to the loader of a booted machine. Every refused file must leave the
// machine exactly as it was; an accepted one must leave a machine that runs a frame without crashing.
inline void feedDamagedFiles() {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0) << "the free ROMs did not reach READY.";
    StateManager* manager = &stateManagerOf(*machine.computer);
    const std::vector<uint8_t> good = manager->saveToBuffer();

    // The machine under test sits at a different moment than the file, so a partly applied file
    // shows in a full save.
    for (int frame = 0; frame < 5; ++frame) machine.session->runFrame();
    machine.parts().memory->pokeRam(0xC000, 0x42);
    const std::vector<uint8_t> running = manager->saveToBuffer();
    ASSERT_NE(running, good);

    StateMutator mutator(0xB41A7E5u);
    const int count = iterationCount();
    int refused = 0, accepted = 0, escapedExceptions = 0;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> damaged = mutator.mutate(good);
        const std::vector<uint8_t> before = manager->saveToBuffer();
        if (!manager->loadFromBuffer(damaged)) {
            ++refused;
            ASSERT_FALSE(manager->lastError().empty()) << "iteration " << i;
            const std::vector<uint8_t> after = manager->saveToBuffer();
            ASSERT_TRUE(after == before) << "iteration " << i << ": refused file changed the machine ("
                                         << manager->lastError() << ")";
            continue;
        }
        ++accepted;
        try {
            machine.session->runFrame();
        } catch (const std::exception&) {
            ++escapedExceptions;
        }
        machine.computer->paused.exchange(0);
        ASSERT_TRUE(manager->loadFromBuffer(running)) << "iteration " << i << ": " << manager->lastError();
    }
    EXPECT_GT(refused, count / 4);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(escapedExceptions, 0) << "a loaded state made a chip throw while running";
    ::testing::Test::RecordProperty("refused", refused);
    ::testing::Test::RecordProperty("accepted", accepted);
}

}  // namespace state_fuzz

// The round trip through saved states: a run survives a save and a load at any cycle, and a state
// that lacks a field the run needs shows as a difference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conformance/AssembledProgram.h"
#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RoundTripCheck.h"
#include "conformance/RunList.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "machine/StateManager.h"
#include "tests/support/TestData.h"

namespace {

RomSet freeRoms() {
    std::string error;
    const std::optional<RomSet> roms = RomSet::inFolder(TestData::path("roms-free"), error);
    EXPECT_TRUE(roms) << error;
    return roms.value_or(RomSet{});
}

// The state with the processor's instruction in progress cut from its "CPUX" chunk: a state as
// written before that field existed, which still loads.
void dropInstructionInProgress(std::vector<uint8_t>& state) {
    constexpr size_t kInstructionBlockBytes = 1 + 2 + 23 + 2 * 8 + 10 + 4 + 2;
    StateReader reader;
    reader.loadBuffer(state);
    ASSERT_TRUE(reader.readHeader());
    StateWriter writer(StateManager::kFileVersion);
    writer.beginFile();
    ChunkHeader chunk;
    while (reader.nextChunk(chunk)) {
        reader.enterChunk(chunk);
        std::vector<uint8_t> payload(chunk.length);
        ASSERT_TRUE(reader.readBytes(payload.data(), payload.size()));
        reader.leaveChunk(chunk);
        if (chunk.tagIs("CPUX")) {
            ASSERT_GT(payload.size(), kInstructionBlockBytes);
            payload.resize(payload.size() - kInstructionBlockBytes);
        }
        writer.beginChunk(chunk.tagText().c_str());
        writer.writeBytes(payload.data(), payload.size());
        writer.endChunk();
    }
    state = writer.buffer();
}

TEST(RoundTrip, PointsComeFromTheNameAndStayBeforeTheEnd) {
    const std::vector<uint64_t> points = RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000);
    ASSERT_EQ(points.size(), RoundTripCheck::kPoints);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    for (const uint64_t point : points) EXPECT_LT(point, 1'000'000u - 40'000u);
    EXPECT_EQ(points, RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000));
    EXPECT_NE(points, RoundTripCheck::pointsFor("general/b.prg", 1'000'000, 40'000));
    // A run too short for its margin is cut at its start.
    EXPECT_EQ(RoundTripCheck::pointsFor("x", 100, 1000), std::vector<uint64_t>(RoundTripCheck::kPoints, 0));
}

// Seed 0 keeps the points every earlier round trip used; another seed moves them, still before the margin.
TEST(RoundTrip, ASeedMovesThePointsAndZeroKeepsThem) {
    const std::vector<uint64_t> plain = RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000);
    EXPECT_EQ(RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000, 0), plain);
    for (const uint64_t seed : {1ull, 2ull, 12345ull}) {
        const std::vector<uint64_t> moved = RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000, seed);
        EXPECT_NE(moved, plain) << "seed " << seed;
        EXPECT_TRUE(std::is_sorted(moved.begin(), moved.end()));
        for (const uint64_t point : moved) EXPECT_LT(point, 1'000'000u - 40'000u);
    }
    EXPECT_NE(RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000, 1),
              RoundTripCheck::pointsFor("general/a.prg", 1'000'000, 40'000, 2));
}

// Every cycle of a span of the run, one round trip each: the run ends as without them, unless the
// state loses the instruction in progress, which some of those cycles fall inside.
TEST(RoundTrip, ARunEndsAlikeThroughStatesSavedAtAnyCycle) {
    ProgramRunner runner(freeRoms(), RunList::settingsFor(""));
    const ProgramImage program = assembledProgram("sys-number");
    const RunOutcome plain = runner.run(program, 2'000'000, false);
    ASSERT_EQ(plain.status, RunOutcome::Status::Pass) << plain.detail;
    ASSERT_GT(plain.cycles, 40u);
    size_t differing = 0;
    for (const bool dropField : {false, true}) {
        runner.stateInTransit = dropField ? dropInstructionInProgress : std::function<void(std::vector<uint8_t>&)>{};
        for (uint64_t point = plain.cycles - 24; point < plain.cycles - 4; ++point) {
            runner.roundTripAt({point});
            const RunOutcome tripped = runner.run(program, 2'000'000, false);
            const std::string difference = RoundTripCheck::difference(plain, tripped);
            if (!dropField) {
                EXPECT_EQ(difference, "") << "a round trip at cycle " << point;
            } else if (!difference.empty()) {
                ++differing;
            }
        }
    }
    EXPECT_GT(differing, 0u) << "no round trip noticed the missing instruction in progress";
}

}  // namespace

// The round trip through saved states: a run survives a save and a load at any cycle, and a state
// that lacks a field the run needs shows as a difference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "conformance/AssembledProgram.h"
#include "conformance/BootedMachines.h"
#include "conformance/FreeRoms.h"
#include "conformance/PictureCapture.h"
#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RoundTripCheck.h"
#include "conformance/RunList.h"
#include "conformance/ScreenshotList.h"
#include "conformance/StateDigest.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "machine/StateManager.h"
#include "video/VicStateChunks.h"

namespace {

// Copies a saved state chunk by chunk; `edit` writes the chunk with the tag anew from its reader.
void rewriteChunk(std::vector<uint8_t>& state, const char* tag, const std::function<void(StateReader&, StateWriter&)>& edit) {
    StateReader reader;
    reader.loadBuffer(state);
    ASSERT_TRUE(reader.readHeader());
    StateWriter writer(StateManager::kFileVersion);
    writer.beginFile();
    ChunkHeader chunk;
    while (reader.nextChunk(chunk)) {
        reader.enterChunk(chunk);
        if (chunk.tagIs(tag)) {
            edit(reader, writer);
        } else {
            std::vector<uint8_t> payload(chunk.length);
            ASSERT_TRUE(reader.readBytes(payload.data(), payload.size()));
            writer.beginChunk(chunk.tagText().c_str());
            writer.writeBytes(payload.data(), payload.size());
            writer.endChunk();
        }
        reader.leaveChunk(chunk);
    }
    state = writer.buffer();
}

// The state with the processor's instruction in progress cut from its "CPUX" chunk: a state as
// written before that field existed, which still loads.
void dropInstructionInProgress(std::vector<uint8_t>& state) {
    static constexpr size_t kInstructionBlockBytes = 1 + 2 + 23 + 2 * 8 + 10 + 4 + 2;
    rewriteChunk(state, "CPUX", [](StateReader& reader, StateWriter& writer) {
        std::vector<uint8_t> payload;
        for (uint8_t byte = 0; reader.readU8(byte);) payload.push_back(byte);
        ASSERT_GT(payload.size(), kInstructionBlockBytes);
        payload.resize(payload.size() - kInstructionBlockBytes);
        writer.beginChunk("CPUX");
        writer.writeBytes(payload.data(), payload.size());
        writer.endChunk();
    });
}

// The colour of sprite 7, as a VIC load that forgot it leaves it: a power-on chip's 0. `sprite-colour`
// keeps the sprite off, so no picture shows the loss.
void dropSpriteColour(std::vector<uint8_t>& state) {
    rewriteChunk(state, "VIC0", [](StateReader& reader, StateWriter& writer) {
        uint32_t version = 0;
        VicRegisterChunk registers;
        ASSERT_TRUE(reader.readU32(version) && readVicRegisterChunk(reader, registers));
        registers.colors[14] = 0;
        writeVicRegisterChunk(writer, registers);
    });
}

// A byte of RAM nothing reads, lost on the way (it comes back as $A5, which the power-on pattern never
// puts there): `endless` hangs as before.
void dropRamByte(std::vector<uint8_t>& state) {
    rewriteChunk(state, "MEM0", [](StateReader& reader, StateWriter& writer) {
        uint32_t version = 0;
        std::vector<uint8_t> ram;
        ASSERT_TRUE(reader.readU32(version) && reader.readByteVector(ram));
        std::vector<uint8_t> rest;
        for (uint8_t byte = 0; reader.readU8(byte);) rest.push_back(byte);
        ram[0xC100] = 0xA5;
        writer.beginChunk("MEM0");
        writer.writeU32(version);
        writer.writeByteVector(ram);
        writer.writeBytes(rest.data(), rest.size());
        writer.endChunk();
    });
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

// A state that loses a chip's field or a byte of RAM the run never looks at again ends in the same
// report or hang, at the same cycle and with the same picture: only the whole state at the end shows
// the loss, and names where it lies.
TEST(RoundTrip, AStateThatLosesWhatNoResultShowsDiffersAtTheEnd) {
    constexpr uint64_t kFrame = 312 * 63;
    struct Case {
        const char* program;
        bool picture;
        void (*drop)(std::vector<uint8_t>&);
        const char* named;
    };
    const Case cases[] = {
        {"sprite-colour", true, dropSpriteColour, "the VIC0 chunk of the state differs, first at byte 43 of its payload"},
        {"endless", false, dropRamByte, "the MEM0 chunk of the state differs, first at byte 49416 of its payload"},
    };
    const RomSet roms = freeRoms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        BootedMachines machines(roms, BRINVALE_ASM_DIR);
        const RunSettings settings = RunList::settingsFor("");
        machines.prepare(settings);
        std::string error;
        ProgramRunner* runner = machines.find(settings, error);
        ASSERT_NE(runner, nullptr) << error;
        const ProgramImage program = assembledProgram(c.program);
        const uint64_t budget = 20 * kFrame;
        const ListedRun listed{std::string(c.program) + ".prg", budget + (c.picture ? runner->cyclesToReady() : 0), "",
                               settings};
        const auto check = [&] {
            return c.picture ? RoundTripCheck::picture(machines, BRINVALE_ASM_DIR, PictureRun{listed, "", 0, 0})
                             : RoundTripCheck::program(*runner, listed, program);
        };
        const RunOutcome whole = check();
        EXPECT_EQ(whole.status, RunOutcome::Status::Pass) << whole.detail;

        // The run's own results cannot tell.
        runner->stateInTransit = c.drop;
        PictureCapture plainPicture, trippedPicture;
        const RunOutcome plain = runner->run(program, budget, false, &plainPicture);
        const StateDigest plainState = StateDigest::of(runner->savedState());
        runner->roundTripAt({8 * kFrame + 17, 12 * kFrame + 5});
        const RunOutcome tripped = runner->run(program, budget, false, &trippedPicture);
        EXPECT_EQ(RoundTripCheck::difference(plain, tripped), "");
        ASSERT_TRUE(plainPicture.pictureAt(plain.cycles) && trippedPicture.pictureAt(tripped.cycles));
        EXPECT_EQ(RoundTripCheck::pictureDifference(*plainPicture.pictureAt(plain.cycles),
                                                    *trippedPicture.pictureAt(tripped.cycles)),
                  "");
        EXPECT_NE(StateDigest::difference(plainState, StateDigest::of(runner->savedState())).find(c.named),
                  std::string::npos);

        const RunOutcome lossy = check();
        EXPECT_EQ(lossy.status, RunOutcome::Status::Error);
        EXPECT_NE(lossy.detail.find(c.named), std::string::npos) << lossy.detail;
        runner->stateInTransit = nullptr;
    }
}

}  // namespace

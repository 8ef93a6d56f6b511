/*
 * Drives a cassette deck wired to real memory and a PLA, with tape images built in the test and
 * loaded through temporary files. Tests press play, switch the motor and tick the deck cycle by
 * cycle, then look at the read line, the position in the image and the sense switch in the
 * memory's port. T64 images take another path: their program is copied straight into RAM. A
 * refused load, an oversized program or a state chunk of an unknown version must leave things as
 * they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "board/ProgramPlacement.h"
#include "board/TAP.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

// The members are public to the tests through inheritance, and each test gets a fresh deck with no
// tape in it.
class CassetteTest : public ::testing::Test {
protected:
    CassetteTest() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
    }

    // `message`: the deck's one line for a refused tape, naming the file. The deck prints nothing:
    // the media manager reports.
    bool load(const std::vector<uint8_t>& bytes, const std::string& extension, std::string* message = nullptr,
              std::string* path = nullptr) {
        TempTapeFile file(bytes, extension);
        // GoogleTest allows one stderr capture at a time, so it is opened and closed around this
        // single call.
        testing::internal::CaptureStderr();
        const bool ok = deck.loadTape(file.path(), VideoMode::PAL);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The error text is empty exactly when the load succeeded, so a good load must also clear
        // the message of an earlier refusal.
        EXPECT_EQ(deck.lastError().empty(), ok) << deck.lastError();
        if (message) *message = deck.lastError();
        if (path) *path = file.path();
        return ok;
    }

    // The tape moves only with both: the play key is the user's, the motor the computer's.
    void startPlaying() {
        deck.play();
        deck.motorOn();
    }

    PLA pla;
    Memory memory;
    // Last member, so destroyed first, while the memory its destructor writes to still exists.
    Cassette deck;
};

// Three 100-cycle pulses.
std::vector<uint8_t> shortTape() { return makeTap(1, concat({longValue(100), longValue(100), longValue(100)})); }

}  // namespace

TEST_F(CassetteTest, EmptyDeck) {
    EXPECT_EQ(deck.readLevel, 1);
    EXPECT_EQ(deck.tapeImageKind(), TapeImageKind::TAP);
    EXPECT_EQ(deck.describe(10), "No tape image loaded.\n");
    EXPECT_FALSE(deck.loadProgramToMemory(false).ok);

    // The play key closes the sense switch even with no tape in, but ticking an empty deck must
    // leave the read line high.
    deck.play();
    EXPECT_TRUE(memory.port.cassetteSense);
    deck.motorOn();
    deck.tick();
    EXPECT_EQ(deck.readLevel, 1);
    // Stop drops the motor along with the key, so playing again needs both calls.
    deck.stop();
    EXPECT_FALSE(memory.port.cassetteSense);
    EXPECT_FALSE(deck.playPressed);
    EXPECT_FALSE(deck.motorRunning);
}

TEST_F(CassetteTest, OnlyThePlayingDeckAdvancesTheTape) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    EXPECT_TRUE(deck.loaded);
    struct Case {
        bool play;
        bool motor;
        bool advances;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        // Clears the key and motor left by the previous case and puts the tape back at pulse 0, so
        // each combination starts equal.
        deck.stop();
        deck.rewind();
        if (c.play) deck.play();
        if (c.motor) deck.motorOn();
        int lowTicks = 0;
        // 110 ticks reach past the first 100-cycle pulse but not the second: a moving tape gives
        // one low tick and pulse index 1.
        for (int i = 0; i < 110; ++i) {
            deck.tick();
            lowTicks += deck.readLevel == 0;
        }
        EXPECT_EQ(lowTicks, c.advances ? 1 : 0) << "play " << c.play << " motor " << c.motor;
        EXPECT_EQ(deck.tapeImage->pulseIndex(), c.advances ? 1u : 0u);
    }
}

TEST_F(CassetteTest, RewindWhilePlayingRestartsWithoutReleasingPlay) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    startPlaying();
    // The 101st tick is the one low tick that ends the first 100-cycle pulse, so the rewind has a
    // low line to raise again.
    for (int i = 0; i < 101; ++i) deck.tick();
    ASSERT_EQ(deck.readLevel, 0);
    deck.rewind();
    EXPECT_EQ(deck.readLevel, 1);
    EXPECT_TRUE(deck.playPressed);
    EXPECT_TRUE(deck.motorRunning);
    EXPECT_EQ(deck.tapeImage->pulseIndex(), 0u);
    EXPECT_EQ(deck.tapeImage->remainingCycles(), 100u);
}

// A T64 holds files and no pulses, hence the 0 / 0 in the description and a line that stays low
// however long it is ticked.
TEST_F(CassetteTest, T64HoldsTheReadLineLowWhilePlaying) {
    ASSERT_TRUE(load(makeT64({{1, 0x0801, 0x0803}}, {1, 2}), ".t64"));
    EXPECT_EQ(deck.tapeImageKind(), TapeImageKind::T64);
    startPlaying();
    for (int i = 0; i < 3; ++i) {
        deck.tick();
        EXPECT_EQ(deck.readLevel, 0);
    }
    EXPECT_EQ(deck.describe(5), "Tape version: 0\nCurrent pulse index: 0 / 0\nPulse Remaining: 0\nCurrent level: Low\n");
}

// A refused file is not half-applied: the deck keeps the tape it held, where it stood, playing as
// it was; an empty deck stays empty.
TEST_F(CassetteTest, RefusedLoadLeavesTheDeckAsItWas) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* extension;
        const char* imageMessage;
    };
    const Case cases[] = {
        {"short TAP", {'C', '6', '4'}, ".tap", "Error: File too small to contain a valid header."},
        {"short T64", std::vector<uint8_t>(40, 0), ".t64", "Error: File too small to contain a valid header."},
        {"bad TAP", makeTap(7, {0x30}), ".tap", "Error: The tape raw version is invalid!"},
        {"unknown type", shortTape(), ".wav", "Error: Unknown tape file type:"},
    };
    for (const auto& c : cases) {
        for (const bool held : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (held ? " over a playing tape" : " into an empty deck"));
            // The round before may have left a playing deck, so ejecting has to release the key
            // and the motor too, or the empty-deck round would find them on.
            deck.eject();
            if (held) {
                ASSERT_TRUE(load(shortTape(), ".tap"));
                startPlaying();
                deck.tick();
            }
            // Kept to compare identity: the deck must still hold the very same image object, not
            // an equal one loaded again. It may be null for the empty deck.
            const TapeImage* before = deck.tapeImage.get();
            const uint64_t pulse = before != nullptr ? before->pulseIndex() : 0;
            std::string message, path;
            EXPECT_FALSE(load(c.bytes, c.extension, &message, &path));
            const bool unknown = std::string(c.extension) == ".wav";
            // An unknown type has the path after its colon; the other refusals add it in
            // parentheses.
            EXPECT_EQ(message, std::string(c.imageMessage) + (unknown ? " " + path : " (" + path + ")"));
            EXPECT_EQ(deck.tapeImage.get(), before);
            EXPECT_EQ(deck.loaded, held);
            EXPECT_EQ(deck.playPressed, held);
            EXPECT_EQ(deck.motorRunning, held);
            EXPECT_EQ(memory.port.cassetteSense, held);
            if (held) EXPECT_EQ(deck.tapeImage->pulseIndex(), pulse);
        }
    }
}

// The deck places the program's bytes as every program door writes them, through the processor's
// view or into RAM alone; starting it, BASIC's pointers included, is the media manager's one rule,
// and $AE/$AF are the KERNAL's.
TEST_F(CassetteTest, T64ProgramGoesToMemoryAndNothingElse) {
    std::vector<uint8_t> data(0x00FF);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 3);
    for (const bool throughProcessor : {false, true}) {
        for (const uint16_t start : {uint16_t(0x0801), uint16_t(0xC000)}) {
            SCOPED_TRACE(std::to_string(start) + (throughProcessor ? " through the processor" : " into RAM"));
            // The end address is exclusive: $0801 plus 255 bytes gives $0900.
            const uint16_t end = uint16_t(start + data.size());
            ASSERT_TRUE(load(makeT64({{1, start, end}}, data), ".t64"));
            // Filled after the load, so that comparing all of RAM below shows a stray write
            // anywhere, zero page pointers included.
            std::fill(memory.ram.begin(), memory.ram.end(), 0x55);
            const TapeLoadResult result = deck.loadProgramToMemory(throughProcessor);
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(result.startAddress, start);
            EXPECT_EQ(result.endAddress, end);
            std::vector<uint8_t> expected(memory.ram.size(), 0x55);
            std::copy(data.begin(), data.end(), expected.begin() + start);
            EXPECT_TRUE(memory.ram == expected) << "the deck wrote other than the program's bytes";
        }
    }
}

// A program goes up to $FFFF and never around it into the processor port, zero page and stack: one
// that would is refused before a byte is written.
TEST_F(CassetteTest, T64ProgramThatRunsPastFFFFIsRefusedWithMemoryUntouched) {
    // The limit is start plus length at most $10000. $FF00 + 256 just fits, and so does all of
    // memory from $0000, while $0001 + 65536 is one byte too long and $FFFE + 6 runs four past the
    // end.
    const struct {
        uint16_t start;
        size_t length;
        bool fits;
    } cases[] = {{0xFFFE, 6, false}, {0xFF00, 768, false}, {0xFFF0, 32, false}, {0x0001, 65536, false},
                 {0xFF00, 256, true}, {0x0000, 65536, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.length));
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA1 + i);
        // The stored end wraps as the file's would; the length comes from the data.
        ASSERT_TRUE(load(makeT64({{1, c.start, uint16_t(c.start + c.length)}}, data), ".t64"));
        std::fill(memory.ram.begin(), memory.ram.end(), 0x5A);
        const auto before = memory.ram;
        const TapeLoadResult result = deck.loadProgramToMemory(false);
        EXPECT_EQ(result.ok, c.fits);
        if (!c.fits) {
            EXPECT_EQ(result.refusal, ProgramPlacement::kTooLarge);
            EXPECT_TRUE(memory.ram == before) << "a refused program changed memory";
            continue;
        }
        EXPECT_TRUE(result.refusal.empty());
        // Two bytes in, so that the program at $0000 is checked beyond addresses 0 and 1, the
        // processor port.
        EXPECT_EQ(memory.ram[c.start + 2u], data[2]);
        // Both programs that fit end exactly at the top of memory.
        EXPECT_EQ(memory.ram[0xFFFF], data.back());
    }
}

// A TAP has only pulses to offer, so the direct load fails with a zero start address and RAM
// unchanged.
TEST_F(CassetteTest, ProgramInjectionNeedsAT64) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    const auto before = memory.ram;
    const TapeLoadResult result = deck.loadProgramToMemory(true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.startAddress, 0);
    EXPECT_EQ(memory.ram, before);
}

TEST_F(CassetteTest, DescribeListsPulsesUpToTheEndOfTheTape) {
    // A TAP byte counts eight cycles, so $30 is 48 * 8 = 384. The second pulse is too long for one
    // byte and takes the long form.
    ASSERT_TRUE(load(makeTap(1, concat({{0x30}, longValue(1000001)})), ".tap"));
    EXPECT_EQ(deck.describe(5),
              "Tape version: 1\n"
              "Current pulse index: 0 / 2\n"
              "Pulse Remaining: 384\n"
              "Current level: High\n"
              " +0: 384 cycles\n"
              " +1: 1000001 cycles (gap)\n");
    // The argument limits how many pulses are listed, here to +0 alone.
    EXPECT_EQ(deck.describe(1).find(" +1:"), std::string::npos);
}

TEST_F(CassetteTest, StateRoundTripsWithTheTapeChunk) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    startPlaying();
    // Of the 150 ticks, 102 go to the first pulse and its edge; the other 48 leave 100 - 48 = 52
    // cycles of the second.
    for (int i = 0; i < 150; ++i) deck.tick();
    StateWriter writer(1);
    writer.beginFile();
    deck.saveState(writer);
    // A hand-made deck chunk behind the real ones, holding nothing but a version number the deck
    // does not know.
    writer.beginChunk("CASS");
    writer.writeU32(2);
    writer.endChunk();

    // Moves the deck away from the saved state, so that the values checked below can only come
    // from the chunks.
    deck.stop();
    deck.rewind();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(header.tagIs("CASS"));
    // The deck's chunk must also close the sense switch again, which lives in the memory and was
    // opened by the stop.
    ASSERT_TRUE(deck.loadState(header, reader));
    EXPECT_TRUE(deck.playPressed);
    EXPECT_TRUE(deck.motorRunning);
    EXPECT_TRUE(memory.port.cassetteSense);
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(header.tagIs("TAP0"));
    ASSERT_TRUE(deck.loadState(header, reader));  // handed on to the image
    EXPECT_EQ(deck.tapeImage->pulseIndex(), 1u);
    EXPECT_EQ(deck.tapeImage->remainingCycles(), 52u);

    ASSERT_TRUE(reader.nextChunk(header));
    // Stopped first, so that a refused chunk which still pressed play would show.
    deck.stop();
    EXPECT_FALSE(deck.loadState(header, reader));  // version 2
    EXPECT_FALSE(deck.playPressed);
    EXPECT_FALSE(reader.nextChunk(header));
}

// The memory outlives this deck, so a switch left closed would go on reporting a pressed key with
// no deck behind it.
TEST_F(CassetteTest, DestroyingTheDeckReleasesTheSenseSwitch) {
    auto owned = std::make_unique<Cassette>();
    owned->memory = &memory;
    owned->play();
    ASSERT_TRUE(memory.port.cassetteSense);
    owned.reset();
    EXPECT_FALSE(memory.port.cassetteSense);
}

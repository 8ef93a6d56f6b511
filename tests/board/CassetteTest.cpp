#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "board/TAP.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

class CassetteTest : public ::testing::Test {
protected:
    CassetteTest() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
    }

    bool load(const std::vector<uint8_t>& bytes, const std::string& extension, std::string* messages = nullptr) {
        TempTapeFile file(bytes, extension);
        testing::internal::CaptureStderr();
        const bool ok = deck.loadTape(file.path(), VideoMode::PAL);
        const std::string text = testing::internal::GetCapturedStderr();
        if (messages) *messages = text;
        return ok;
    }

    void startPlaying() {
        deck.play();
        deck.motorOn();
    }

    PLA pla;
    Memory memory;
    Cassette deck;
};

// Three 100-cycle pulses.
std::vector<uint8_t> shortTape() { return makeTap(1, concat({longValue(100), longValue(100), longValue(100)})); }

}  // namespace

TEST_F(CassetteTest, EmptyDeck) {
    EXPECT_EQ(deck.readLevel, 1);
    EXPECT_EQ(deck.tapeImageKind(), TapeImageKind::TAP);
    EXPECT_EQ(deck.describe(10), "No tape image loaded.\n");
    EXPECT_FALSE(deck.loadProgramToMemory().ok);

    deck.play();
    EXPECT_TRUE(memory.port.cassetteSense);
    deck.motorOn();
    deck.tick();
    EXPECT_EQ(deck.readLevel, 1);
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
        deck.stop();
        deck.rewind();
        if (c.play) deck.play();
        if (c.motor) deck.motorOn();
        int lowTicks = 0;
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
    for (int i = 0; i < 101; ++i) deck.tick();
    ASSERT_EQ(deck.readLevel, 0);
    deck.rewind();
    EXPECT_EQ(deck.readLevel, 1);
    EXPECT_TRUE(deck.playPressed);
    EXPECT_TRUE(deck.motorRunning);
    EXPECT_EQ(deck.tapeImage->pulseIndex(), 0u);
    EXPECT_EQ(deck.tapeImage->remainingCycles(), 100u);
}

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

TEST_F(CassetteTest, FailedLoadLeavesTheDeckAsAfterEject) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* extension;
        const char* imageMessage;
    };
    const Case cases[] = {
        {"short TAP", {'C', '6', '4'}, ".tap", "Error: File too small to contain a valid header.\n"},
        {"short T64", std::vector<uint8_t>(40, 0), ".t64", "Error: File too small to contain a valid header.\n"},
        {"bad TAP", makeTap(7, {0x30}), ".tap", "Error: The tape raw version is invalid!\n"},
        {"unknown type", shortTape(), ".wav", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(shortTape(), ".tap"));
        startPlaying();
        deck.tick();
        std::string messages;
        EXPECT_FALSE(load(c.bytes, c.extension, &messages)) << c.what;
        EXPECT_NE(messages.find(c.imageMessage), std::string::npos) << c.what << ": " << messages;
        EXPECT_NE(messages.find("Error: Unable to load tape!\n"), std::string::npos) << c.what;
        EXPECT_FALSE(deck.loaded) << c.what;
        EXPECT_FALSE(deck.playPressed) << c.what;
        EXPECT_FALSE(deck.motorRunning) << c.what;
        EXPECT_FALSE(memory.port.cassetteSense) << c.what;
        EXPECT_EQ(deck.tapeImage, nullptr) << c.what;
        EXPECT_EQ(deck.readLevel, 1) << c.what;
    }
}

TEST_F(CassetteTest, T64ProgramGoesToMemoryWithBasicPointers) {
    std::vector<uint8_t> data(0x00FF);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 3);
    ASSERT_TRUE(load(makeT64({{1, 0x0801, 0x0900}}, data), ".t64"));
    memory.ram[0x0900] = 0x55;

    const TapeLoadResult result = deck.loadProgramToMemory();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.startAddress, 0x0801);
    EXPECT_EQ(result.endAddress, 0x0900);
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(memory.ram[0x0801 + i], data[i]) << i;
    EXPECT_EQ(memory.ram[0x0900], 0x55);  // the end address is exclusive
    EXPECT_EQ(memory.ram[0xAE], 0x01);
    EXPECT_EQ(memory.ram[0xAF], 0x08);
    EXPECT_EQ(memory.ram[0x2B], 0x01);
    EXPECT_EQ(memory.ram[0x2C], 0x08);
    for (uint16_t pointer : {0x2D, 0x2F, 0x31}) {
        EXPECT_EQ(memory.ram[pointer], 0x00) << pointer;
        EXPECT_EQ(memory.ram[pointer + 1], 0x09) << pointer;
    }
}

TEST_F(CassetteTest, T64ProgramAddressesWrapAndLeaveBasicPointersAlone) {
    ASSERT_TRUE(load(makeT64({{1, 0xFFFE, 0x0004}}, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}), ".t64"));
    memory.ram[0x2B] = 0x77;
    const TapeLoadResult result = deck.loadProgramToMemory();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(memory.ram[0xFFFE], 0xA1);  // under the KERNAL ROM
    EXPECT_EQ(memory.ram[0xFFFF], 0xA2);
    EXPECT_EQ(memory.ram[0x0002], 0xA5);
    EXPECT_EQ(memory.ram[0x0003], 0xA6);
    EXPECT_EQ(memory.ram[0x0004], 0x00);
    EXPECT_EQ(memory.ram[0x2B], 0x77);
}

TEST_F(CassetteTest, ProgramInjectionNeedsAT64) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    const auto before = memory.ram;
    const TapeLoadResult result = deck.loadProgramToMemory();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.startAddress, 0);
    EXPECT_EQ(memory.ram, before);
}

TEST_F(CassetteTest, DescribeListsPulsesUpToTheEndOfTheTape) {
    ASSERT_TRUE(load(makeTap(1, concat({{0x30}, longValue(1000001)})), ".tap"));
    EXPECT_EQ(deck.describe(5),
              "Tape version: 1\n"
              "Current pulse index: 0 / 2\n"
              "Pulse Remaining: 384\n"
              "Current level: High\n"
              " +0: 384 cycles\n"
              " +1: 1000001 cycles (gap)\n");
    EXPECT_EQ(deck.describe(1).find(" +1:"), std::string::npos);
}

TEST_F(CassetteTest, StateRoundTripsWithTheTapeChunk) {
    ASSERT_TRUE(load(shortTape(), ".tap"));
    startPlaying();
    for (int i = 0; i < 150; ++i) deck.tick();
    StateWriter writer(1);
    writer.beginFile();
    deck.saveState(writer);
    writer.beginChunk("CASS");
    writer.writeU32(2);
    writer.endChunk();

    deck.stop();
    deck.rewind();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(header.tagIs("CASS"));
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
    deck.stop();
    EXPECT_FALSE(deck.loadState(header, reader));  // version 2
    EXPECT_FALSE(deck.playPressed);
    EXPECT_FALSE(reader.nextChunk(header));
}

TEST_F(CassetteTest, DestroyingTheDeckReleasesTheSenseSwitch) {
    auto owned = std::make_unique<Cassette>();
    owned->memory = &memory;
    owned->play();
    ASSERT_TRUE(memory.port.cassetteSense);
    owned.reset();
    EXPECT_FALSE(memory.port.cassetteSense);
}

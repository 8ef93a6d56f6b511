// The datasette as the free KERNAL reads it, in both programs: LOAD"",1 typed, PLAY pressed. That
// KERNAL times each pulse by reading CIA2's timer B, which counts the underflows of timer A running
// on a latch of 3: units of 4 cycles on the 6526, and on both programs' CIA2.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "program/MachineComponents.h"

namespace {

// The text screen as lines of ASCII (reverse characters as their plain form).
std::string screenText(BootedMachine& machine) {
    std::string all;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 40; ++column) {
            const uint8_t code = machine.screenCode(column, row) & 0x7F;
            char c = '?';
            if (code == 0) c = '@';
            else if (code >= 1 && code <= 26) c = char('A' + code - 1);
            else if (code >= 32 && code <= 63) c = char(code);
            line.push_back(c);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        all += line + "\n";
    }
    return all;
}

// The same program as the test disk's "ROMEO & JULIET" (17/0), read by the test itself: its bytes
// after the load address.
std::vector<uint8_t> romeoAndJulietFromTheDisk() {
    std::ifstream in(TestData::path("media/testdisk.d64"), std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto offset = [](unsigned track, unsigned sector) {
        size_t blocks = 0;
        for (unsigned t = 1; t < track; ++t) blocks += t < 18 ? 21 : t < 25 ? 19 : t < 31 ? 18 : 17;
        return (blocks + sector) * 256;
    };
    std::vector<uint8_t> file;
    uint8_t track = 17, sector = 0;
    for (int guard = 0; track != 0 && guard < 700 && offset(track, sector) + 256 <= image.size(); ++guard) {
        const uint8_t* block = image.data() + offset(track, sector);
        const size_t end = block[0] != 0 ? 256 : size_t(block[1]) + 1;
        file.insert(file.end(), block + 2, block + end);
        track = block[0];
        sector = block[1];
    }
    return file.size() > 2 ? std::vector<uint8_t>(file.begin() + 2, file.end()) : std::vector<uint8_t>{};
}

// A booted machine with the tape in, LOAD"",1 typed on a clear screen and PLAY pressed once the
// KERNAL asks for it.
void startTapeLoad(BootedMachine& machine, const std::string& tape) {
    ASSERT_GT(machine.bootToReady(), 0);
    MediaManager& media = *machine.parts().mediaManager;
    media.tapePath = TestData::path("media/" + tape);
    media.insertTape();
    ASSERT_TRUE(media.tapeAttached) << media.lastMessage;
    Memory& memory = *machine.parts().memory;
    const std::string keys = "\x93LOAD\"\",1\r";
    for (size_t i = 0; i < keys.size(); ++i) memory.pokeRam(uint16_t(0x0277 + i), uint8_t(keys[i]));
    memory.pokeRam(0xC6, uint8_t(keys.size()));
    for (int frame = 0; frame < 100 && screenText(machine).find("PRESS PLAY ON TAPE") == std::string::npos; ++frame) {
        machine.session->runFrame();
    }
    ASSERT_NE(screenText(machine).find("PRESS PLAY ON TAPE"), std::string::npos) << screenText(machine);
    media.tapePlay();
}

bool readyAfterSearching(const std::string& screen) {
    const size_t searching = screen.find("SEARCHING");
    return searching != std::string::npos && screen.find("READY.", searching) != std::string::npos;
}

// Runs until BASIC is back after the search, or until the tape has played to its end and the
// machine has had two seconds more.
void runTapeLoad(BootedMachine& machine) {
    const TapeImage& tape = *machine.parts().cassette->tapeImage;
    int framesAfterTheEnd = 0;
    for (int frame = 0; frame < 6000 && framesAfterTheEnd < 100; ++frame) {
        machine.session->runFrame();
        if (readyAfterSearching(screenText(machine))) return;
        if (tape.pulseIndex() >= tape.pulseCount()) ++framesAfterTheEnd;
    }
}

// The tape loaded into BASIC as the disk holds the program.
void expectTheTapeLoaded(BootedMachine& machine, const std::string& tape) {
    const std::string screen = screenText(machine);
    const std::vector<uint8_t> program = romeoAndJulietFromTheDisk();
    ASSERT_EQ(program.size(), 0x0ABFu - 0x0801u);
    const auto& ram = machine.parts().memory->ram;
    const std::vector<uint8_t> loaded(ram.begin() + 0x0801, ram.begin() + 0x0ABF);
    EXPECT_TRUE(readyAfterSearching(screen)) << tape << "\n" << screen;
    EXPECT_NE(screen.find("FOUND ROMEO & JULIET\nLOADING FROM $0801 TO $0ABF\nREADY."), std::string::npos)
        << tape << "\n" << screen;
    EXPECT_EQ(loaded, program) << tape;
    EXPECT_EQ(ram[0x2D] | ram[0x2E] << 8, 0x0ABF) << tape << ": BASIC's end of program";
}

TEST(TapeLoad, FreeKernalLoadsTheTestTapes) {
    for (const char* tape : {"testtape-c64-pal-normal.tap", "testtape-c64-pal-turbo.tap"}) {
        BootedMachine machine("PAL");
        startTapeLoad(machine, tape);
        runTapeLoad(machine);
        expectTheTapeLoaded(machine, tape);
    }
}

// A state saved in the middle of the program's data, loaded into a machine started anew: the deck
// comes back with PLAY down, the motor on and the tape where it was, and the load goes on to its end
// as it would have without the state.
TEST(TapeLoad, StateSavedWhileTheTapePlaysLoadsBackAndPlaysOn) {
    const std::string tape = "testtape-c64-pal-normal.tap";
    BootedMachine saved("PAL");
    startTapeLoad(saved, tape);
    for (int frame = 0; frame < 6000 && screenText(saved).find("LOADING") == std::string::npos; ++frame) {
        saved.session->runFrame();
    }
    ASSERT_NE(screenText(saved).find("LOADING"), std::string::npos) << screenText(saved);
    for (int frame = 0; frame < 25; ++frame) saved.session->runFrame();
    const TapeImage& savedTape = *saved.parts().cassette->tapeImage;
    const uint64_t position = savedTape.pulseIndex();
    const uint32_t remaining = savedTape.remainingCycles();
    ASSERT_LT(position, savedTape.pulseCount());
    ASSERT_FALSE(readyAfterSearching(screenText(saved))) << "the load ended before the state was saved";
    const std::vector<uint8_t> state = saved.computer->components.stateManager->saveToBuffer();

    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    ASSERT_TRUE(machine.computer->components.stateManager->loadFromBuffer(state));
    const Cassette& cassette = *machine.parts().cassette;
    ASSERT_NE(cassette.tapeImage, nullptr);
    EXPECT_TRUE(cassette.playPressed);
    EXPECT_TRUE(cassette.motorRunning);
    EXPECT_EQ(cassette.tapeImage->pulseIndex(), position);
    EXPECT_EQ(cassette.tapeImage->remainingCycles(), remaining);
    EXPECT_NE(screenText(machine).find("LOADING"), std::string::npos) << screenText(machine);
    runTapeLoad(machine);
    expectTheTapeLoaded(machine, tape);
}

// CIA2 as the free KERNAL sets it for a pulse: timer A continuous on latch 3, timer B counting its
// underflows from $FF, force-loaded at each pulse and read in its low byte at the next. The KERNAL
// takes a reading of $91 or more as a short pulse. A short pulse of the test tapes (384 cycles), a
// medium (528) and a long one (688), counted in fours. (The early chip takes the force load two
// cycles sooner than the 6526, so its reading may be one count further on.)
TEST(TapePulseTiming, Cia2ChainedTimersAsTheFreeKernalSetsThem) {
    struct Case {
        int cycles;
        uint8_t reading;
    };
    for (const Case c : {Case{384, 0xA0}, Case{528, 0x7C}, Case{688, 0x54}}) {
        CIA2 chip;
        chip.reset();
        chip.setVideoMode(VideoMode::PAL);
        auto write = [&chip](unsigned reg, uint8_t value) { chip.writeRegister(uint16_t(0xDD00 + reg), value); };
        write(4, 3);
        write(5, 0);
        write(6, 0xFF);
        write(7, 0);
        write(14, 0x11);
        for (int cycle = 0; cycle < 50; ++cycle) chip.tick(1);
        write(15, 0x51);
        for (int cycle = 0; cycle < c.cycles; ++cycle) chip.tick(1);
        const uint8_t reading = chip.readRegister(0xDD06);
        EXPECT_NEAR(reading, c.reading, 1) << c.cycles;
        EXPECT_EQ(reading >= 0x91, c.cycles == 384) << c.cycles << ": read as a short pulse";
    }
}

}  // namespace

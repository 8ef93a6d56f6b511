// What the media record holds after the machine start when a cartridge was named with other media:
// only what really reached the machine, in both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/Cassette.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "support/CrtWriter.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/TestData.h"

namespace {

bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

struct Boot {
    std::string messages;
    std::vector<uint8_t> state;
};

Boot bootWith(BootedMachine& machine, const std::string& cartridge, const std::string& tape,
              const std::string& program) {
    MediaManager& media = *machine.parts().mediaManager;
    media.cartridgeAttached = true;
    media.cartridgePath = cartridge;
    media.tapeAttached = !tape.empty();
    media.tapePath = tape;
    media.programPending = !program.empty();
    media.programPath = program;
    testing::internal::CaptureStderr();
    media.bootAttachedMedia();
    for (int pass = 0; pass <= MediaManager::kAutoloadPasses + 5; ++pass) machine.pass();
    Boot boot;
    boot.messages = testing::internal::GetCapturedStderr();
    boot.state = machine.parts().stateManager->saveToBuffer();
    return boot;
}

// A refused cartridge named with a program: the program was never read, so nothing may be loaded
// from it 140 passes later, and no "too small" complaint about a file nobody opened.
TEST(BootMediaRecord, RefusedCartridgeDropsTheProgramNamedWithIt) {
    ScratchDir dir;
    CrtWriter().signature("NOT A CARTRIDGE").chip(0, 0x8000, std::vector<uint8_t>(8192, 0x60)).writeTo(dir.file("bad.crt"));
    const std::string program = dir.file("game.prg");
    CrtWriter::writeBytes(program, {0x01, 0x08, 0x00, 0x00, 0x00});
    BootedMachine machine("PAL");
    const Boot boot = bootWith(machine, dir.file("bad.crt"), "", program);
    const MediaManager& media = *machine.parts().mediaManager;
    EXPECT_FALSE(media.cartridgeAttached);
    EXPECT_FALSE(media.programPending);
    EXPECT_EQ(media.programPath, "");
    EXPECT_EQ(boot.messages.find(MediaManager::kTooSmall), std::string::npos) << boot.messages;
    EXPECT_NE(boot.messages.find("Error: A program named together with a"), std::string::npos) << boot.messages;
    EXPECT_NE(boot.messages.find("is not loaded (" + program + ")"), std::string::npos) << boot.messages;
    EXPECT_FALSE(contains(boot.state, program)) << "the save state carries a program never read";
}

// A cartridge (taken or refused) named with a tape: the tape never goes into the datasette, so the
// record does not claim it and a save state does not carry it.
TEST(BootMediaRecord, TapeNamedWithACartridgeIsNotRecorded) {
    ScratchDir dir;
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 3)).writeTo(dir.file("good.crt"));
    CrtWriter().signature("NOT A CARTRIDGE").chip(0, 0x8000, std::vector<uint8_t>(8192, 0x60)).writeTo(dir.file("bad.crt"));
    const std::string tape = TestData::path("media/testtape-c64-pal-normal.tap");
    for (const char* cartridge : {"good.crt", "bad.crt"}) {
        SCOPED_TRACE(cartridge);
        BootedMachine machine("PAL");
        const Boot boot = bootWith(machine, dir.file(cartridge), tape, "");
        const MediaManager& media = *machine.parts().mediaManager;
        EXPECT_EQ(media.cartridgeAttached, std::string(cartridge) == "good.crt");
        EXPECT_FALSE(machine.parts().cassette->loaded);
        EXPECT_FALSE(media.tapeAttached);
        EXPECT_EQ(media.tapePath, "");
        EXPECT_NE(boot.messages.find("Error: A tape named together with a cartridge is not inserted (" + tape + ")"),
                  std::string::npos)
            << boot.messages;
        EXPECT_FALSE(contains(boot.state, "CASS")) << "the save state carries a tape never inserted";
        EXPECT_FALSE(contains(boot.state, tape));
    }
}

}  // namespace

// What the window learns of the machine through the menu's bridge, in both programs: the refusals
// of the files named on the command line, and the datasette's state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/Cassette.h"
#include "program/Computer.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/CrtWriter.h"

namespace {

struct Told {
    std::string terminal;
    std::vector<std::string> window;
};

// One pass of the bridge after `act`, with what it told standard error and the messages the overlay
// then holds for the user.
Told tell(Computer& computer, const std::function<void()>& act) {
    testing::internal::CaptureStderr();
    act();
    computer.components.uiBridge->processCommands();
    Told told;
    told.terminal = testing::internal::GetCapturedStderr();
    EmulatorUI& ui = *computer.components.emulatorUI;
    ui.publishStatus(computer.components.uiBridge->buildSnapshot());
    told.window = ui.pendingFailures();
    return told;
}

// The media of the command line are tried as the machine starts, before the first pass of the run
// loop; a menu load of the same file asks in a pass.
Told fromCommandLine(const std::function<void(MediaManager&)>& name) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    return tell(computer, [&] {
        name(media);
        media.bootAttachedMedia();
    });
}

Told fromMenu(UiActionKind kind, const std::string& path) {
    Computer computer{Computer::Headless{}};
    UiAction action = UiAction::of(kind);
    action.path = path;
    return tell(computer, [&] { computer.components.emulatorUI->postAction(action); });
}

TEST(WindowStatus, AFileRefusedOnTheCommandLineIsToldInTheWindowAsFromTheMenu) {
    ScratchDir dir;
    CrtWriter().signature("NOT A CARTRIDGE").chip(0, 0x8000, std::vector<uint8_t>(8192, 0x60)).writeTo(dir.file("bad.crt"));
    CrtWriter::writeBytes(dir.file("short.prg"), {0x01});
    CrtWriter::writeBytes(dir.file("bad.tap"), {'N', 'O', 'T', ' ', 'A', ' ', 'T', 'A', 'P', 'E'});
    struct Case {
        const char* what;
        std::function<void(MediaManager&)> name;
        UiActionKind menu;
        std::string path;
    };
    const std::string cartridge = dir.file("bad.crt"), program = dir.file("short.prg"), tape = dir.file("bad.tap");
    const Case cases[] = {
        {"cartridge",
         [&](MediaManager& m) {
             m.cartridgeAttached = true;
             m.cartridgePath = cartridge;
         },
         UiActionKind::InsertCartridge, cartridge},
        {"program",
         [&](MediaManager& m) {
             m.programPending = true;
             m.programPath = program;
         },
         UiActionKind::LoadProgram, program},
        {"missing program",
         [&](MediaManager& m) {
             m.programPending = true;
             m.programPath = dir.file("missing.prg");
         },
         UiActionKind::LoadProgram, dir.file("missing.prg")},
        {"tape",
         [&](MediaManager& m) {
             m.tapeAttached = true;
             m.tapePath = tape;
         },
         UiActionKind::InsertTap, tape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Told started = fromCommandLine(c.name);
        const Told chosen = fromMenu(c.menu, c.path);
        ASSERT_EQ(started.window.size(), 1u) << started.terminal;
        EXPECT_EQ(started.window, chosen.window);
        EXPECT_NE(started.window.front().find(c.path), std::string::npos) << started.window.front();
        // Standard error still has it, once.
        EXPECT_EQ(started.terminal, chosen.terminal);
        EXPECT_FALSE(started.terminal.empty());
    }
}

// A cartridge refused with a program named beside it: both messages reach the window, in order.
TEST(WindowStatus, EveryRefusalOfTheStartReachesTheWindowInOrder) {
    ScratchDir dir;
    CrtWriter().signature("NOT A CARTRIDGE").chip(0, 0x8000, std::vector<uint8_t>(8192, 0x60)).writeTo(dir.file("bad.crt"));
    const Told told = fromCommandLine([&](MediaManager& m) {
        m.cartridgeAttached = true;
        m.cartridgePath = dir.file("bad.crt");
        m.programPending = true;
        m.programPath = dir.file("game.prg");
    });
    ASSERT_EQ(told.window.size(), 2u) << told.terminal;
    EXPECT_EQ(told.window[0].rfind("Error: Cartridge '" + dir.file("bad.crt") + "' refused", 0), 0u) << told.window[0];
    EXPECT_NE(told.window[1].find("is not loaded (" + dir.file("game.prg") + ")"), std::string::npos) << told.window[1];
    EXPECT_EQ(told.terminal, told.window[0] + "\n" + told.window[1] + "\n");
}

// A TAP of three 1000-cycle pulses.
std::vector<uint8_t> shortTap() {
    std::vector<uint8_t> bytes;
    const std::string signature = "C64-TAPE-RAW";
    bytes.assign(signature.begin(), signature.end());
    for (uint8_t b : {1, 0, 0, 0, 12, 0, 0, 0}) bytes.push_back(b);
    for (int i = 0; i < 3; ++i) {
        for (uint8_t b : {0, 0xE8, 0x03, 0x00}) bytes.push_back(b);
    }
    return bytes;
}

TEST(WindowStatus, TheDatasetteKeyMotorAndPositionAreInTheStatus) {
    ScratchDir dir;
    CrtWriter::writeBytes(dir.file("short.tap"), shortTap());
    Computer computer{Computer::Headless{}};
    computer.setVideoMode("PAL");  // the tape's own clock: no pulse is stretched
    EmulatorUI& ui = *computer.components.emulatorUI;
    UIBridge& bridge = *computer.components.uiBridge;
    Cassette& deck = *computer.components.cassette;
    auto shown = [&] { return bridge.buildSnapshot().tape; };

    EXPECT_FALSE(shown().inserted);
    EXPECT_FALSE(shown().playDown);
    // PLAY with no tape in: the key is down all the same.
    ui.postAction(UiAction::of(UiActionKind::TapePlay));
    bridge.processCommands();
    EXPECT_TRUE(shown().playDown);
    EXPECT_FALSE(shown().motorOn);
    deck.motorOn();
    EXPECT_TRUE(shown().motorOn);
    ui.postAction(UiAction::of(UiActionKind::TapeStop));
    bridge.processCommands();
    EXPECT_FALSE(shown().playDown);
    EXPECT_FALSE(shown().motorOn);

    UiAction insert = UiAction::of(UiActionKind::InsertTap);
    insert.path = dir.file("short.tap");
    ui.postAction(insert);
    ui.postAction(UiAction::of(UiActionKind::TapePlay));
    bridge.processCommands();
    ASSERT_TRUE(shown().inserted) << (bridge.passMessages.empty() ? "" : bridge.passMessages.front());
    EXPECT_TRUE(shown().playsPulses);
    EXPECT_EQ(shown().path, dir.file("short.tap"));
    EXPECT_EQ(shown().lengthCycles, 3000u);
    EXPECT_EQ(shown().playedCycles, 0u);
    deck.motorOn();
    for (int i = 0; i < 1500; ++i) deck.tick();
    EXPECT_TRUE(shown().motorOn);
    EXPECT_NEAR(double(shown().playedCycles), 1500.0, 2.0);
    EXPECT_GT(shown().cyclesPerSecond, 900000.0);

    ui.postAction(UiAction::of(UiActionKind::TapeEject));
    bridge.processCommands();
    EXPECT_FALSE(shown().inserted);
    EXPECT_EQ(shown().lengthCycles, 0u);
}

}  // namespace

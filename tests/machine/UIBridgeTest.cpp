/*
 * Drives the UI bridge the way the window does, but on a headless machine: a test posts actions to
 * the emulator UI's queue, lets the bridge carry them out, then looks at the machine's parts and
 * at the status snapshot the bridge builds. A table covers a wide range of action kinds, one
 * freshly booted machine per row. The remaining tests take what a single row cannot show: game
 * pads moved between ports, kinds with no meaning, the user's pause across a save, expansion
 * memory sizes, failures within a pass, and disk drives. The order is always post, process,
 * snapshot, since a snapshot taken before processing would show the old state.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/VirtualPads.h"
#include "tests/support/TestData.h"
#include "tests/support/Prerequisite.h"

namespace fs = std::filesystem;

namespace {

// An ordinary 8K cartridge image in the scratch directory.
std::string writeCartridge(const ScratchDir& dir) {
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 3)).writeTo(dir.file("c.crt"));
    return dir.file("c.crt");
}

std::string tapePath() { return TestData::path("media/testtape-c64-pal-normal.tap"); }

// The vector is stored low byte first. The shift binds tighter than the OR, so bytes 0xE2 and 0xFC
// give 0xFCE2.
uint16_t resetVector(BootedMachine& m) {
    return uint16_t(m.parts().memory->read(0xFFFC) | m.parts().memory->read(0xFFFD) << 8);
}

// Runs one action through the real bridge of a booted headless machine.
UiStatusSnapshot runOne(BootedMachine& m, const UiAction& action) {
    // No frame is run between these calls, so what the checks see is the action's own effect and
    // not that of code the C64 ran afterwards. The snapshot has to come last to include failures
    // from this pass.
    m.parts().emulatorUI->postAction(action);
    m.parts().uiBridge->processCommands();
    return m.parts().uiBridge->buildSnapshot();
}

// One row of the table. `prepare` runs before the action is posted and may change both the machine
// and the action; `check` gets the same machine and directory together with the snapshot taken
// afterwards.
struct KindCase {
    UiActionKind kind;
    std::function<void(BootedMachine&, UiAction&, const ScratchDir&)> prepare;
    std::function<void(BootedMachine&, const UiStatusSnapshot&, const ScratchDir&)> check;
};

// Each row should start from a state in which its check would fail, so that an action that does
// nothing is noticed. That is why the PAL row first switches the machine to NTSC, and the 6581 row
// first selects the 8580.
TEST(UIBridgeKinds, EachKindReachesItsTarget) {
    using K = UiActionKind;
    // For kinds whose effect already differs from the freshly booted PAL machine and which need no
    // path or other argument.
    auto none = [](BootedMachine&, UiAction&, const ScratchDir&) {};
    const KindCase cases[] = {
        {K::SaveState, [](BootedMachine&, UiAction& a, const ScratchDir& d) { a.path = d.file("s.sav"); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir& d) {
             EXPECT_GT(fs::file_size(d.file("s.sav")), 1000u);
             EXPECT_TRUE(s.failureMessages.empty());
         }},
        {K::LoadState,
         [](BootedMachine& m, UiAction& a, const ScratchDir& d) {
             // The byte is 0x5A when saved and 0x00 when the action runs, so reading 0x5A
             // afterwards can only come from the loaded state.
             m.parts().memory->pokeRam(0xC000, 0x5A);
             // A failed ASSERT inside a lambda returns from the lambda only. The row's action is
             // still posted and its check still runs, so further failures may follow this one.
             ASSERT_TRUE(m.computer->saveState(d.file("l.sav")));
             m.parts().memory->pokeRam(0xC000, 0x00);
             a.path = d.file("l.sav");
         },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_EQ(m.parts().memory->dmaRead(0xC000), 0x5A);
         }},
        {K::WarmReset, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.parts().cpu->pc = 0x1234; },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             // Preparation left the program counter at 0x1234. No instruction runs after the
             // reset, so the counter must still be exactly at the vector.
             EXPECT_EQ(m.parts().cpu->pc, resetVector(m));
         }},
        {K::ColdReset, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.parts().cpu->pc = 0x1234; },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_EQ(m.parts().cpu->pc, resetVector(m));
         }},
        {K::SetPal, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.computer->setVideoMode("NTSC"); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_TRUE(s.pal); }},
        {K::SetNtsc, none, [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_FALSE(s.pal); }},
        {K::TogglePause, none,
         [](BootedMachine& m, const UiStatusSnapshot& s, const ScratchDir&) {
             EXPECT_TRUE(m.parts().uiBridge->userPause);
             EXPECT_TRUE(s.paused);
         }},
        {K::LoadProgram, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = "/nowhere/game.prg"; },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             // The file does not exist, so this row proves only that the path reached the media
             // manager, not that a program was loaded.
             EXPECT_EQ(m.parts().mediaManager->programPath, "/nowhere/game.prg");
         }},
        {K::LoadProgramWithCartridge, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = "/x/y.p00"; },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_EQ(m.parts().mediaManager->programPath, "/x/y.p00");
         }},
        {K::InsertCartridge, [](BootedMachine&, UiAction& a, const ScratchDir& d) { a.path = writeCartridge(d); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir& d) {
             EXPECT_TRUE(s.cartridgeAttached);
             EXPECT_EQ(s.cartridgePath, d.file("c.crt"));
             EXPECT_TRUE(s.failureMessages.empty());
         }},
        {K::LoadT64, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = tapePath(); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) {
             // The T64 kind is handed the TAP image as well. What is checked is that a tape ends
             // up attached under the given path, not that a T64 archive is read.
             EXPECT_TRUE(s.tapeAttached);
             EXPECT_EQ(s.tapePath, tapePath());
         }},
        {K::InsertTap, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = tapePath(); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_TRUE(s.tapeAttached); }},
        {K::EjectCartridge,
         [](BootedMachine& m, UiAction&, const ScratchDir& d) {
             // The cartridge goes in through the media manager directly, so the eject is the only
             // action the bridge handles here. The path must be set before attaching, and the
             // assertion makes sure there is something to eject.
             m.parts().mediaManager->cartridgePath = writeCartridge(d);
             m.parts().mediaManager->attachCartridge();
             ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);
         },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) {
             EXPECT_FALSE(s.cartridgeAttached);
             EXPECT_TRUE(s.cartridgePath.empty());
         }},
        {K::TapePlay,
         [](BootedMachine& m, UiAction&, const ScratchDir&) {
             m.parts().mediaManager->tapePath = tapePath();
             m.parts().mediaManager->insertTape();
         },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_TRUE(m.parts().cassette->playPressed);
         }},
        {K::TapeStop, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.parts().cassette->play(); },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_FALSE(m.parts().cassette->playPressed);
         }},
        {K::TapeRewind,
         [](BootedMachine& m, UiAction&, const ScratchDir&) {
             m.parts().mediaManager->tapePath = tapePath();
             m.parts().mediaManager->insertTape();
             Cassette& deck = *m.parts().cassette;
             deck.play();
             deck.motorOn();
             // With play pressed and the motor on, the ticks move the tape off its first pulse.
             // Without the assertion below, a tape that never moved would pass the rewind check.
             for (int i = 0; i < 200000; ++i) deck.tick();
             ASSERT_GT(deck.tapeImage->pulseIndex(), 0u);
         },
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) {
             EXPECT_EQ(m.parts().cassette->tapeImage->pulseIndex(), 0u);
         }},
        {K::TapeEject,
         [](BootedMachine& m, UiAction&, const ScratchDir&) {
             m.parts().mediaManager->tapePath = tapePath();
             m.parts().mediaManager->insertTape();
         },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_FALSE(s.tapeAttached); }},
        {K::ToggleJoystick1, none,
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_TRUE(s.joystick1Attached); }},
        {K::ToggleJoystick2, none,
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_TRUE(s.joystick2Attached); }},
        {K::Sid6581, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.computer->setSidModel("8580"); },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_FALSE(s.sid8580); }},
        {K::Sid8580, none, [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) { EXPECT_TRUE(s.sid8580); }},
        {K::SetReuSize, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.reuSizeCode = 3; },
         [](BootedMachine&, const UiStatusSnapshot& s, const ScratchDir&) {
             // Size code 3 stands for 512 KB; the request carries only the code, and the expansion
             // has to be switched on by the same action.
             EXPECT_TRUE(s.reuEnabled);
             EXPECT_EQ(s.reuSizeKb, 512u);
         }},
        {K::OpenMonitor, none,
         [](BootedMachine& m, const UiStatusSnapshot& s, const ScratchDir&) {
             EXPECT_TRUE(m.session->monitorWindowOpen());
             EXPECT_TRUE(s.paused);
             // Opening the monitor also paused the machine; it is closed here so that it is not
             // still open when the row's machine is destroyed.
             m.parts().debugManager->closeMonitor();
         }},
        {K::Quit, none,
         [](BootedMachine& m, const UiStatusSnapshot&, const ScratchDir&) { EXPECT_EQ(m.computer->running.load(), 0); }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(int(c.kind)));
        // Declared before the machine so that it is destroyed after it: files the machine may
        // still hold stay in place until the machine is gone.
        ScratchDir dir;
        BootedMachine machine("PAL");
        UiAction action = UiAction::of(c.kind);
        c.prepare(machine, action, dir);
        const UiStatusSnapshot snapshot = runOne(machine, action);
        c.check(machine, snapshot, dir);
    }
}

// The rows share one machine and build on each other, so their order matters: each expected pair
// is the previous pair with one action applied. For example, clearing port 1 leaves (-1, first),
// and clearing port 2 then leaves (-1, -1).
TEST(UIBridgeKinds, GameControllerKindsRouteTheTwoPads) {
    BootedMachine machine("PAL");
    InputManager& input = *machine.parts().inputManager;
    VirtualPads pads(input);
    // Where SDL cannot create virtual controllers the test is skipped, as there are no pads to
    // route.
    if (!pads.ok) SKIP_FOR_WANT_OF(std::string("SDL's virtual game controllers: ") + SDL_GetError());
    ASSERT_NE(input.controllers[1], nullptr);
    const int32_t first = pads.id(0), second = pads.id(1);
    using K = UiActionKind;
    // The expected pad ids for ports 1 and 2 after the action, -1 meaning no pad. The last row
    // puts the first pad on both ports: assigning a pad to one port does not take it off the
    // other.
    struct Case {
        K kind;
        int32_t port1, port2;
    };
    // Plugging in put the first pad on port 2 and the second on port 1.
    const Case cases[] = {
        {K::ClearPort1Pad, -1, first},        {K::ClearPort2Pad, -1, -1},         {K::AssignPad1Port1, first, -1},
        {K::AssignPad2Port2, first, second},  {K::SwapPortPads, second, first},   {K::AssignPad2Port1, second, first},
        {K::AssignPad1Port2, second, first},  {K::AssignPad1Port1, first, first},
    };
    for (const Case& c : cases) {
        const UiStatusSnapshot snapshot = runOne(machine, UiAction::of(c.kind));
        EXPECT_EQ(input.portControllerIds[0], c.port1) << int(c.kind);
        EXPECT_EQ(input.portControllerIds[1], c.port2) << int(c.kind);
        // The names follow the connected pads, not the ports, so they stay even in the row where
        // both ports are empty.
        EXPECT_NE(snapshot.pad1Name, "None");
        EXPECT_NE(snapshot.pad2Name, "None");
    }
}

TEST(UIBridgeKinds, UnassignedKindsDoNothingAndLaterActionsStillRun) {
    BootedMachine machine("NTSC");
    EmulatorUI& ui = *machine.parts().emulatorUI;
    // The numbers go into the raw `kind` field because they have no enumerator to name them. They
    // cover values inside the range as well as negative and far too large ones.
    for (int32_t kind : {16, 41, -1, 1000}) {
        UiAction odd;
        odd.kind = kind;
        odd.path = "/nowhere";
        ui.postAction(odd);
    }
    // Queued behind the four odd actions and handled in the same pass. The machine was booted as
    // NTSC, so PAL in the snapshot proves the queue was worked through to its end.
    ui.actions.postAction(UiActionKind::SetPal);
    machine.parts().uiBridge->processCommands();
    const UiStatusSnapshot snapshot = machine.parts().uiBridge->buildSnapshot();
    EXPECT_TRUE(snapshot.pal);
    EXPECT_TRUE(snapshot.failureMessages.empty());
    EXPECT_EQ(machine.computer->running.load(), 1);
}

TEST(UIBridgeKinds, SaveStateLeavesThePauseAsTheUserHasIt) {
    ScratchDir dir;
    for (bool userPause : {false, true}) {
        BootedMachine machine("PAL");
        // Set through the bridge, as the user's own choice. Both values are tried, because a save
        // that always resumed would pass with false and one that always paused would pass with
        // true.
        machine.parts().uiBridge->setUserPause(userPause);
        UiAction save = UiAction::of(UiActionKind::SaveState);
        save.path = dir.file("p.sav");
        runOne(machine, save);
        EXPECT_EQ(machine.computer->paused.load(), userPause ? 1 : 0);
    }
}

TEST(UIBridgeKinds, ReuSizeInKilobytesByModelCode) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    // Codes 1 to 8 give 64 KB shifted left by the code: 1 gives 128, 3 gives 512 and 8 gives
    // 16384. Code 0 means no expansion, and 9 lies past the last size, so it reports 0 although
    // the expansion is flagged as enabled below.
    const uint32_t expected[10] = {0, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 0};
    for (uint8_t code = 0; code <= 9; ++code) {
        media.reuSizeCode = code;
        media.reuEnabled = code != 0;
        EXPECT_EQ(computer.components.uiBridge->buildSnapshot().reuSizeKb, expected[code]) << int(code);
    }
}

// Failures of one pass: each becomes a message of the next snapshot, and the pass goes on.
TEST(UIBridgeKinds, FailuresOfAPassAreReportedAndTheMachineRunsOn) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    ASSERT_TRUE(machine.computer->saveState(dir.file("whole.sav")));
    {
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. Half of the bytes are written back, so the copy starts with a
        // valid header but breaks off early.
        std::ifstream in(dir.file("whole.sav"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir.file("cut.sav"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    }
    {
        // The header of a P00 and one byte: no load address.
        std::string p00 = "C64File";
        // Seven letters padded to 27 bytes make the 26-byte P00 header plus one byte of content,
        // while a load address needs two.
        p00.resize(27, '\0');
        std::ofstream(dir.file("short.p00"), std::ios::binary) << p00;
    }
    EmulatorUI& ui = *machine.parts().emulatorUI;
    std::string cut = dir.file("cut.sav"), missing = dir.file("no/such/dir/x.sav");
    std::string cartridge = dir.file("gone.crt"), program = dir.file("short.p00");
    ui.actions.postAction(UiActionKind::LoadState, cut, 8, 1);
    ui.actions.postAction(UiActionKind::SaveState, missing, 8, 1);
    ui.actions.postAction(UiActionKind::InsertCartridge, cartridge, 8, 1);
    ui.actions.postAction(UiActionKind::LoadProgram, program, 8, 1);
    // A cold reset whose BASIC ROM has gone throws out of the reset.
    machine.computer->romConfig.basicRom = dir.file("gone.rom");
    // The ROM path is changed only after the machine has booted, so this reset is the first to
    // miss the file. The pause toggle queued behind it shows that an exception from one action
    // does not drop the next.
    ui.actions.postAction(UiActionKind::ColdReset);
    ui.actions.postAction(UiActionKind::TogglePause);
    // The failures may also be printed to standard error; the capture keeps that text out of the
    // test's output, and it is thrown away.
    testing::internal::CaptureStderr();
    // Runs the pass through the session's own frame pacing instead of calling the bridge directly,
    // so the messages have to travel all the way to the UI's pending list.
    machine.session->paceFrame();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> messages = ui.pendingFailures();
    // Five of the six actions fail, and the messages keep the order of posting. The count must be
    // asserted first, because the loop below indexes the five expected texts by message.
    ASSERT_EQ(messages.size(), 5u);
    const char* expected[] = {"cut.sav", "x.sav", "gone.crt", "short.p00", "initializing memory"};
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_NE(messages[i].find(expected[i]), std::string::npos) << messages[i];
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(machine.parts().uiBridge->userPause);
    EXPECT_EQ(machine.computer->running.load(), 1);
    // The messages belong to that pass only.
    machine.parts().uiBridge->processCommands();
    // No action was queued for this second pass, so a message here could only be left over from
    // the first.
    EXPECT_TRUE(machine.parts().uiBridge->buildSnapshot().failureMessages.empty());
}

}  // namespace

namespace {

// Disk requests with a model no drive has are made for a 1541; create and eject reach the drive too.
TEST(UIBridgeKinds, DiskKindsMakeAndRemoveDrives) {
    ScratchDir dir;
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    for (int32_t model : {0, 4, -1}) {
        BootedMachine machine("PAL");
        machine.computer->set1541LoRom(roms + "/1541-test-lo.bin");
        machine.computer->set1541HiRom(roms + "/1541-test-hi.bin");
        // Adding one keeps the minus sign out of the name and gives each model its own files
        // (disk1, disk5, disk0), as all three rounds share the directory. The disk is a copy, so
        // the drive never works on the test data itself.
        const std::string disk = dir.file("disk" + std::to_string(model + 1) + ".d64");
        fs::copy_file(TestData::path("media/testdisk.d64"), disk);
        UiAction insert = UiAction::of(UiActionKind::InsertDisk);
        insert.driveModel = model;
        insert.path = disk;
        // No drive number was set on the request, and the disk appears in entry 0, which belongs
        // to drive 8; entry 1 belongs to drive 9.
        UiStatusSnapshot shown = runOne(machine, insert);
        ASSERT_TRUE(shown.drives[0].present) << model;
        EXPECT_EQ(shown.drives[0].driveModel, 1) << model;
        EXPECT_TRUE(shown.drives[0].diskPresent) << model;

        UiAction create = UiAction::of(UiActionKind::CreateDisk);
        create.drive = 9;
        create.driveModel = model;
        create.path = dir.file("blank" + std::to_string(model + 1) + ".d64");
        shown = runOne(machine, create);
        // A plain 35-track D64 has 683 sectors of 256 bytes, which is 174848 bytes.
        EXPECT_EQ(fs::file_size(create.path), 174848u);
        EXPECT_EQ(shown.drives[1].driveModel, 1) << model;

        UiAction eject = UiAction::of(UiActionKind::EjectDisk);
        eject.drive = 8;
        shown = runOne(machine, eject);
        // Ejecting takes the whole drive away, not just its disk, and must leave drive 9, made by
        // the create action, where it is.
        EXPECT_FALSE(shown.drives[0].present) << model;
        EXPECT_TRUE(shown.drives[1].present) << model;
        EXPECT_TRUE(shown.failureMessages.empty()) << model;
    }
}

}  // namespace

/*
 * Checks that a UI action, queued under its raw kind number, reaches the right callback or machine
 * part through UIBridge, and that the status snapshot then reports the outcome. An action is
 * posted to EmulatorUI, processCommands takes it from the queue, and buildSnapshot reads the
 * resulting state back, so the snapshot has to come last. The early cases use a bridge with
 * recording callbacks and no managers, or one with nothing but the UI. The later ones go through
 * the parts of a whole machine and look at the snapshot, the parts themselves or both. Kind
 * numbers are written out as integers, so renumbering an action shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/VirtualPads.h"
#include "tests/support/TestData.h"
#include "tests/support/Prerequisite.h"

namespace fs = std::filesystem;

namespace {

// A bridge with only its callbacks, each of which writes down how it was called. The queue is
// filled with raw kind numbers, so the early numbering itself is what is checked.
struct RecordingBridge {
    // The callbacks capture this, and the bridge holds the addresses of ui, paused and running, so
    // a rig must stay where it was built and not be copied or moved.
    RecordingBridge() {
        auto note = [this](std::string call) { calls.push_back(std::move(call)); };
        // Builds the save and the load callback from one body. It notes the paused flag at the
        // moment of the call, which is how a test sees that the machine was held meanwhile, and it
        // reads stateAnswer then too, so a test may set the answer after construction.
        auto state = [this, note](const char* what) {
            return [this, note, what](const std::string& path) {
                note(std::string(what) + " " + path + " paused " + std::to_string(paused.load()));
                return stateAnswer;
            };
        };
        // Callbacks of the same type are told apart by position alone: swapping warm and cold, or
        // sid and video, would still compile. The word each one records is what exposes a mix-up.
        bridge = std::make_unique<UIBridge>(
            &ui, nullptr, nullptr, &paused, &running, state("save"), state("load"), [note] { note("warm"); },
            [note] { note("cold"); }, [note](const std::string& model) { note("sid " + model); },
            [note](const std::string& mode) { note("video " + mode); }, [note] { note("monitor"); },
            [] { return true; }, [] { return true; }, nullptr);
    }

    // Posts one action, processes it and returns the snapshot taken afterwards. The default path
    // is the "/p" that the expected save and load calls contain.
    UiStatusSnapshot run(int32_t kind, const std::string& path = "/p") {
        UiAction action;
        action.kind = kind;
        action.path = path;
        ui.postAction(action);
        bridge->processCommands();
        return bridge->buildSnapshot();
    }

    EmulatorUI ui;
    // The flags start as not paused and running, so a kind that pauses or quits leaves a visible
    // change.
    std::atomic<uint8_t> paused{0};
    std::atomic<uint8_t> running{1};
    std::vector<std::string> calls;
    // What the save and load callbacks return. The text comes back as a failure message in the
    // snapshot; left as it is, no failure is expected.
    std::string stateAnswer;
    // Declared last and so destroyed first, while the UI and the flags it points to still exist.
    std::unique_ptr<UIBridge> bridge;
};

TEST(EarlyUIBridge, EachKindNumberReachesItsCallbackAndNothingElse) {
    struct Case {
        int32_t kind;
        const char* call;  // what the callbacks heard, or null for nothing
    };
    // Kinds 7-30 and 33 need the media or input manager, which this bridge has not: they do nothing.
    const Case cases[] = {
        {0, "save /p paused 1"}, {1, "load /p paused 1"}, {2, "warm"}, {3, "cold"},
        {4, "video PAL"},        {5, "video NTSC"},       {6, nullptr}, {7, nullptr},
        {8, nullptr},            {9, nullptr},            {12, nullptr}, {14, nullptr},
        {15, nullptr},           {16, nullptr},           {21, nullptr}, {22, nullptr},
        {30, nullptr},           {31, "sid 6581"},        {32, "sid 8580"}, {33, nullptr},
        {34, "monitor"},         {35, nullptr},           {36, nullptr}, {37, nullptr},
        {40, nullptr},           {-1, nullptr},           {1000, nullptr},
    };
    // A new rig per kind, because kind 6 leaves the pause set and kind 35 clears the running flag,
    // which would spoil the next case.
    for (const Case& c : cases) {
        RecordingBridge rig;
        const UiStatusSnapshot shown = rig.run(c.kind);
        // A null call becomes an empty list, so such a kind must not have touched any recording
        // callback. For kind 0 the list is the single entry "save /p paused 1", while the flag
        // read after the run is back at 0.
        const std::vector<std::string> expected = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(rig.calls, expected) << c.kind;
        EXPECT_EQ(rig.running.load(), c.kind == 35 ? 0 : 1) << c.kind;
        EXPECT_EQ(rig.bridge->userPause, c.kind == 6) << c.kind;
        // A state save or load holds the machine only while it runs.
        EXPECT_EQ(rig.paused.load(), c.kind == 6 ? 1 : 0) << c.kind;
        // Numbers without a meaning, such as -1 and 1000, are passed over silently and not
        // reported as failures.
        EXPECT_TRUE(shown.failureMessages.empty()) << c.kind;
    }
}

TEST(EarlyUIBridge, FailedSaveOrLoadIsReportedAndTheBatchRunsOn) {
    for (int32_t kind : {0, 1}) {
        RecordingBridge rig;
        rig.stateAnswer = "Unable to write '/p'";
        rig.ui.postAction(UiAction::of(UiActionKind(kind)));
        // Queued behind the failing request, so its "cold" entry proves that the rest of the batch
        // still ran.
        rig.ui.actions.postAction(UiActionKind::ColdReset);
        // Captures what is written to stderr during processing and drops it, which keeps an
        // expected failure out of the test's own output.
        testing::internal::CaptureStderr();
        rig.bridge->processCommands();
        testing::internal::GetCapturedStderr();
        const UiStatusSnapshot shown = rig.bridge->buildSnapshot();
        EXPECT_EQ(shown.failureMessages, std::vector<std::string>{"Unable to write '/p'"}) << kind;
        // Stops here if an entry is missing, since the next line reads index 1.
        ASSERT_EQ(rig.calls.size(), 2u) << kind;
        EXPECT_EQ(rig.calls[1], "cold") << kind;
        // The overlay keeps the message until the user has seen it.
        rig.ui.publishStatus(shown);
        EXPECT_EQ(rig.ui.pendingFailures(), shown.failureMessages) << kind;
    }
}

TEST(EarlyUIBridge, ThrowingRequestIsReportedAndLaterOnesStillRun) {
    RecordingBridge rig;
    // Replaces the callback after construction; the bridge must use the member as it stands when
    // the request is processed.
    rig.bridge->warmResetCallback = [] { throw std::runtime_error("reset refused"); };
    rig.ui.actions.postAction(UiActionKind::WarmReset);
    rig.ui.actions.postAction(UiActionKind::Quit);
    testing::internal::CaptureStderr();
    rig.bridge->processCommands();
    testing::internal::GetCapturedStderr();
    // The text of the exception becomes the failure message. The cleared running flag below shows
    // that the Quit queued after it was still carried out.
    EXPECT_EQ(rig.bridge->buildSnapshot().failureMessages, std::vector<std::string>{"reset refused"});
    EXPECT_EQ(rig.running.load(), 0);
}

TEST(EarlyUIBridge, SnapshotDefaultsAndWhatABareBridgeReports) {
    // PAL and 8580 are true in an untouched snapshot, so the false values expected from the bare
    // bridge below must have been written by buildSnapshot.
    const UiStatusSnapshot fresh;
    EXPECT_TRUE(fresh.pal);
    EXPECT_TRUE(fresh.sid8580);
    EXPECT_EQ(fresh.pad1Name, "None");
    EXPECT_EQ(fresh.pad2Name, "None");
    EXPECT_FALSE(fresh.programLoaded);
    EXPECT_EQ(fresh.reuSizeKb, 0u);

    // Without the video and SID queries the snapshot says NTSC and 6581.
    EmulatorUI ui;
    UIBridge bare(&ui, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    // Quit meets a null running flag and SaveState a missing callback; processCommands has to get
    // through both.
    ui.actions.postAction(UiActionKind::Quit);
    ui.actions.postAction(UiActionKind::SaveState);
    bare.processCommands();
    const UiStatusSnapshot shown = bare.buildSnapshot();
    EXPECT_FALSE(shown.pal);
    EXPECT_FALSE(shown.sid8580);
    EXPECT_FALSE(shown.paused);
    EXPECT_FALSE(shown.joystick1Attached);
    EXPECT_EQ(shown.pad1Name, "None");
    EXPECT_EQ(shown.pad2Name, "None");
    EXPECT_TRUE(shown.drives.empty());
}

// ---- Through a booted early machine ----

std::string tapePath() { return TestData::path("media/testtape-c64-pal-normal.tap"); }

// The machine counterpart of RecordingBridge::run: the action passes through the machine's own UI
// and bridge, and the snapshot is taken right after it.
UiStatusSnapshot runOne(BootedMachine& m, const UiAction& action) {
    m.parts().emulatorUI->postAction(action);
    m.parts().uiBridge->processCommands();
    return m.parts().uiBridge->buildSnapshot();
}

// Fills in the number and the path; drive, model, button, switch and REU fields keep their
// defaults until the caller sets them.
UiAction kindNumber(int32_t kind, std::string path = {}) {
    UiAction action;
    action.kind = kind;
    action.path = std::move(path);
    return action;
}

// An Expert cartridge: one three-way switch and the Freeze and Reset buttons.
std::string writeExpert(const ScratchDir& dir) {
    CrtWriter().hardwareType(6).lines(1, 1).chip(0, 0x8000, std::vector<uint8_t>(8192, 0)).writeTo(dir.file("e.crt"));
    return dir.file("e.crt");
}

// A plain 8K cartridge at $8000 for cases that need something in the port but no switches or
// buttons.
std::string writeEightK(const ScratchDir& dir) {
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 3)).writeTo(dir.file("c.crt"));
    return dir.file("c.crt");
}

// The path has to be set before attachCartridge, which takes no argument. ASSERT_TRUE returns from
// the function it stands in, so this helper must be void, and a failure leaves the helper but not
// the calling test.
void attach(BootedMachine& m, const std::string& crt) {
    m.parts().mediaManager->cartridgePath = crt;
    m.parts().mediaManager->attachCartridge();
    ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);
}

// One action with its surroundings: prepare sets up the machine and fills in the action before it
// is posted, and check looks at the machine and the snapshot afterwards.
struct MediaCase {
    int32_t kind;
    std::function<void(BootedMachine&, UiAction&, const ScratchDir&)> prepare;
    std::function<void(BootedMachine&, const UiStatusSnapshot&)> check;
};

TEST(EarlyUIBridge, MediaAndInputKindNumbersReachTheMachine) {
    auto none = [](BootedMachine&, UiAction&, const ScratchDir&) {};
    auto withTape = [](BootedMachine& m, UiAction&, const ScratchDir&) {
        m.parts().mediaManager->tapePath = tapePath();
        m.parts().mediaManager->insertTape();
    };
    const MediaCase cases[] = {
        {9, [](BootedMachine&, UiAction& a, const ScratchDir& d) { a.path = writeEightK(d); },
         [](BootedMachine&, const UiStatusSnapshot& s) { EXPECT_TRUE(s.cartridgeAttached); }},
        {10, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = tapePath(); },
         [](BootedMachine&, const UiStatusSnapshot& s) {
             EXPECT_TRUE(s.tapeAttached);
             EXPECT_EQ(s.tapePath, tapePath());
         }},
        {11, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.path = tapePath(); },
         [](BootedMachine&, const UiStatusSnapshot& s) { EXPECT_TRUE(s.tapeAttached); }},
        {14, [](BootedMachine& m, UiAction&, const ScratchDir& d) { attach(m, writeEightK(d)); },
         [](BootedMachine&, const UiStatusSnapshot& s) { EXPECT_FALSE(s.cartridgeAttached); }},
        {16, [](BootedMachine& m, UiAction& a, const ScratchDir& d) {
             attach(m, writeExpert(d));
             a.buttonId = 1;  // Reset
             // A marker address: the Reset button has worked if the program counter no longer
             // holds it.
             m.parts().cpu->pc = 0x1234;
         },
         [](BootedMachine& m, const UiStatusSnapshot&) { EXPECT_NE(m.parts().cpu->pc, 0x1234); }},
        {17, [](BootedMachine& m, UiAction& a, const ScratchDir& d) {
             attach(m, writeExpert(d));
             // The Expert's single switch has index 0, and position 2 is the last of its three,
             // counted from 0.
             a.switchIndex = 0;
             a.switchPosition = 2;
         },
         [](BootedMachine&, const UiStatusSnapshot& s) {
             ASSERT_EQ(s.switches.size(), 1u);
             EXPECT_EQ(s.switches[0].position, 2);
         }},
        {18, withTape, [](BootedMachine& m, const UiStatusSnapshot&) { EXPECT_TRUE(m.parts().cassette->playPressed); }},
        {19, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.parts().cassette->play(); },
         [](BootedMachine& m, const UiStatusSnapshot&) { EXPECT_FALSE(m.parts().cassette->playPressed); }},
        {20,
         [](BootedMachine& m, UiAction&, const ScratchDir&) {
             m.parts().mediaManager->tapePath = tapePath();
             m.parts().mediaManager->insertTape();
             Cassette& deck = *m.parts().cassette;
             // The tape must have moved first, or a pulse index of 0 after the action would prove
             // nothing. Play and motor are switched on, the deck is ticked 200000 times, and the
             // ASSERT confirms the progress.
             deck.play();
             deck.motorOn();
             for (int i = 0; i < 200000; ++i) deck.tick();
             ASSERT_GT(deck.tapeImage->pulseIndex(), 0u);
         },
         [](BootedMachine& m, const UiStatusSnapshot&) { EXPECT_EQ(m.parts().cassette->tapeImage->pulseIndex(), 0u); }},
        {21, withTape, [](BootedMachine&, const UiStatusSnapshot& s) { EXPECT_FALSE(s.tapeAttached); }},
        {29, none, [](BootedMachine&, const UiStatusSnapshot& s) {
             // Both ports are checked here and for kind 30, so an action that lands on the wrong
             // port, or on both, fails.
             EXPECT_TRUE(s.joystick1Attached);
             EXPECT_FALSE(s.joystick2Attached);
         }},
        {30, none, [](BootedMachine&, const UiStatusSnapshot& s) {
             EXPECT_FALSE(s.joystick1Attached);
             EXPECT_TRUE(s.joystick2Attached);
         }},
        {33, [](BootedMachine&, UiAction& a, const ScratchDir&) { a.reuSizeCode = 4; },
         [](BootedMachine&, const UiStatusSnapshot& s) {
             // Size code 4 stands for 64 << 4 = 1024 KB. The next case posts the same kind with
             // the REU already enabled and expects it to be off afterwards, so kind 33 works as a
             // toggle.
             EXPECT_TRUE(s.reuEnabled);
             EXPECT_EQ(s.reuSizeKb, 1024u);
         }},
        {33, [](BootedMachine& m, UiAction&, const ScratchDir&) { m.parts().mediaManager->enableReu(2); },
         [](BootedMachine&, const UiStatusSnapshot& s) { EXPECT_FALSE(s.reuEnabled); }},
        {35, none, [](BootedMachine& m, const UiStatusSnapshot&) { EXPECT_EQ(m.computer->running.load(), 0); }},
    };
    for (const MediaCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // Declared before the machine, so the folder object outlives the machine that uses its
        // files. Folder and machine are new for each case, and no media carry over.
        ScratchDir dir;
        BootedMachine machine("PAL");
        UiAction action = kindNumber(c.kind);
        c.prepare(machine, action, dir);
        const UiStatusSnapshot shown = runOne(machine, action);
        c.check(machine, shown);
        EXPECT_TRUE(shown.failureMessages.empty());
    }
}

TEST(EarlyUIBridge, DiskKindsUseA1541ForModelsNoDriveHas) {
    ScratchDir dir;
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    for (int32_t model : {0, 4}) {
        BootedMachine machine("PAL");
        machine.computer->set1541LoRom(roms + "/1541-test-lo.bin");
        machine.computer->set1541HiRom(roms + "/1541-test-hi.bin");
        const std::string disk = dir.file("disk" + std::to_string(model) + ".d64");
        // The drive gets a copy in the scratch folder, so nothing it writes can reach the shared
        // test disk.
        fs::copy_file(TestData::path("media/testdisk.d64"), disk);
        UiAction insert = kindNumber(7, disk);
        // No device number is set here: the default leads to drives[0], the entry that ejecting
        // device 8 empties further down. Models 0 and 4 must both come out as model 1.
        insert.driveModel = model;
        UiStatusSnapshot shown = runOne(machine, insert);
        ASSERT_TRUE(shown.drives[0].present) << model;
        EXPECT_EQ(shown.drives[0].driveModel, 1) << model;

        UiAction create = kindNumber(12, dir.file("blank" + std::to_string(model) + ".d64"));
        create.drive = 9;
        create.driveModel = model;
        shown = runOne(machine, create);
        // 174848 bytes are the 683 sectors of a 35-track disk at 256 bytes each. The action also
        // puts the new disk into device 9, which the snapshot shows as drives[1].
        EXPECT_EQ(fs::file_size(create.path), 174848u) << model;
        EXPECT_EQ(shown.drives[1].driveModel, 1) << model;

        // Ejects device 8 alone; the disk just created in device 9 must stay.
        UiAction eject = kindNumber(13);
        eject.drive = 8;
        shown = runOne(machine, eject);
        EXPECT_FALSE(shown.drives[0].present) << model;
        EXPECT_TRUE(shown.drives[1].present) << model;
    }
}

TEST(EarlyUIBridge, LoadingAProgramTakesTheCartridgeOut) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    attach(machine, writeEightK(dir));
    // The first two bytes are the load address, low byte first: $0801, the start of BASIC. Three
    // zero bytes follow as the contents.
    const std::vector<char> prg = {0x01, 0x08, 0x00, 0x00, 0x00};
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before the action loads it.
    std::ofstream(dir.file("p.prg"), std::ios::binary).write(prg.data(), std::streamsize(prg.size()));
    const UiStatusSnapshot shown = runOne(machine, kindNumber(8, dir.file("p.prg")));
    EXPECT_FALSE(shown.cartridgeAttached);
    EXPECT_TRUE(shown.programLoaded);
    EXPECT_EQ(shown.programPath, dir.file("p.prg"));
    EXPECT_TRUE(shown.failureMessages.empty());
}

TEST(EarlyUIBridge, PadKindsNeedTheirPad) {
    BootedMachine machine("PAL");
    InputManager& input = *machine.parts().inputManager;
    VirtualPads pad(input, 1);
    if (!pad.ok) SKIP_FOR_WANT_OF(std::string("SDL's virtual game controllers: ") + SDL_GetError());
    // The second pad slot must be empty, or the two AssignPad2 cases would find a pad to assign.
    ASSERT_EQ(input.controllers[1], nullptr);
    const int32_t only = pad.id(0);
    // Empties both ports first, so the cases start from -1 and -1 whatever was assigned when the
    // pad appeared.
    runOne(machine, kindNumber(26));  // ClearPort1Pad
    runOne(machine, kindNumber(27));  // ClearPort2Pad
    struct Case {
        int32_t kind;
        int32_t port1, port2;
    };
    // The cases share one machine and build on each other, so their order matters: pad 1 goes to
    // port 1, the swap moves it to port 2, assigning it to port 2 again changes nothing, and the
    // last case clears that port. -1 means no pad.
    const Case cases[] = {
        {24, -1, -1},      // AssignPad2Port1 without a second pad
        {25, -1, -1},      // AssignPad2Port2 likewise
        {22, only, -1},    // AssignPad1Port1
        {28, -1, only},    // SwapPortPads
        {23, -1, only},    // AssignPad1Port2
        {27, -1, -1},      // ClearPort2Pad
    };
    for (const Case& c : cases) {
        const UiStatusSnapshot shown = runOne(machine, kindNumber(c.kind));
        EXPECT_EQ(input.portControllerIds[0], c.port1) << c.kind;
        EXPECT_EQ(input.portControllerIds[1], c.port2) << c.kind;
        // The names follow the connected pads, not the ports: pad 1 keeps its name even while
        // neither port uses it.
        EXPECT_NE(shown.pad1Name, "None");
        EXPECT_EQ(shown.pad2Name, "None");
    }
}

TEST(EarlyUIBridge, ReuSizeInKilobytesByModelCode) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    // Codes 1 to 8 give 64 << code, so 1 is 128 KB and 8 is 16384 KB. Code 0 and the out-of-range
    // 9 both report 0.
    const uint32_t expected[10] = {0, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 0};
    for (uint8_t code = 0; code <= 9; ++code) {
        // Sets the manager's fields directly, so a code such as 9 reaches buildSnapshot without
        // passing through enableReu.
        media.reuSizeCode = code;
        media.reuEnabled = true;
        EXPECT_EQ(computer.components.uiBridge->buildSnapshot().reuSizeKb, expected[code]) << int(code);
    }
}

TEST(EarlyUIBridge, SwitchesAndButtonsOnlyWhileACartridgeIsAttached) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    UIBridge& bridge = *machine.parts().uiBridge;
    attach(machine, writeExpert(dir));
    UiStatusSnapshot shown = bridge.buildSnapshot();
    ASSERT_EQ(shown.switches.size(), 1u);
    EXPECT_EQ(shown.switches[0].label, "Expert Switch");
    EXPECT_EQ(shown.switches[0].positionNames.size(), 3u);
    ASSERT_EQ(shown.buttons.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        // Ids follow the list order, which is why buttonId 1 presses Reset in the media cases
        // above.
        EXPECT_EQ(shown.buttons[size_t(i)].id, i);
        EXPECT_TRUE(shown.buttons[size_t(i)].enabled);
    }
    // The mapper stays in the port, but the media manager no longer counts it as attached.
    machine.parts().mediaManager->cartridgeAttached = false;
    shown = bridge.buildSnapshot();
    EXPECT_TRUE(shown.switches.empty());
    EXPECT_TRUE(shown.buttons.empty());
}

}  // namespace

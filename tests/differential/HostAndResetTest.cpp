#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cpu/CPU.h"
#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/ProgramRevision.h"
#include "machine/StateManager.h"
#include "machine/StateOrigin.h"
#include "machine/StateTestSupport.h"
#include "machine/ProgramTestSupport.h"
#include "program/MachineComponents.h"
#include "support/CrtWriter.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/InputEventSupport.h"
#include "video/Vic.h"

namespace {

#ifdef BRINVALE_EARLY
constexpr bool kEarly = true;
#else
constexpr bool kEarly = false;
#endif

void writeImage(const std::string& path, const std::vector<uint8_t>& bytes) { CrtWriter::writeBytes(path, bytes); }

// The arrows: early, Up is ↑ (6,6), Left CTRL (7,2), Right Q (7,6), Down nothing; current, the cursor
// keys (0,2)/(0,7) with Shift (1,7) for up and left. Page Up is RESTORE only in the current program.
TEST(HostKeys, ArrowsAndPageUp) {
    struct Case {
        SDL_Scancode key;
        std::vector<std::pair<int, int>> early;
        std::vector<std::pair<int, int>> current;
    };
    const Case cases[] = {
        {SDL_SCANCODE_UP, {{6, 6}}, {{0, 7}, {1, 7}}},
        {SDL_SCANCODE_LEFT, {{7, 2}}, {{0, 2}, {1, 7}}},
        {SDL_SCANCODE_RIGHT, {{7, 6}}, {{0, 2}}},
        {SDL_SCANCODE_DOWN, {}, {{0, 7}}},
        {SDL_SCANCODE_PAGEUP, {}, {}},
    };
    for (const Case& c : cases) {
        BootedMachine machine("PAL");
        Keyboard& keyboard = *machine.parts().keyboard;
        const CPU& cpu = *machine.parts().cpu;
        keyboard.keyDown(c.key);
        std::array<uint8_t, 8> expected;
        expected.fill(0xFF);
        for (const auto& [row, column] : kEarly ? c.early : c.current) expected[row] &= uint8_t(~(1u << column));
        EXPECT_EQ(keyboard.matrix, expected) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(cpu.nmiLine, !kEarly && c.key == SDL_SCANCODE_PAGEUP) << SDL_GetScancodeName(c.key);
        keyboard.keyUp(c.key);
        expected.fill(0xFF);
        EXPECT_EQ(keyboard.matrix, expected) << SDL_GetScancodeName(c.key);
        EXPECT_FALSE(cpu.nmiLine);
    }
}

// CTRL held by the host's right Ctrl (and, early, by Left) stays down until both are up.
TEST(HostKeys, CtrlStaysDownUntilEveryHolderIsUp) {
    BootedMachine machine("PAL");
    Keyboard& keyboard = *machine.parts().keyboard;
    keyboard.keyDown(SDL_SCANCODE_RCTRL);
    keyboard.keyDown(SDL_SCANCODE_LEFT);
    keyboard.keyUp(SDL_SCANCODE_LEFT);
    EXPECT_TRUE(keyboard.isPressed(7, 2));
    keyboard.keyDown(SDL_SCANCODE_LEFT);
    keyboard.keyUp(SDL_SCANCODE_RCTRL);
    EXPECT_EQ(keyboard.isPressed(7, 2), kEarly);
    keyboard.keyUp(SDL_SCANCODE_LEFT);
    EXPECT_FALSE(keyboard.isPressed(7, 2));
}

// Ctrl+S and Ctrl+L, shown beside the System menu's state entries, open those entries' dialogs in
// both programs, which then hold the machine; neither reaches the C64's keyboard.
TEST(HostKeys, StateShortcutsOpenTheStateDialogs) {
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    for (const SDL_Scancode key : {SDL_SCANCODE_S, SDL_SCANCODE_L}) {
        parts.inputRouter->handleEvent(keyDownEvent(SDL_SCANCODE_LCTRL, KMOD_LCTRL));
        EXPECT_TRUE(parts.inputRouter->handleEvent(keyDownEvent(key, KMOD_LCTRL)));
        const FileDialog& files = parts.emulatorUI->files;
        ASSERT_TRUE(files.fileDialogIsOpen());
        EXPECT_EQ(files.dialogPurpose,
                  uint32_t(key == SDL_SCANCODE_S ? UiActionKind::SaveState : UiActionKind::LoadState));
        EXPECT_FALSE(parts.keyboard->isPressed(1, 5));  // S
        EXPECT_FALSE(parts.keyboard->isPressed(5, 2));  // L
        machine.pass();
        EXPECT_TRUE(machine.session->machineHeld());
        parts.emulatorUI->files.cancelDialog();
        parts.inputRouter->handleEvent(keyUpEvent(key, KMOD_LCTRL));
        parts.inputRouter->handleEvent(keyUpEvent(SDL_SCANCODE_LCTRL));
        machine.pass();
        EXPECT_FALSE(machine.session->machineHeld());
    }
}

// At READY, host Right types Q in the early program and only moves the cursor in the current one.
TEST(HostKeys, RightAtReady) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    const int row = machine.readyRow() + 1;
    Keyboard& keyboard = *machine.parts().keyboard;
    keyboard.keyDown(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 3; ++i) machine.session->runFrame();
    keyboard.keyUp(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 3; ++i) machine.session->runFrame();
    EXPECT_EQ(machine.screenCode(0, row) == 0x11, kEarly);  // Q
}

// Keys the user holds through a reset are let go in both programs: the restarted KERNAL sees no
// key, so C= and Shift still held from the cold reset's Ctrl+Shift+R do not switch it to the lower
// case set, and an A held through a warm reset types nothing. The later key-ups change nothing.
TEST(Resets, HeldHostKeysAreReleasedByEitherReset) {
    for (const bool cold : {false, true}) {
        BootedMachine machine("PAL");
        ASSERT_GT(machine.bootToReady(300), 0);
        InputRouter& router = *machine.parts().inputRouter;
        const Keyboard& keyboard = *machine.parts().keyboard;
        const uint16_t mod = KMOD_LCTRL | KMOD_LSHIFT;
        router.handleEvent(keyDownEvent(SDL_SCANCODE_LCTRL, KMOD_LCTRL));  // C=
        router.handleEvent(keyDownEvent(SDL_SCANCODE_LSHIFT, mod));
        if (!cold) router.handleEvent(keyDownEvent(SDL_SCANCODE_A, mod));
        ASSERT_TRUE(keyboard.isPressed(7, 5));
        ASSERT_TRUE(keyboard.isPressed(1, 7));
        router.handleEvent(keyDownEvent(cold ? SDL_SCANCODE_R : SDL_SCANCODE_W, cold ? mod : uint16_t(KMOD_LCTRL)));
        for (uint8_t row = 0; row < 8; ++row) EXPECT_EQ(keyboard.readRow(row), 0xFF) << (cold ? "cold" : "warm");
        ASSERT_GT(machine.bootToReady(300), 0);
        for (int i = 0; i < 20; ++i) machine.session->runFrame();
        EXPECT_EQ(machine.parts().vic->readRegister(0xD018) & 0x02, 0) << (cold ? "cold" : "warm");
        EXPECT_NE(machine.screenCode(0, machine.readyRow() + 1) & 0x7F, 0x01);
        for (const SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL})
            router.handleEvent(keyUpEvent(key));
        for (int i = 0; i < 4; ++i) machine.session->runFrame();
        for (uint8_t row = 0; row < 8; ++row) EXPECT_EQ(keyboard.readRow(row), 0xFF);
        EXPECT_EQ(machine.parts().vic->readRegister(0xD018) & 0x02, 0);
    }
}

// A Magic Desk cartridge switched to bank 3 keeps it over a cold reset early (the cartridge is not
// powered on again) and is back on bank 0 in the current program.
TEST(Resets, ColdResetAndTheCartridgeBank) {
    ScratchDir dir;
    CrtWriter crt = CrtWriter().hardwareType(19).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) crt.chip(bank, 0x8000, std::vector<uint8_t>(0x2000, uint8_t(0xB0 + bank)));
    crt.writeTo(dir.file("desk.crt"));
    BootedMachine machine("PAL", [&](Computer& computer) {
        computer.components.mediaManager->cartridgeAttached = true;
        computer.components.mediaManager->cartridgePath = dir.file("desk.crt");
    });
    Memory& memory = *machine.parts().memory;
    ASSERT_TRUE(machine.parts().mediaManager->cartridgeAttached);
    ASSERT_EQ(memory.read(0x8000), 0xB0);
    memory.write(0xDE00, 3);
    ASSERT_EQ(memory.read(0x8000), 0xB3);
    machine.computer->coldReset();
    EXPECT_EQ(memory.read(0x8000), kEarly ? 0xB3 : 0xB0);
}

// Loading a program: the early program always takes the cartridge out and resets, even when asked to
// keep it; a refused file changes nothing in either program.
TEST(ProgramMedia, LoadingTakesTheCartridgeOutEarly) {
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), program_images::demoPrg());
    writeImage(dir.file("short.prg"), {0x01});
    for (const bool valid : {true, false}) {
        BootedMachine machine("PAL");
        MachineComponents& parts = machine.parts();
        MediaManager& media = *parts.mediaManager;
        media.cartridgeAttached = true;
        media.cartridgePath = "game.crt";
        parts.memory->cartridgeAttached = parts.pla->cartridgeAttached = true;
        const std::vector<uint8_t> marker{0x5A, 0xA5, 0xC3, 0x3C};
        for (size_t i = 0; i < marker.size(); ++i) parts.memory->ram[0x4000 + i] = marker[i];
        media.programPath = dir.file(valid ? "demo.prg" : "short.prg");
        testing::internal::CaptureStderr();
        const bool read = media.loadProgram(true);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, valid);
        EXPECT_EQ(media.programPending, valid);
        const bool dropped = valid && kEarly;
        EXPECT_EQ(media.cartridgeAttached, !dropped);
        EXPECT_EQ(parts.pla->cartridgeAttached, !dropped);
        const bool reset = dropped;
        bool markerKept = true;
        for (size_t i = 0; i < marker.size(); ++i) markerKept &= parts.memory->ram[0x4000 + i] == marker[i];
        EXPECT_EQ(markerKept, !reset) << (valid ? "valid" : "refused");
    }
}

// A cartridge and a program named at start: early, only the cartridge; current, both.
TEST(ProgramMedia, CartridgeAndProgramAtStart) {
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), program_images::demoPrg());
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(0x2000, 1)).writeTo(dir.file("game.crt"));
    testing::internal::CaptureStderr();
    BootedMachine machine("PAL", [&](Computer& computer) {
        MediaManager& media = *computer.components.mediaManager;
        media.cartridgeAttached = true;
        media.cartridgePath = dir.file("game.crt");
        media.programPending = true;
        media.programPath = dir.file("demo.prg");
    });
    testing::internal::GetCapturedStderr();
    const MediaManager& media = *machine.parts().mediaManager;
    EXPECT_TRUE(media.cartridgeAttached);
    EXPECT_EQ(media.programPending, !kEarly);
}

}  // namespace

namespace {

// After a load the current program clears the processor's instruction records; the early one leaves
// them as the running machine had them.
TEST(StateLoad, ProcessorRecordsAfterALoad) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    StateManager& states = *machine.parts().stateManager;
    const std::vector<uint8_t> saved = states.saveToBuffer();
    ASSERT_FALSE(saved.empty());
    CPU& cpu = *machine.parts().cpu;
    cpu.records.lastJsr.valid = true;
    cpu.records.lastJsr.target = 0x1234;
    ASSERT_TRUE(states.loadFromBuffer(saved));
    EXPECT_EQ(cpu.records.lastJsr.valid, kEarly);
    EXPECT_EQ(cpu.records.lastJsr.target == 0x1234, kEarly);
}

// A state the other program wrote is refused, and the message says which program wrote it, whether
// the file names its writer or (written before files did) only has the other program's chunks; the
// machine is left exactly as it was. This program's own files load, with or without the name.
TEST(StateLoad, TheOtherProgramsStateIsRefusedByName) {
    const std::string self = kEarly ? "emulator-early" : "emulator";
    const std::string other = kEarly ? "emulator" : "emulator-early";
    ScratchDir dir;
    const std::string written = dir.file("other.sav");
    const std::string writer = std::string(BRINVALE_BINARY_DIR) + "/tests/state_writer" + (kEarly ? "" : "_early");
    ASSERT_EQ(std::system(("'" + writer + "' '" + written + "'").c_str()), 0) << writer;
    std::ifstream in(written, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const StateFile file = StateFile::parse(bytes);
    ASSERT_EQ(file.indexOf("PROG"), 1);
    StateFile unnamed = file;
    unnamed.chunks.erase(unnamed.chunks.begin() + 1);

    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    StateManager& states = stateManagerOf(*machine.computer);
    const std::vector<uint8_t> before = states.saveToBuffer();
    const std::string message = "was written by " + other + ", not " + self;
    for (const auto& [what, candidate] : {std::pair{"named", bytes}, std::pair{"unnamed", unnamed.build()}}) {
        EXPECT_FALSE(states.loadFromBuffer(candidate, "other.sav")) << what;
        EXPECT_NE(states.lastError().find(message), std::string::npos) << what << ": " << states.lastError();
        EXPECT_EQ(states.saveToBuffer(), before) << what;
    }

    // A name this program does not know is shown as printable text; a cut name is a damaged chunk.
    StateFile foreign = StateFile::parse(before);
    ASSERT_EQ(foreign.indexOf("PROG"), 1);
    std::vector<uint8_t>& name = foreign.chunks[1].payload;
    name = {1, 0, 0, 0, 5, 0, 0, 0, 'x', 'y', '\n', 'z', 0x80};
    EXPECT_FALSE(states.loadFromBuffer(foreign.build(), "foreign.sav"));
    EXPECT_NE(states.lastError().find("written by xy?z?, not " + self), std::string::npos) << states.lastError();
    name.resize(10);
    EXPECT_FALSE(states.loadFromBuffer(foreign.build(), "foreign.sav"));
    EXPECT_NE(states.lastError().find("the PROG chunk at offset"), std::string::npos) << states.lastError();
    EXPECT_EQ(states.saveToBuffer(), before);

    // This program's own state, as it writes it and as it wrote it before naming itself.
    StateFile own = StateFile::parse(before);
    EXPECT_TRUE(states.loadFromBuffer(own.build())) << states.lastError();
    own.chunks.erase(own.chunks.begin() + 1);
    EXPECT_TRUE(states.loadFromBuffer(own.build())) << states.lastError();
    EXPECT_EQ(states.saveToBuffer(), before);
}

// Each program's "CIA1" chunk has the size the writer check knows it by.
TEST(StateOrigin, KnowsThisProgramsCia1Layout) {
    Computer computer{Computer::Headless{}};
    const StateFile file = StateFile::parse(computer.components.stateManager->saveToBuffer());
    const int cia1 = file.indexOf("CIA1");
    ASSERT_GE(cia1, 0);
    const auto layout = std::find_if(std::begin(StateOrigin::kLayouts), std::end(StateOrigin::kLayouts),
                                     [](const StateOrigin::Layout& l) { return std::string(l.program) == ProgramRevision::kProgram; });
    ASSERT_NE(layout, std::end(StateOrigin::kLayouts));
    EXPECT_EQ(file.chunks[size_t(cia1)].payload.size(), layout->cia1Payload);
}

}  // namespace

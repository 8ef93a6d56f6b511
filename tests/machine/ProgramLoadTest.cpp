/*
 * Follows a program file from the request to the running program, on a PAL machine driven one pass
 * at a time. A request, made before power-on or posted as a UI action, is checked and leaves a
 * pending image; a count-down runs, and the 141st pass writes the bytes to RAM and, for a program
 * at $0801, sets BASIC's pointers and queues RUN. The tests look at both sides of that pass, at
 * refused files, at a save state taken during the count-down, at tape images and at who resets the
 * machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/ProgramPlacement.h"
#include "machine/StateManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/TestData.h"

namespace {

using program_images::asP00;
using program_images::asT64;
using program_images::demoPrg;

void writeImage(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Reads the RAM array itself, so ROM or I/O mapped over an address does not show. The cast wraps
// the address to 16 bits: two bytes from $FFFF are $FFFF and $0000.
std::vector<uint8_t> ramAt(Memory& memory, uint16_t address, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(memory.ram[uint16_t(address + i)]);
    return bytes;
}

std::vector<uint8_t> programBytes(const std::vector<uint8_t>& prg) { return {prg.begin() + 2, prg.end()}; }

// The machine's save state with its "MED0" chunk taken out: what a request may change is only the
// media record.
std::vector<uint8_t> stateOutsideMedia(Computer& computer) {
    StateFile file = StateFile::parse(stateManagerOf(computer).saveToBuffer());
    const int media = file.indexOf("MED0");
    // Without the media chunk two buffers are equal only if the rest of the machine is, while the
    // media record may differ freely.
    if (media >= 0) file.chunks.erase(file.chunks.begin() + media);
    return file.build();
}

UiAction loadProgramAction(const std::string& path, UiActionKind kind = UiActionKind::LoadProgram) {
    UiAction action = UiAction::of(kind);
    action.path = path;
    return action;
}

// "RUN" on the line under "READY.", and the border colour the demo program sets.
bool demoHasRun(BootedMachine& machine) {
    const int row = machine.readyRow();
    // The codes $12, $15 and $0E are R, U and N on screen. Row 24 is the last of 25, so READY.
    // there leaves no line below to look at, and a negative row is turned away too. The mask keeps
    // the four colour bits of $D020.
    return row >= 0 && row < 24 && machine.screenCode(0, row + 1) == 0x12 && machine.screenCode(1, row + 1) == 0x15 &&
           machine.screenCode(2, row + 1) == 0x0E && (machine.parts().memory->dmaRead(0xD020) & 0x0F) == 2;
}

bool runsWithin(BootedMachine& machine, int passes) {
    for (int i = 0; i < passes; ++i) {
        machine.pass();
        if (demoHasRun(machine)) return true;
    }
    return false;
}

// BASIC's pointers after the demo program, and RUN with Return in the keyboard buffer.
void expectDemoStarted(Memory& memory) {
    EXPECT_EQ(ramAt(memory, 0x0801, demoPrg().size() - 2), programBytes(demoPrg()));
    EXPECT_EQ(ramAt(memory, 0x2B, 2), (std::vector<uint8_t>{0x01, 0x08}));
    // Three pointers, $2D, $2F and $31, low byte first. The demo's first link names $080E, and two
    // link bytes further on is $0810, the end of the program.
    EXPECT_EQ(ramAt(memory, 0x2D, 6), (std::vector<uint8_t>{0x10, 0x08, 0x10, 0x08, 0x10, 0x08}));
    // $C6 counts the waiting keys: R, U, N and Return make four.
    EXPECT_EQ(memory.ram[0xC6], 4);
    EXPECT_EQ(ramAt(memory, 0x0277, 4), (std::vector<uint8_t>{0x52, 0x55, 0x4E, 0x0D}));
}

// The command line's program road: recorded before power-on, written on the 141st pass, then run.
TEST(ProgramStart, ProgramNamedAtStartIsWrittenOnPass141AndRuns) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {{"demo.prg", demoPrg()}, {"demo.p00", asP00(demoPrg())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeImage(dir.file(c.name), c.image);
        BootedMachine machine("PAL", [&](Computer& computer) {
            computer.components.mediaManager->programPending = true;
            computer.components.mediaManager->programPath = dir.file(c.name);
        });
        Memory& memory = *machine.parts().memory;
        for (int pass = 1; pass <= 140; ++pass) machine.pass();
        // The first four program bytes, a link to $080E and line number 10, must not be in RAM one
        // pass early.
        EXPECT_NE(ramAt(memory, 0x0801, 4), std::vector<uint8_t>({0x0E, 0x08, 0x0A, 0x00})) << "pass 140 wrote";
        EXPECT_TRUE(machine.parts().mediaManager->programPending);
        machine.pass();
        expectDemoStarted(memory);
        EXPECT_TRUE(runsWithin(machine, 100));
    }
}

TEST(ProgramStart, LoadProgramActionAtReadyResetsAndRunsTheProgram) {
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), demoPrg());
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MachineComponents& c = machine.parts();
    // Posting only queues the action; the next pass carries it out, which is why nothing is
    // checked in between.
    c.emulatorUI->postAction(loadProgramAction(dir.file("demo.prg")));
    machine.pass();
    EXPECT_TRUE(c.mediaManager->programPending);
    EXPECT_TRUE(c.mediaManager->lastMessage.empty()) << c.mediaManager->lastMessage;
    // The request's own pass is the first of the count-down.
    for (int pass = 2; pass <= 140; ++pass) machine.pass();
    // One pass for the request and 139 from the loop make 140, so the next one is the pass that
    // writes.
    EXPECT_FALSE(c.mediaManager->programInjected);
    machine.pass();
    EXPECT_TRUE(c.mediaManager->programInjected);
    expectDemoStarted(*c.memory);
    EXPECT_TRUE(runsWithin(machine, 100));
}

// A refused request tells why and leaves the machine as it was: no reset, and nothing written later.
TEST(ProgramStart, RefusedFilesLeaveTheMachineUntouched) {
    ScratchDir dir;
    const std::string tooSmall = MediaManager::kTooSmall, tooLarge = ProgramPlacement::kTooLarge;
    std::vector<uint8_t> highPrg{0x00, 0xFF};
    // 257 bytes from $FF00 would end at $10000, one past the top of memory. The accepted case
    // further down has 256 and ends at $FFFF.
    highPrg.resize(2 + 257, 0xEA);
    // A P00 cut inside its header is a P00 still, never a PRG loaded at "C6" ($3643).
    std::vector<uint8_t> cutP00 = asP00(demoPrg());
    cutP00.resize(18);
    // A tape image named as a program would be placed as a PRG at "C6" ($3643) too.
    std::vector<uint8_t> t64(96, 0x20);
    const std::string signature = "C64S tape image file";
    std::copy(signature.begin(), signature.end(), t64.begin());
    const std::string notProgram = MediaManager::kTapeNotProgram;
    // The small files mark the lower limit: an address with no data, a P00 header alone (26 bytes)
    // and a header with a single byte after it (27) are all refused.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;  // none: the path is made by the case itself
        std::string message;  // followed by the path in parentheses; none: the path is in the message
    } cases[] = {
        {"missing.prg", {}, "Error: Program file not found!"},
        {"directory.prg", {}, ""},
        {"two.prg", {0x01, 0x08}, tooSmall},
        {"header26.p00", asP00({}), tooSmall},
        {"header27.p00", asP00({0x01}), tooSmall},
        {"cut18.p00", cutP00, tooSmall},
        {"ff00-257.prg", highPrg, tooLarge},
        {"huge.prg", std::vector<uint8_t>(70000, 0x01), tooLarge},
        {"tape.t64", t64, notProgram},
        {"tape.TAP", {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0, 4, 0, 0, 0, 0x30, 0x30, 0x30, 0x30},
         notProgram},
    };
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MachineComponents& c = machine.parts();
    // With the machine paused its state stands still, so a difference between two snapshots can
    // come from the request alone. The pass after it lets the pause take hold.
    c.uiBridge->setUserPause(true);
    machine.pass();
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        const std::string path = dir.file(refused.name);
        // missing.prg falls through both branches, since its byte list is empty, and so is never
        // created.
        if (std::string(refused.name) == "directory.prg")
            std::filesystem::create_directory(path);
        else if (!refused.bytes.empty())
            writeImage(path, refused.bytes);
        const std::vector<uint8_t> before = stateOutsideMedia(*machine.computer);
        c.emulatorUI->postAction(loadProgramAction(path));
        testing::internal::CaptureStderr();
        machine.pass();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.mediaManager->lastMessage, refused.message.empty() ? "Error: Program file " + path + " is a directory"
                                                                        : refused.message + " (" + path + ")");
        EXPECT_NE(err.find(c.mediaManager->lastMessage), std::string::npos) << err;
        EXPECT_FALSE(c.mediaManager->programPending);
        EXPECT_TRUE(stateOutsideMedia(*machine.computer) == before) << "the refused request changed the machine";
        // 200 passes go well past the 141 of the count-down, so a load left pending by mistake
        // would show up as written RAM.
        for (int pass = 0; pass < 200; ++pass) machine.pass();
        EXPECT_TRUE(stateOutsideMedia(*machine.computer) == before) << "a pass after the refusal wrote";
    }
}

// Accepted images, written with the machine held by the user pause: pass 141 writes, and only where
// the image says.
TEST(ProgramStart, AcceptedImagesAreWrittenOnPass141EvenWhilePaused) {
    std::vector<uint8_t> top{0x00, 0xFF};
    for (int i = 0; i < 256; ++i) top.push_back(uint8_t(i));
    // Named .p00 and 27 bytes long, but without a P00 header: it has to be taken as a PRG with its
    // address in the first two bytes, $3000.
    std::vector<uint8_t> plain27{0x00, 0x30};
    for (int i = 0; i < 25; ++i) plain27.push_back(uint8_t(0xA0 + i));
    const std::vector<uint8_t> highC000{0x00, 0xC0, 0xA9, 0x02, 0x8D, 0x20, 0xD0, 0x60};
    // Three lines whose links run $0801 -> $0808 -> $080F -> $0816 (zero link): the end is $0818.
    const std::vector<uint8_t> threeLines{0x01, 0x08, 0x08, 0x08, 0x0A, 0x00, 0x99, 0x31, 0x00, 0x0F, 0x08,
                                          0x14, 0x00, 0x99, 0x32, 0x00, 0x16, 0x08, 0x1E, 0x00, 0x99, 0x33,
                                          0x00, 0x00, 0x00};
    // A link back to the program's own start must not keep the pass from returning.
    const std::vector<uint8_t> loop{0x01, 0x08, 0x01, 0x08, 0x0A, 0x00, 0x80, 0x00};
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        uint16_t address;
        // 2 for a bare PRG; 28 for a P00, whose 26-byte header comes before the address.
        size_t offset;      // of the first program byte in the image
        // The end lies just behind the last link reached. In loop.prg the link at $0801 names
        // $0801 again, so $0803 is expected; in the demo the last link is at $080E, which gives
        // $0810.
        int basicEnd;       // the end BASIC's pointers name, or -1 when they stay untouched
    } cases[] = {
        {"top.prg", top, 0xFF00, 2, -1},
        {"plain27.p00", plain27, 0x3000, 2, -1},
        {"c000.prg", highC000, 0xC000, 2, -1},
        {"three.prg", threeLines, 0x0801, 2, 0x0818},
        {"loop.prg", loop, 0x0801, 2, 0x0803},
        {"demo.p00", asP00(demoPrg()), 0x0801, 28, 0x0810},
    };
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MachineComponents& c = machine.parts();
    Memory& memory = *c.memory;
    c.uiBridge->setUserPause(true);
    // One machine serves all cases, because an accepted load resets it before its own count-down
    // goes on.
    for (const auto& accepted : cases) {
        SCOPED_TRACE(accepted.name);
        ScratchDir dir;
        writeImage(dir.file(accepted.name), accepted.image);
        c.emulatorUI->postAction(loadProgramAction(dir.file(accepted.name)));
        machine.pass();
        ASSERT_TRUE(c.mediaManager->programPending) << c.mediaManager->lastMessage;
        // Taken after the request's pass, because that pass resets the machine; a snapshot from
        // before it would differ.
        const std::vector<uint8_t> reset = stateOutsideMedia(*machine.computer);
        for (int pass = 2; pass <= 140; ++pass) machine.pass();
        EXPECT_TRUE(stateOutsideMedia(*machine.computer) == reset) << "written before pass 141";
        // Eight bytes cover the four pointers at $2B, $2D, $2F and $31. They are read right before
        // the writing pass so that images outside $0801 can be compared with them.
        const std::vector<uint8_t> pointers = ramAt(memory, 0x2B, 8);
        const uint8_t keys = memory.ram[0xC6];
        const uint64_t cycles = c.cpu->totalCycles;
        machine.pass();
        // The cycle count stands still across the writing pass, so the bytes must have come from
        // the loader and not from the processor.
        EXPECT_EQ(c.cpu->totalCycles, cycles) << "the paused machine ran";
        const size_t count = accepted.image.size() - accepted.offset;
        EXPECT_EQ(ramAt(memory, accepted.address, count),
                  std::vector<uint8_t>(accepted.image.begin() + long(accepted.offset), accepted.image.end()));
        if (accepted.basicEnd < 0) {
            EXPECT_EQ(ramAt(memory, 0x2B, 8), pointers);
            EXPECT_EQ(memory.ram[0xC6], keys);
        } else {
            const uint8_t lo = uint8_t(accepted.basicEnd), hi = uint8_t(accepted.basicEnd >> 8);
            EXPECT_EQ(ramAt(memory, 0x2B, 8), (std::vector<uint8_t>{0x01, 0x08, lo, hi, lo, hi, lo, hi}));
            EXPECT_EQ(memory.ram[0xC6], 4);
            EXPECT_EQ(ramAt(memory, 0x0277, 4), (std::vector<uint8_t>{0x52, 0x55, 0x4E, 0x0D}));
        }
    }
}

// The count-down travels in the save state: loaded into a fresh machine it goes on where it stopped.
TEST(ProgramStart, StateSavedDuringTheCountDownResumesIt) {
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), demoPrg());
    BootedMachine source("PAL", [&](Computer& computer) {
        computer.components.mediaManager->programPending = true;
        computer.components.mediaManager->programPath = dir.file("demo.prg");
    });
    // 70 passes here and 70 in the target make 140, so the write falls on the target's 71st pass,
    // 141 in total.
    for (int pass = 1; pass <= 70; ++pass) source.pass();
    const std::vector<uint8_t> saved = stateManagerOf(*source.computer).saveToBuffer();

    BootedMachine target("PAL");
    ASSERT_TRUE(stateManagerOf(*target.computer).loadFromBuffer(saved));
    MediaManager& media = *target.parts().mediaManager;
    // The image itself is in the saved state, so the target can write it without having been given
    // the file.
    EXPECT_EQ(media.programImage, demoPrg());
    for (int pass = 1; pass <= 70; ++pass) target.pass();
    EXPECT_FALSE(media.programInjected);
    target.pass();
    EXPECT_TRUE(media.programInjected);
    expectDemoStarted(*target.parts().memory);
}

// An image from a save state is checked again where it is written: refused, nothing written, the
// machine runs on.
TEST(ProgramStart, ImageThatDoesNotFitIsRefusedAtTheWrite) {
    BootedMachine machine("PAL");
    MediaManager& media = *machine.parts().mediaManager;
    media.programPath = "saved.prg";
    // Load address $FFFF with two bytes of data: the first would fit, the second would land at
    // $10000. Setting the fields by hand skips the check made when a file is requested, and a
    // count-down of 0 makes the write due on the next pass.
    media.programImage = {0xFF, 0xFF, 0x01, 0x02};
    media.programPending = true;
    media.autoloadCountdown = 0;
    const uint8_t before = machine.parts().memory->ram[0xFFFF];
    testing::internal::CaptureStderr();
    machine.pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string(ProgramPlacement::kTooLarge) + " (saved.prg)"), std::string::npos) << err;
    EXPECT_FALSE(media.programPending);
    // Not even the byte that fits may be written; the image is refused as a whole.
    EXPECT_EQ(machine.parts().memory->ram[0xFFFF], before);
    machine.pass();
    EXPECT_GT(machine.session->lastFrameCycles, 0u);
}

TEST(ProgramStart, T64NamedAtStartRunsAfterTheCountDownAndFromTheMenuAtOnce) {
    ScratchDir dir;
    writeImage(dir.file("demo.t64"), asT64(demoPrg()));
    BootedMachine atStart("PAL", [&](Computer& computer) {
        computer.components.mediaManager->tapeAttached = true;
        computer.components.mediaManager->tapePath = dir.file("demo.t64");
    });
    EXPECT_TRUE(atStart.parts().mediaManager->tapeAttached);
    EXPECT_TRUE(runsWithin(atStart, 141 + 100));

    BootedMachine running("PAL");
    ASSERT_GT(running.bootToReady(), 0);
    UiAction action = UiAction::of(UiActionKind::LoadT64);
    action.path = dir.file("demo.t64");
    running.parts().emulatorUI->postAction(action);
    running.pass();
    // From the menu the tape program is in RAM after the single pass that handles the action; no
    // count-down applies.
    expectDemoStarted(*running.parts().memory);
    EXPECT_TRUE(runsWithin(running, 100));
}

TEST(ProgramStart, ProgramNamedWithATapeIsNotLoaded) {
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), demoPrg());
    std::string err;
    BootedMachine machine("PAL", [&](Computer& computer) {
        MediaManager& media = *computer.components.mediaManager;
        media.tapeAttached = true;
        media.tapePath = TestData::path("media/testtape-c64-pal-normal.tap");
        media.programPending = true;
        media.programPath = dir.file("demo.prg");
        // Capturing starts inside the callback because the refusal is printed while the machine is
        // still being constructed, before the next statement could begin a capture.
        testing::internal::CaptureStderr();
    });
    err = testing::internal::GetCapturedStderr();
    MediaManager& media = *machine.parts().mediaManager;
    EXPECT_TRUE(media.tapeAttached);
    EXPECT_FALSE(media.programPending);
    EXPECT_NE(err.find("Error: A program named together with a tape is not loaded (" + dir.file("demo.prg") + ")"),
              std::string::npos)
        << err;
}

// Who resets: a load with no cartridge always does; a plugged-in cartridge is dropped (and the
// machine reset) unless the load keeps it, in which case nothing is reset.
TEST(ProgramStart, CartridgeIsDroppedWithAResetUnlessTheLoadKeepsIt) {
    const struct {
        const char* name;
        bool cartridge;
        UiActionKind kind;
        bool reset;
        bool cartridgeAfter;
    } cases[] = {
        {"no cartridge", false, UiActionKind::LoadProgram, true, false},
        {"no cartridge, keep", false, UiActionKind::LoadProgramWithCartridge, true, false},
        {"cartridge", true, UiActionKind::LoadProgram, true, false},
        {"cartridge, keep", true, UiActionKind::LoadProgramWithCartridge, false, true},
    };
    ScratchDir dir;
    writeImage(dir.file("demo.prg"), demoPrg());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootedMachine machine("PAL");
        MachineComponents& parts = machine.parts();
        MediaManager& media = *parts.mediaManager;
        parts.uiBridge->setUserPause(true);
        // The cartridge exists only as flags: media, memory and PLA each keep their own, and a
        // drop has to clear all three along with the path.
        media.cartridgeAttached = c.cartridge;
        media.cartridgePath = c.cartridge ? "game.crt" : "";
        parts.memory->cartridgeAttached = parts.pla->cartridgeAttached = c.cartridge;
        // Power-on fills RAM with a pattern of $00 and $FF: a marker survives only without a reset.
        const std::vector<uint8_t> marker{0x5A, 0xA5, 0xC3, 0x3C};
        for (size_t i = 0; i < marker.size(); ++i) parts.memory->ram[0x4000 + i] = marker[i];
        parts.emulatorUI->postAction(loadProgramAction(dir.file("demo.prg"), c.kind));
        testing::internal::CaptureStderr();
        machine.pass();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(media.programPending);
        // Follows the kind of request and not whether a cartridge is there, so the second case has
        // 1 and is still reset.
        EXPECT_EQ(media.keepCartridge, c.kind == UiActionKind::LoadProgramWithCartridge ? 1 : 0);
        // A changed marker means power-on filled the RAM again; the comparison must come out equal
        // to the reset column.
        EXPECT_EQ(ramAt(*parts.memory, 0x4000, 4) != marker, c.reset);
        EXPECT_EQ(media.cartridgeAttached, c.cartridgeAfter);
        EXPECT_EQ(parts.memory->cartridgeAttached, c.cartridgeAfter);
        EXPECT_EQ(parts.pla->cartridgeAttached, c.cartridgeAfter);
        EXPECT_EQ(media.cartridgePath.empty(), !c.cartridgeAfter);
    }
}

}  // namespace

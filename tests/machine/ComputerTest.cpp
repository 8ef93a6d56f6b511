/*
 * Checks how a headless Computer wires its parts, runs frames, reports failures, and saves and
 * restores its media and serial bus records. Some tests call the parts of a bare Computer directly
 * or start it with boot; others step the session of a BootedMachine frame by frame. User actions
 * are queued with postAction and take effect when the bridge or the frame pacing handles them.
 * Test buses and drives are plugged in by raw pointer, so those living on the stack are unplugged
 * before they go away. State records are written to a buffer, cut or altered on purpose, and read
 * back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "cpu/CPUBus.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/machine/QuietDrive.h"
#include "tests/support/TestData.h"

namespace {

// A drive that only counts what the machine asks of it; it can be told to fail on its clock.
class CountingDrive : public QuietDrive {
public:
    void flushDisk() override { ++flushes; }
    void tick(uint32_t cycles) override {
        if (failOnTick) throw std::runtime_error("drive failed");
        ticks += cycles;
    }

    int flushes = 0;
    uint64_t ticks = 0;
    bool failOnTick = false;
};

class ThrowingBus : public CPUBus {
public:
    uint8_t read(uint16_t) override { throw std::runtime_error("bus fault"); }
    void write(uint16_t, uint8_t) override { throw std::runtime_error("bus fault"); }
};

TEST(ComputerAssembly, FreshMachineState) {
    Computer computer{Computer::Headless{}};
    EXPECT_EQ(computer.videoMode, VideoMode::NTSC);
    EXPECT_EQ(computer.sidModel, SidModel::MOS6581);
    EXPECT_EQ(computer.timing, &MachineTiming::ntsc());
    EXPECT_EQ(computer.running.load(), 1);
    EXPECT_EQ(computer.paused.load(), 0);
    EXPECT_EQ(computer.quitRequested.load(), 0);
    EXPECT_EQ(computer.iecResetPending, 0);
    EXPECT_EQ(computer.iecResetDone, 0);
    EXPECT_TRUE(computer.romConfig.kernalRom.empty() && computer.romConfig.drive1581Rom.empty());
    MachineComponents& c = computer.components;
    EXPECT_TRUE(c.cpu->microOpMode);
    EXPECT_TRUE(c.cpu->busStallChecks);
    EXPECT_EQ(c.cpu->bus, c.memory.get());
    EXPECT_EQ(c.vic->frameSink, c.io.get());
    EXPECT_EQ(c.memory->monitor, c.debugManager->monitor());
    EXPECT_EQ(c.debugManager->traceManager()->cpu, c.cpu.get());
    EXPECT_EQ(c.iecBus->cia2, c.cia2.get());
    EXPECT_EQ(c.inputManager->monitorController, c.debugManager->controller());
    for (auto& drive : c.drives) EXPECT_EQ(drive, nullptr);
    // runtimeState points at the computer's own fields; timing is a pointer to the pointer, so a
    // later switch of video standard shows through it.
    EXPECT_EQ(computer.runtimeState.running, &computer.running);
    EXPECT_EQ(*computer.runtimeState.timing, computer.timing);
}

TEST(ComputerAssembly, VideoStandardSwitchesKeepTheTwoTimingRecords) {
    Computer computer{Computer::Headless{}};
    const MachineTiming* ntsc = computer.timing;
    computer.setVideoMode("PAL");
    // The records are compared by address: a switch selects one of two shared records and does not
    // build a new one.
    EXPECT_EQ(computer.timing, &MachineTiming::pal());
    EXPECT_EQ(computer.components.vic->videoMode, VideoMode::PAL);
    EXPECT_EQ(computer.components.mediaManager->videoMode, VideoMode::PAL);
    EXPECT_TRUE(computer.components.uiBridge->buildSnapshot().pal);
    // None of these is the exact text PAL, so another case, a trailing space and an empty text all
    // have to give NTSC.
    for (const char* text : {"Pal", "PAL ", "", "ntsc"}) {
        computer.setVideoMode(text);
        EXPECT_EQ(computer.timing, ntsc) << text;
    }
    // NTSC has 65 cycles on 263 lines, PAL 63 cycles on 312 lines.
    EXPECT_EQ(MachineTiming::ntsc().cyclesPerFrame(), 17095);
    EXPECT_EQ(MachineTiming::pal().cyclesPerFrame(), 19656);
    computer.setSidModel("mos8580");
    EXPECT_EQ(computer.sidModel, SidModel::MOS6581);
    computer.setSidModel("MOS8580");
    EXPECT_EQ(computer.sidModel, SidModel::MOS8580);
}

TEST(ComputerAssembly, DriveRomSettersReachTheMediaManagerAndBusResetIsAskedOnce) {
    Computer computer{Computer::Headless{}};
    computer.set1541LoRom("lo");
    computer.set1541HiRom("hi");
    computer.set1581Rom("81");
    MediaManager& media = *computer.components.mediaManager;
    EXPECT_EQ(media.drive1541LoRom, "lo");
    EXPECT_EQ(media.drive1541HiRom, "hi");
    EXPECT_EQ(media.drive1581Rom, "81");
    // Writing the field directly bypasses the setter, and it is the setter that passes a ROM name
    // on to the media manager.
    computer.romConfig.drive1571Rom = "direct";
    EXPECT_EQ(media.drive1571Rom, "");

    media.requestBusReset();
    EXPECT_EQ(computer.iecResetPending, 1);
    computer.iecResetPending = 0;
    // Plays the part of a run loop that has done its reset; from then on a request must not raise
    // the pending flag again.
    computer.iecResetDone = 1;
    media.requestBusReset();
    EXPECT_EQ(computer.iecResetPending, 0);
}

TEST(ComputerAssembly, PauseHotKeyTogglesThroughTheBridge) {
    Computer computer{Computer::Headless{}};
    InputRouter& router = *computer.components.inputRouter;
    // No frame runs and no queue is processed between the calls, so the router has to change the
    // flag at once.
    router.togglePause();
    EXPECT_EQ(computer.paused.load(), 1);
    router.togglePause();
    EXPECT_EQ(computer.paused.load(), 0);
}

TEST(RunLoop, BreakpointStopsAtInstructionStartAndResumeStepsOverIt) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MachineComponents& c = machine.parts();
    // The KERNAL's interrupt routine runs on every CIA1 timer interrupt.
    const uint16_t irqEntry = uint16_t(c.memory->dmaRead(0xFFFE) | (c.memory->dmaRead(0xFFFF) << 8));
    c.debugManager->monitor()->addBreakpoint(irqEntry);
    bool hit = false;
    // The KERNAL's timer fires about once per frame, so five frames are a generous limit; the loop
    // ends as soon as the hit pauses the machine.
    for (int frame = 0; frame < 5 && !hit; ++frame) {
        machine.session->runFrame();
        hit = machine.computer->paused.load() != 0;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(c.cpu->pc, irqEntry);
    // No instruction is half done: the processor stands before the first cycle of the one at the
    // breakpoint.
    EXPECT_FALSE(c.cpu->engine.microOpActive);
    EXPECT_TRUE(c.debugManager->controller()->isOpen());
    // The hit message went straight to the opened console.
    EXPECT_TRUE(c.debugManager->monitor()->takeMessages().empty());
    char expected[40];
    std::snprintf(expected, sizeof expected, ">>> Breakpoint hit at $%04X", irqEntry);
    const std::vector<ConsoleLine>& lines = c.debugManager->controller()->console()->scrollback;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, expected);

    // A held machine does not run, whatever the breakpoints.
    machine.session->runFrame();
    EXPECT_EQ(machine.session->lastFrameCycles, 0u);

    // "g": the monitor closes and the instruction at the breakpoint runs.
    c.debugManager->closeMonitor();
    // The breakpoint is still set and pc still stands on it, so resuming has to let this one
    // instruction through; otherwise the next frame would stop where it began.
    EXPECT_EQ(machine.computer->paused.load(), 0);
    // It runs on to the next interrupt at the earliest (a CIA1 timer period, thousands of cycles).
    machine.session->runFrame();
    EXPECT_GT(machine.session->lastFrameCycles, 1000u);
}

TEST(RunLoop, ProcessorExceptionIsReportedAndEndsTheFrame) {
    BootedMachine machine("PAL");
    ThrowingBus bus;
    machine.parts().cpu->bus = &bus;
    testing::internal::CaptureStderr();
    bool result = true;
    for (int i = 0; i < 3 && result; ++i) result = machine.session->runFrame();
    const std::string err = testing::internal::GetCapturedStderr();
    // The test bus is destroyed before the machine, so the processor must get its memory back
    // first.
    machine.parts().cpu->bus = machine.parts().memory.get();
    EXPECT_FALSE(result);
    EXPECT_NE(err.find("Exception caught: bus fault\n"), std::string::npos) << err;
}

TEST(RunLoop, FailedUserActionsAreReportedAndTheMachineRuns) {
    BootedMachine machine("PAL");
    MachineComponents& c = machine.parts();
    MediaManager& media = *c.mediaManager;
    media.programPath = "game.prg";
    media.programPending = true;
    // A count-down of zero makes the pending program due in the next paced frame, together with
    // the failing cold reset.
    media.autoloadCountdown = 0;
    machine.computer->romConfig.basicRom = "/nonexistent/basic.rom";
    c.emulatorUI->postAction(UiAction::of(UiActionKind::ColdReset));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(machine.session->paceFrame());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Problem encountered initializing memory!"), std::string::npos) << err;
    EXPECT_NE(err.find("game.prg"), std::string::npos) << err;
    // Clearing the flag on failure is what stops the load from being tried again in the next
    // frame.
    EXPECT_FALSE(media.programPending);
    // The failed load is not tried again.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(machine.session->paceFrame());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("game.prg"), std::string::npos) << err;
    EXPECT_TRUE(machine.session->runFrame());
    EXPECT_GE(machine.session->lastFrameCycles, 19656u);
}

TEST(RunLoop, QuitFromTheMenuEndsTheLoopAndFlushesTheDrives) {
    Computer computer{Computer::Headless{}};
    BootedMachine::useFreeRoms(computer);
    auto drive = std::make_unique<CountingDrive>();
    // Ownership moves to the computer below; the raw pointer stays valid as long as the drive
    // remains in its slot.
    CountingDrive* probe = drive.get();
    computer.components.drives[8] = std::move(drive);
    computer.components.emulatorUI->postAction(UiAction::of(UiActionKind::Quit));
    EXPECT_TRUE(computer.boot());
    EXPECT_EQ(computer.running.load(), 0);
    EXPECT_GE(probe->flushes, 2);  // the Quit action, then the loop's shutdown
    EXPECT_FALSE(computer.components.io->overlayDraw);
}

TEST(RunLoop, ExceptionFromAChipStillFlushesTheDrives) {
    Computer computer{Computer::Headless{}};
    BootedMachine::useFreeRoms(computer);
    auto drive = std::make_unique<CountingDrive>();
    CountingDrive* probe = drive.get();
    probe->failOnTick = true;
    // The bus clocks the drives attached to it, while the shutdown flushes those in the drives
    // table, so this one has to be in both.
    computer.components.iecBus->attach(8, probe);
    computer.components.drives[8] = std::move(drive);
    // An exception from a chip leaves boot as an exception, unlike one from the processor, which
    // is reported and turned into a false result.
    EXPECT_THROW(computer.boot(), std::runtime_error);
    // One flush from the shutdown alone, since no Quit action was posted.
    EXPECT_EQ(probe->flushes, 1);
    computer.components.iecBus->detach(8);
}

TEST(RunLoop, PendingBusResetRunsBeforeTheFrameAndOnlyOnce) {
    BootedMachine machine("NTSC");
    MachineComponents& c = machine.parts();
    CountingDrive drive;
    c.iecBus->attach(8, &drive);
    c.mediaManager->requestBusReset();
    EXPECT_EQ(machine.computer->iecResetPending, 1);
    // 17095 machine cycles at 1022727 Hz last as long as about 16715 cycles at 1 MHz; the check
    // below allows 40 either way.
    machine.session->runFrame();
    EXPECT_EQ(machine.computer->iecResetPending, 0);
    EXPECT_EQ(machine.computer->iecResetDone, 1);
    // A 1 MHz drive runs about one cycle per machine cycle of an NTSC frame.
    EXPECT_NEAR(double(drive.ticks), 17095.0 * 1000000.0 / 1022727.0, 40.0);
    // The drive is destroyed before the machine, so the bus must let go of it here.
    c.iecBus->detach(8);
}

TEST(MediaRecord, CartridgeAndProgramAreNotSupportedYetAndTapeIsInserted) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    // These fields alone tell bootAttachedMedia what to attach; the named file cannot be loaded,
    // so the attach fails and has to clear the flag again.
    media.cartridgeAttached = true;
    media.cartridgePath = "game.crt";
    testing::internal::CaptureStderr();
    media.bootAttachedMedia();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Cartridge 'game.crt' refused: Unable to load the ROM file!"), std::string::npos) << err;
    EXPECT_FALSE(media.cartridgeAttached);

    media.tapeAttached = true;
    media.tapePath = "/nonexistent/tape.tap";
    testing::internal::CaptureStderr();
    media.bootAttachedMedia();
    err = testing::internal::GetCapturedStderr();
    // The whole output is compared, so the refused cartridge must not be tried a second time.
    EXPECT_EQ(err, "Error: Failed to open TAPE file: /nonexistent/tape.tap\n");
    EXPECT_FALSE(media.tapeAttached);
    EXPECT_EQ(MediaManager::lowerExtension("GAME.T64"), ".t64");
    EXPECT_EQ(MediaManager::lowerExtension("noext"), "");
}

TEST(UiBridgeActions, PauseFollowsUserDialogAndConsole) {
    Computer computer{Computer::Headless{}};
    UIBridge& bridge = *computer.components.uiBridge;
    EmulatorUI& ui = *computer.components.emulatorUI;
    // Both toggles wait in the queue and are applied in one processCommands call, so they cancel
    // out.
    ui.postAction(UiAction::of(UiActionKind::TogglePause));
    ui.postAction(UiAction::of(UiActionKind::TogglePause));
    bridge.processCommands();
    EXPECT_FALSE(bridge.userPause);
    EXPECT_EQ(computer.paused.load(), 0);
    // An open file dialog holds the machine without any pause asked for by the user, so closing it
    // lets the machine run again.
    ui.files.fileBrowser.fileDialogOpen = true;
    bridge.processCommands();
    EXPECT_EQ(computer.paused.load(), 1);
    ui.files.fileBrowser.fileDialogOpen = false;
    ui.postAction(UiAction::of(UiActionKind::SaveState));
    bridge.processCommands();
    EXPECT_EQ(computer.paused.load(), 0);
    ui.postAction(UiAction::of(UiActionKind::OpenMonitor));
    bridge.processCommands();
    EXPECT_EQ(computer.paused.load(), 1);
    UiAction unknown;
    // The bridge has to pass over this kind without losing the SetPal queued behind it.
    unknown.kind = 41;
    ui.postAction(unknown);
    ui.postAction(UiAction::of(UiActionKind::SetPal));
    bridge.processCommands();
    EXPECT_EQ(computer.videoMode, VideoMode::PAL);
    const UiStatusSnapshot snapshot = bridge.buildSnapshot();
    // Still paused, because the monitor opened above has not been closed.
    EXPECT_TRUE(snapshot.paused);
    EXPECT_TRUE(snapshot.pal);
    EXPECT_FALSE(snapshot.sid8580);
    EXPECT_EQ(snapshot.pad1Name, "None");
    // Four slots stand for drives 8 to 11, so index 3 is drive 11.
    ASSERT_EQ(snapshot.drives.size(), 4u);
    EXPECT_EQ(snapshot.drives[3].driveNumber, 11);
}

}  // namespace

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

// Loads a state file into `reader` and finds its first chunk; false if the file header or the chunk is missing.
bool openFirstChunk(StateReader& reader, const std::vector<uint8_t>& bytes, ChunkHeader& header) {
    reader.loadBuffer(bytes);
    return reader.readHeader() && reader.nextChunk(header);
}

// A one-chunk state file with its payload cut to `length` bytes and the chunk length patched to match.
std::vector<uint8_t> cutFirstChunk(const std::vector<uint8_t>& bytes, size_t length) {
    const size_t payloadStart = 16;  // file header, then the chunk's tag and length
    // The caller must not ask for more payload than the chunk holds, or the end iterator would
    // pass the end of bytes.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + long(payloadStart + length));
    // The length fills bytes 12 to 15, low byte first: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) damaged[12 + size_t(i)] = uint8_t(length >> (8 * i));
    return damaged;
}

TEST(MediaRecord, Med0RoundTripsAndRefusesDamage) {
    Computer source{Computer::Headless{}};
    MediaManager& media = *source.components.mediaManager;
    media.tapeAttached = true;
    media.tapePath = "game.tap";
    media.programPending = true;
    media.programPath = "x.prg";
    media.autoloadCountdown = 77;
    media.programImage = {0x01, 0x08, 0x60};
    StateWriter writer;
    // openFirstChunk looks for a file header first, so one has to be written even for a single
    // record.
    writer.beginFile();
    media.saveState(writer);
    std::vector<uint8_t> bytes = writer.buffer();

    Computer target{Computer::Headless{}};
    MediaManager& loaded = *target.components.mediaManager;
    StateReader reader;
    ChunkHeader header;
    ASSERT_TRUE(openFirstChunk(reader, bytes, header));
    EXPECT_TRUE(loaded.loadState(header, reader));
    EXPECT_TRUE(loaded.tapeAttached);
    EXPECT_EQ(loaded.tapePath, "game.tap");
    EXPECT_EQ(loaded.programPath, "x.prg");
    EXPECT_EQ(loaded.autoloadCountdown, 77);
    EXPECT_EQ(loaded.programImage, media.programImage);
    EXPECT_FALSE(loaded.reuEnabled);

    // Every shortened payload (with its chunk length patched to match) is refused without a crash
    // and without applying the fields read before the cut.
    loaded.tapeAttached = false;
    // Marker values different from the saved ones, so that a field applied from a damaged record
    // would show.
    loaded.tapePath = "kept.tap";
    loaded.programPath = "kept.prg";
    loaded.autoloadCountdown = 5;
    const size_t payloadStart = 16;
    // Runs from an empty payload to one byte short of the full one; bytes holds a single chunk, so
    // its end is the end of the payload.
    for (size_t cut = 0; cut + payloadStart < bytes.size(); ++cut) {
        StateReader shortReader;
        ChunkHeader shortHeader;
        ASSERT_TRUE(openFirstChunk(shortReader, cutFirstChunk(bytes, cut), shortHeader));
        // To pass, loadState may set its fields only after the whole record has been read.
        EXPECT_FALSE(loaded.loadState(shortHeader, shortReader)) << cut;
        EXPECT_FALSE(loaded.tapeAttached) << cut;
        EXPECT_EQ(loaded.tapePath, "kept.tap") << cut;
        EXPECT_EQ(loaded.programPath, "kept.prg") << cut;
        EXPECT_EQ(loaded.autoloadCountdown, 5) << cut;
    }
}

}  // namespace

namespace {

TEST(SerialBusState, Iec0RoundTripsPullsAndLeavesCia2Alone) {
    Computer computer{Computer::Headless{}};
    IECBUS& bus = *computer.components.iecBus;
    CountingDrive drive;
    bus.attach(8, &drive);
    // The drive holds CLK low while the C64 pulls only ATN, so the saved record has pulls from
    // both sides.
    bus.setPeripheralClk(&drive, true);
    bus.setC64Lines(false, true, true);  // the C64 pulls ATN
    bus.commands.listeners.push_back(&drive);
    StateWriter writer;
    writer.beginFile();
    bus.saveState(writer);
    const std::vector<uint8_t> bytes = writer.buffer();

    // Clears the bus so that the pulls checked later can only have come from the record; the drive
    // stays attached for the load to find.
    bus.reset();
    bus.commands.listeners.clear();
    CIA2& cia2 = *computer.components.cia2;
    const bool ciaAtn = cia2.decoder.atnAsserted;
    // Cut right after the C64's line levels: nothing read before the cut may reach the bus.
    StateReader cutReader;
    ChunkHeader cutHeader;
    ASSERT_TRUE(openFirstChunk(cutReader, cutFirstChunk(bytes, 9), cutHeader));
    EXPECT_FALSE(bus.loadState(cutHeader, cutReader));
    EXPECT_FALSE(bus.lines.c64AtnLow);
    EXPECT_FALSE(bus.devices.pullsClk(&drive));
    StateReader reader;
    ChunkHeader header;
    ASSERT_TRUE(openFirstChunk(reader, bytes, header));
    ASSERT_TRUE(bus.loadState(header, reader));
    EXPECT_TRUE(bus.lines.c64AtnLow);
    EXPECT_FALSE(bus.atnLevel);
    // CLK is low through the drive's pull alone: a line of this bus is high only when nobody pulls
    // it.
    EXPECT_FALSE(bus.clkLevel);
    EXPECT_TRUE(bus.devices.pullsClk(&drive));
    ASSERT_EQ(bus.commands.listeners.size(), 1u);
    // The list holds pointers, so the load has to come back to the very drive object on the bus.
    EXPECT_EQ(bus.commands.listeners[0], &drive);
    EXPECT_EQ(cia2.decoder.atnAsserted, ciaAtn);

    // A chunk of a later version than this program writes is refused.
    std::vector<uint8_t> wrongVersion = bytes;
    // Byte 16 is the first of the payload, where the record keeps its version.
    wrongVersion[16] = 3;
    StateReader refused;
    ASSERT_TRUE(openFirstChunk(refused, wrongVersion, header));
    EXPECT_FALSE(bus.loadState(header, refused));
    bus.detach(8);
}

}  // namespace

namespace {

// Forwards to the machine's memory, then fails once the machine has run for a while.
class FailingLaterBus : public CPUBus {
public:
    explicit FailingLaterBus(CPUBus* memory) : target(memory) {}
    uint8_t read(uint16_t address) override {
        // Only reads are counted. At one access per cycle, 200000 of them take more than eleven
        // NTSC frames, so boot is well into its loop when it fails; later reads keep failing.
        if (++accesses > 200000) throw std::runtime_error("bus gave up");
        return target->read(address);
    }
    void write(uint16_t address, uint8_t value) override { target->write(address, value); }
    CPUBus* target;
    uint64_t accesses = 0;
};

TEST(RunLoop, ProcessorFailureMakesBootReportFailure) {
    Computer computer{Computer::Headless{}};
    BootedMachine::useFreeRoms(computer);
    auto drive = std::make_unique<CountingDrive>();
    CountingDrive* probe = drive.get();
    // In the drives table but not on the bus: the drive gets the shutdown flush without being
    // clocked.
    computer.components.drives[9] = std::move(drive);
    FailingLaterBus bus(computer.components.memory.get());
    computer.components.cpu->bus = &bus;
    testing::internal::CaptureStderr();
    const bool result = computer.boot();
    const std::string err = testing::internal::GetCapturedStderr();
    computer.components.cpu->bus = computer.components.memory.get();
    EXPECT_FALSE(result);
    EXPECT_NE(err.find("Exception caught: bus gave up\n"), std::string::npos) << err;
    EXPECT_EQ(probe->flushes, 1);
    EXPECT_EQ(computer.running.load(), 0);
}

TEST(RunLoop, WithoutASoundDeviceThePacingWaitsForTheFrameDeadline) {
    BootedMachine machine("PAL");
    IO& io = *machine.parts().io;
    io.closeAudio();
    ASSERT_FALSE(io.audioAvailable());
    EmulationSession& session = *machine.session;
    // 1000 / 50.125 ms is 19950124 ns once the fraction is cut off; the session has to round the
    // same way for the exact comparison below to hold.
    const auto period = std::chrono::nanoseconds(int64_t(1000.0 / 50.125 * 1000000.0));
    const auto deadline = EmulationSession::Clock::now() + std::chrono::milliseconds(5);
    session.frameDeadline = deadline;
    ASSERT_TRUE(session.paceFrame());
    // The wait rule: the next deadline is one period after the one just met, never "now plus a period".
    EXPECT_EQ(session.frameDeadline, deadline + period);
    EXPECT_GE(EmulationSession::Clock::now(), deadline);
}

}  // namespace

#include <filesystem>
#include <fstream>

namespace {

TEST(MediaRecord, TapeFromTheCommandLineIsInsertedAndT64StartsItsProgram) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MediaManager& media = *machine.parts().mediaManager;
    media.tapeAttached = true;
    media.tapePath = TestData::path("media/testtape-c64-pal-normal.tap");
    media.bootAttachedMedia();
    EXPECT_TRUE(media.tapeAttached);
    EXPECT_TRUE(machine.parts().cassette->loaded);

    // A T64 holding "10 PRINT" at $0801, named at start: copied once the power-on routine is done (the
    // program count-down), then BASIC's pointers set and RUN typed.
    const std::vector<uint8_t> image =
        program_images::asT64({0x01, 0x08, 0x07, 0x08, 0x0A, 0x00, 0x99, 0x00, 0x00, 0x00});
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "brinvale-machine-test.T64";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is attached.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    media.tapePath = path.string();
    media.bootAttachedMedia();
    // The file is gone before the program is copied to RAM, so the media manager has to hold the
    // program itself until then.
    std::filesystem::remove(path);
    Memory& memory = *machine.parts().memory;
    EXPECT_NE(memory.dmaRead(0x0805), 0x99);
    // One pass more than kAutoloadPasses; no frame runs, so the KERNAL does not consume the typed
    // keys checked below.
    for (int pass = 0; pass <= MediaManager::kAutoloadPasses; ++pass) media.tickAutoload();
    EXPECT_EQ(memory.dmaRead(0x0805), 0x99);
    // The eight bytes after the load address fill $0801 to $0808, so the three pointers hold
    // $0809, low byte first.
    for (uint16_t pointer : {uint16_t(0x2D), uint16_t(0x2F), uint16_t(0x31)}) {
        EXPECT_EQ(memory.dmaRead(pointer), 0x09) << pointer;
        EXPECT_EQ(memory.dmaRead(uint16_t(pointer + 1)), 0x08) << pointer;
    }
    // Four keys wait in the keyboard buffer at $0277: R, U, N and Return, the last at $027A.
    EXPECT_EQ(memory.dmaRead(0xC6), 4);
    EXPECT_EQ(memory.dmaRead(0x0277), 0x52);
    EXPECT_EQ(memory.dmaRead(0x027A), 0x0D);
}

}  // namespace

// Loading a record with the REU on selects its model without resetting the machine, which would
// throw away the state being loaded.
TEST(MediaRecord, Med0RestoresTheReuModelWithoutAReset) {
    Computer source{Computer::Headless{}};
    source.components.mediaManager->reuEnabled = true;
    source.components.mediaManager->reuSizeCode = 2;
    StateWriter writer;
    writer.beginFile();
    source.components.mediaManager->saveState(writer);

    Computer target{Computer::Headless{}};
    // A marker in RAM, which a reset during the load would overwrite.
    target.components.memory->pokeRam(0x1000, 0x5A);
    StateReader reader;
    ChunkHeader header;
    ASSERT_TRUE(openFirstChunk(reader, writer.buffer(), header));
    ASSERT_TRUE(target.components.mediaManager->loadState(header, reader));
    EXPECT_TRUE(target.components.mediaManager->reuEnabled);
    // The size code 2 from the record has to reach the REU itself, not just the manager's fields.
    EXPECT_EQ(target.components.reu->model, 2);
    EXPECT_TRUE(target.components.reu->isEnabled());
    EXPECT_EQ(target.components.memory->ram[0x1000], 0x5A) << "no reset on load";
}

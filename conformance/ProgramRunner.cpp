#include "conformance/ProgramRunner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "board/CIA2.h"
#include "board/Memory.h"
#include "board/ProgramPlacement.h"
#include "cpu/InterruptKind.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"

namespace {

constexpr uint16_t kScreen = 0x0400;
constexpr uint16_t kKeyboardBuffer = 0x0277;
constexpr uint16_t kKeyboardCount = 0x00C6;
constexpr size_t kKeyboardBufferSize = 10;
// BASIC's pointers that LOAD leaves at the program's end: start of variables, arrays and free
// memory, and the KERNAL's end-of-load address.
constexpr std::array<uint16_t, 4> kEndPointers = {0x002D, 0x002F, 0x0031, 0x00AE};
// The KERNAL's current device: LOAD leaves the one it read the program from there, and programs that
// go on talking to their drive take its number from it.
constexpr uint16_t kCurrentDevice = 0x00BA;
constexpr uint8_t kDriveDevice = 8;

// Screen code to the ASCII character that looks like it (reverse video shows as the plain character).
char asciiOf(uint8_t code) {
    code &= 0x7F;
    if (code == 0) return '@';
    if (code < 0x1B) return static_cast<char>('A' + code - 1);
    if (code < 0x20) return "[#]^_"[code - 0x1B];
    if (code < 0x40) return static_cast<char>(code);
    return '.';
}

std::string hexAddress(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", address);
    return text;
}

std::string at(uint16_t pc, const std::string& where) { return hexAddress(pc) + " in " + where; }

// Where the judged code's last instruction was, and the processor's when it stood elsewhere (in a
// handler nested in that code).
std::string ends(const HangEvidence& hang, const std::string& what) {
    const uint16_t last = hang.judgedCount().lastPc;
    const std::string processor = last == hang.pc ? "" : ", the processor at " + at(hang.pc, hang.where);
    return what + " ended at " + at(last, hang.lineWhere) + processor;
}

// Which code the last frame is judged by, how much of it ran in the program's code, and where it and
// the processor ended: the same words for a hang that passes and one that does not.
std::string whatRan(const HangEvidence& hang) {
    const HangEvidence::CodeCount& line = hang.judgedCount();
    const std::string share = std::to_string(line.inProgram) + " of ";
    switch (hang.judged()) {
        case HangEvidence::Line::MainLine:
            return share + "the last frame's " + std::to_string(line.instructions) +
                   " main-line instructions ran in its code, and " + ends(hang, "the main line");
        case HangEvidence::Line::HeldHandler:
            return std::string("the main line never ran in the last frame: ") +
                   (hang.heldKind == InterruptKind::Brk ? "a " : "an ") + interruptName(hang.heldKind) +
                   " handler entered before it never returned and ran as the main line; " + share + "its own " +
                   std::to_string(line.instructions) + " instructions ran in its code, and " + ends(hang, "it");
        case HangEvidence::Line::Handlers: break;
    }
    const std::string processor = at(hang.pc, hang.where);
    if (line.instructions == 0) {
        return "the processor started no instruction in the last frame and ended at " + processor;
    }
    return "the main line never ran in the last frame, and " + share + "its " + std::to_string(line.instructions) +
           " instructions, all in interrupt handlers, ran in its code; the processor ended at " + processor;
}

}  // namespace

void RunOutcome::expectNoReport() {
    if (status == Status::Pass || status == Status::Fail) {
        char text[80];
        std::snprintf(text, sizeof text, "reported $%02x where the budget should have ended with no report", value);
        status = Status::Fail;
        detail = text;
        return;
    }
    if (status != Status::Timeout) return;
    const std::string noReport = "the budget ended with no report";
    if (!hang.watched) {
        detail = noReport + ", but the run was not watched for its hang";
    } else if (!hang.started) {
        detail = noReport + ", but the program never started: the processor never ran " + hang.start +
                 " and ended at " + at(hang.pc, hang.where);
    } else if (hang.jammed) {
        status = Status::Pass;
        detail = noReport + ", the processor jammed at " + at(hang.pc, hang.where);
    } else if (hang.inProgramsOwnCode()) {
        status = Status::Pass;
        detail = noReport + ", in the program's own code: " + whatRan(hang);
    } else {
        detail = noReport + ", but not in a hang of the program's own: " + whatRan(hang);
    }
}

ProgramRunner::ProgramRunner(const RomSet& romsIn, const RunSettings& settingsIn, const std::string& listFolderIn)
    : roms(romsIn), settings(settingsIn), listFolder(listFolderIn), fromPowerOn(settingsIn.fromPowerOn),
      loadedFromDrive(settingsIn.drive) {
    buildMachine();
}

void ProgramRunner::buildMachine() {
    computer = std::make_unique<Computer>(Computer::Headless{});
    computer->romConfig.basicRom = roms.basic;
    computer->romConfig.kernalRom = roms.kernal;
    computer->romConfig.charRom = roms.characters;
    computer->setVideoMode(settings.video == VideoMode::PAL ? "PAL" : "NTSC");
    if (settings.sid) computer->setSidModel(*settings.sid == SidModel::MOS8580 ? "8580" : "6581");
    session = std::make_unique<EmulationSession>(&computer->components, &computer->runtimeState,
                                                 &computer->romConfig, &computer->quitRequested);
    // Nobody hears the run: without an audio device the SID makes no samples, whose only use is sound.
    session->withSound = false;
    if (!settings.cartridge.empty()) {
        plugInCartridge(listFolder.empty() ? settings.cartridge : listFolder + "/" + settings.cartridge);
    }
    if (settings.drive) {
        fitDrive(roms, settings.disk.empty() || listFolder.empty() ? settings.disk : listFolder + "/" + settings.disk);
    }
    session->initializeMachine();
    if (!settings.cartridge.empty() && !computer->components.mediaManager->cartridgeAttached) {
        throw std::runtime_error("cartridge '" + settings.cartridge + "': " + computer->components.mediaManager->lastMessage);
    }
    // Plugging the unit in resets the machine, so it is there from power-on as the test expects.
    if (settings.reuCode != 0) computer->components.mediaManager->enableReu(settings.reuCode);
    computer->components.memory->resultPort = this;
}

// As a cartridge named at start: the machine powers on with it in the port.
void ProgramRunner::plugInCartridge(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("cannot read the cartridge '" + path + "'");
    MediaManager& media = *computer->components.mediaManager;
    media.cartridgeAttached = true;
    media.cartridgePath = path;
}

// Device 8 is a 1541, with its disk in before it and the machine are powered on.
void ProgramRunner::fitDrive(const RomSet& roms, const std::string& disk) {
    if (roms.drive.empty()) throw std::runtime_error("no 1541 ROM for the drive");
    computer->set1541LoRom(roms.drive);
    computer->set1541HiRom(roms.driveHigh);
    MediaManager& media = *computer->components.mediaManager;
    if (!media.disks.fitDrive(8, 1)) throw std::runtime_error("the 1541 cannot start: " + media.lastMessage);
    if (disk.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(disk, error)) throw std::runtime_error("cannot read the disk image '" + disk + "'");
    media.disks.attachDisk(8, 1, disk);
    const Drive& drive = *computer->components.drives[8];
    if (!drive.hasDisk() || drive.mountedImagePath() != disk) {
        throw std::runtime_error("disk image '" + disk + "' refused" + (media.lastMessage.empty() ? "" : ": " + media.lastMessage));
    }
}

Drive* ProgramRunner::drive() const { return computer->components.drives[8].get(); }

ProgramRunner::~ProgramRunner() {
    if (computer) computer->components.memory->resultPort = nullptr;
}

void ProgramRunner::resultWritten(uint8_t value) {
    if (reported) return;
    reported = true;
    reportedValue = value;
    reportedAt = cyclesBeforeFrame + session->frameCyclesSoFar();
}

RunOutcome ProgramRunner::run(const ProgramImage& image, uint64_t budget, bool wantScreen, RunWatcher* watcher) {
    return runFrom(&image, budget, wantScreen, watcher);
}

RunOutcome ProgramRunner::runAlone(uint64_t budget, bool wantScreen, RunWatcher* watcher) {
    return runFrom(nullptr, budget, wantScreen, watcher);
}

RunOutcome ProgramRunner::runFrom(const ProgramImage* image, uint64_t budget, bool wantScreen, RunWatcher* watcher) {
    RunOutcome outcome;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const auto finish = [&](RunOutcome::Status status) {
        outcome.status = status;
        outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (wantScreen && status != RunOutcome::Status::Pass) outcome.screen = screenText();
        return outcome;
    };
    std::optional<HangWatch> hang;
    // The watch lives in this call only: no session keeps it after the run, however the run ends.
    struct Unwatch {
        ProgramRunner& runner;
        ~Unwatch() {
            if (runner.session) runner.session->instructionWatch = nullptr;
        }
    } unwatch{*this};
    try {
        if (!boot()) {
            outcome.detail = fromPowerOn ? "the machine could not be powered on" : "the machine did not reach READY";
            return finish(RunOutcome::Status::Error);
        }
        if (used) startOver();
        used = true;
        std::optional<uint16_t> start;
        if (image != nullptr) {
            place(*image);
            const ProgramStart typed = ProgramStart::of(
                *image, [this](uint16_t address) { return computer->components.memory->ram[address]; });
            if (typed.kind == ProgramStart::Kind::Sys) start = typed.address;
            type(typed.typed());
        }
        if (hangWatched) hang.emplace(image, start);
        hangWatched = false;
        reported = false;
        cyclesBeforeFrame = 0;
        nextPoint = 0;
        if (watcher != nullptr) watcher->starting(*computer);
        while (!reported && cyclesBeforeFrame < budget) {
            if (hang) watchFrame(*hang, budget);
            if (!runFrameOfRun()) {
                outcome.detail = "the processor stopped";
                roundTripPoints.clear();
                return finish(RunOutcome::Status::Error);
            }
            if (watcher != nullptr) watcher->frameRan(*computer, cyclesBeforeFrame);
        }
        roundTripPoints.clear();
        if (hang) {
            session->instructionWatch = nullptr;
            outcome.hang = hang->finish(computer->components);
        }
        const uint64_t end = reported ? reportedAt : budget;
        for (int extra = 0; watcher != nullptr && watcher->needsFramesAfter(end) && extra < kFramesAfterEnd; ++extra) {
            if (!session->runFrame()) break;
            cyclesBeforeFrame += session->lastFrameCycles;
            watcher->frameRan(*computer, cyclesBeforeFrame);
        }
    } catch (const std::exception& error) {
        roundTripPoints.clear();
        outcome.detail = error.what();
        return finish(RunOutcome::Status::Error);
    }
    if (!reported) {
        outcome.cycles = budget;
        return finish(RunOutcome::Status::Timeout);
    }
    outcome.cycles = reportedAt;
    outcome.value = reportedValue;
    return finish(reportedValue == 0 ? RunOutcome::Status::Pass : RunOutcome::Status::Fail);
}

// The watch sees every frame, so that it knows at the last one which interrupt handlers the processor
// is inside; it counts the last. A frame may run a few cycles past the standard's length to finish an
// instruction: a frame this close to the budget may be its last.
void ProgramRunner::watchFrame(HangWatch& watch, uint64_t budget) {
    constexpr uint64_t kFrameSlack = 64;
    const auto frame = static_cast<uint64_t>(computer->timing->cyclesPerFrame());
    if (budget - cyclesBeforeFrame <= frame + kFrameSlack) watch.countFrame();
    session->instructionWatch = &watch;
}

// The frame a round trip cuts runs in parts that end where it stops and a rest that ends where the
// whole frame would have ended; so the run's frames keep their ends, with or without round trips.
bool ProgramRunner::runFrameOfRun() {
    const uint64_t frameStart = cyclesBeforeFrame;
    const auto frame = static_cast<uint64_t>(computer->timing->cyclesPerFrame());
    uint64_t done = 0;
    while (nextPoint < roundTripPoints.size() && roundTripPoints[nextPoint] < frameStart + frame) {
        const uint64_t point = roundTripPoints[nextPoint];
        if (point > frameStart + done) {
            if (!session->runFramePart(static_cast<uint32_t>(point - frameStart - done), true)) return false;
            done += session->lastFrameCycles;
            cyclesBeforeFrame += session->lastFrameCycles;
        }
        roundTrip(nextPoint++);
    }
    if (done == 0) {
        if (!session->runFrame()) return false;
    } else if (done < frame) {
        if (!session->runFramePart(static_cast<uint32_t>(frame - done), false)) return false;
    } else {
        return true;
    }
    cyclesBeforeFrame += session->lastFrameCycles;
    return true;
}

// Saves the state through the emulator's own save, into a machine built anew as the emulator builds
// one at start, which then takes the run's place. What the old drive wrote onto its disk is in the
// state; the image file is never written.
void ProgramRunner::roundTrip(size_t point) {
    if (cutOnly) return;
    std::vector<uint8_t> state = computer->components.stateManager->saveToBuffer();
    if (stateInTransit) stateInTransit(state);
    InstructionWatch* const watch = session->instructionWatch;
    std::unique_ptr<Computer> old = std::move(computer);
    std::unique_ptr<EmulationSession> oldSession = std::move(session);
    old->components.memory->resultPort = nullptr;
    if (Drive* drive = old->components.drives[8].get()) drive->discardSurfaceWrites();
    oldSession.reset();
    old.reset();
    buildMachine();
    StateManager& states = *computer->components.stateManager;
    states.errorStream = nullptr;
    if (Drive* drive = computer->components.drives[8].get()) drive->discardSurfaceWrites();
    if (!states.loadFromBuffer(state, "the state at point " + std::to_string(point + 1))) {
        throw std::runtime_error("round trip " + std::to_string(point + 1) + ": " + states.lastError());
    }
    session->instructionWatch = watch;
}

bool ProgramRunner::boot() {
    if (bootResult) return *bootResult;
    bootResult = fromPowerOn || bootToReady();
    if (*bootResult) {
        // The drive's clock stands in step with the machine's at the saved state, as after every put-back.
        computer->components.iecBus->resetDriveClocks();
        stateAtReady = computer->components.stateManager->saveToBuffer();
    }
    return *bootResult;
}

// Back to READY as the boot left it. The run loop's own memory of the REU's last cycle is no chip's
// state; a new loop has it as a booted machine does, since nothing transfers while it boots.
void ProgramRunner::startOver() {
    StateManager& states = *computer->components.stateManager;
    states.errorStream = nullptr;
    // The state's media record puts the disk in again, which first saves what the drive wrote
    // onto it: that is dropped before, so the image file is never written.
    if (Drive* drive = computer->components.drives[8].get()) drive->discardSurfaceWrites();
    if (!states.loadFromBuffer(stateAtReady, "the state at READY")) throw std::runtime_error(states.lastError());
    computer->components.iecBus->resetDriveClocks();
    session = std::make_unique<EmulationSession>(&computer->components, &computer->runtimeState,
                                                 &computer->romConfig, &computer->quitRequested);
}

bool ProgramRunner::bootToReady() {
    static constexpr std::array<uint8_t, 6> kReady = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E};  // "READY."
    const std::vector<uint8_t>& ram = computer->components.memory->ram;
    for (int frame = 0; frame < kBootFrames; ++frame) {
        if (!session->runFrame()) return false;
        bootCycles += session->lastFrameCycles;
        for (int row = 0; row < 25; ++row) {
            const size_t at = kScreen + row * 40;
            if (std::equal(kReady.begin(), kReady.end(), ram.begin() + static_cast<std::ptrdiff_t>(at))) {
                // The cursor waits on the next line once the banner is printed and the editor reads keys.
                return true;
            }
        }
    }
    return false;
}

void ProgramRunner::place(const ProgramImage& image) {
    // An image made in code rather than read by fromPrg is held to the same rule.
    if (!ProgramPlacement::fits(image.load, image.bytes.size())) throw std::runtime_error(ProgramPlacement::kTooLarge);
    std::vector<uint8_t>& ram = computer->components.memory->ram;
    std::copy(image.bytes.begin(), image.bytes.end(), ram.begin() + image.load);
    const uint16_t end = static_cast<uint16_t>(image.end());
    for (const uint16_t pointer : kEndPointers) {
        ram[pointer] = static_cast<uint8_t>(end);
        ram[pointer + 1u] = static_cast<uint8_t>(end >> 8);
    }
    // With a drive on the bus a user loads from it (LOAD"...",8); without one the device the boot left
    // stays, as a program typed in or loaded from tape would find it.
    if (loadedFromDrive) ram[kCurrentDevice] = kDriveDevice;
}

void ProgramRunner::type(const std::string& keys) {
    std::vector<uint8_t>& ram = computer->components.memory->ram;
    const size_t count = std::min(keys.size(), kKeyboardBufferSize);
    for (size_t i = 0; i < count; ++i) ram[kKeyboardBuffer + i] = static_cast<uint8_t>(keys[i]);
    ram[kKeyboardCount] = static_cast<uint8_t>(count);
}

std::vector<uint8_t> ProgramRunner::savedState() const { return computer->components.stateManager->saveToBuffer(); }

std::string ProgramRunner::screenText() const {
    Memory& memory = *computer->components.memory;
    // The VIC's bank comes from CIA2's port A (inverted), the screen's place in it from $D018. The
    // port is asked itself: a read of $DD00 meets RAM while the program has the I/O switched out.
    const uint16_t bank = computer->components.cia2->vicBankBase();
    const uint16_t base = static_cast<uint16_t>(bank + (computer->components.vic->registers.d018 >> 4) * 0x400);
    std::string text;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 40; ++column) {
            line += asciiOf(memory.ram[static_cast<uint16_t>(base + row * 40 + column)]);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    while (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();
    return text;
}

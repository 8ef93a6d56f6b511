#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/ResultPortListener.h"
#include "conformance/HangWatch.h"
#include "conformance/ProgramStart.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"
#include "conformance/RunWatcher.h"

class Computer;
class Drive;
class EmulationSession;

// What became of one run.
struct RunOutcome {
    enum class Status { Pass, Fail, Timeout, Skip, Error };
    Status status = Status::Error;
    uint8_t value = 0;    // the byte written to $D7FF (Pass and Fail)
    uint64_t cycles = 0;  // machine cycles from the start to the report, or the budget used up
    std::string detail;   // why a run was skipped or could not be done
    std::string screen;   // the text screen at the end, when asked for
    double seconds = 0;   // host time of the run (its boot included when run() booted)
    // A picture run: how many of its compared pixels differ from the reference, and the first one's
    // place in window coordinates.
    bool picture = false;
    uint64_t differingPixels = 0;
    int firstX = 0;
    int firstY = 0;

    // What the runner saw of the run's end when it was watched for its hang (ProgramRunner::watchForHang).
    HangEvidence hang;

    // The verdict of a program listed to hang (expect:timeout). Any report, whatever the value, is its
    // failure. Its budget running out with no write to $D7FF is its pass only when the hang is the
    // program's own: the program started, and at the end the processor is jammed or the program's
    // code holds its main line (HangEvidence); otherwise it stays a timeout, and the line names the condition it
    // missed. A run that could not be done stays an error.
    void expectNoReport();
};

// Runs one test program on a whole headless machine of its own, as a user would: powers on with the
// given ROMs and the run's fittings (a cartridge is plugged in and a 1541 with its disk is on the bus
// before power-on), waits for BASIC's
// READY, puts the program at its load address with the pointers LOAD would leave, types the start (SYS
// or RUN) into the keyboard buffer, and runs until the first write to $D7FF or until the budget is used
// up. A cartridge that runs alone starts from power-on instead: it may never let BASIC reach READY.
// The machine opens no audio device: nobody listens, and a process holding no sound thread can be
// forked.
class ProgramRunner : public ResultPortListener {
public:
    // The cartridge and the disk the settings name are looked up in `listFolder` (the folder of the
    // program list). One that cannot be read or is refused throws, with the reason; so does a drive
    // whose ROM cannot be used.
    ProgramRunner(const RomSet& roms, const RunSettings& settings, const std::string& listFolder = {});
    ~ProgramRunner() override;
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Boots first unless boot() has been called. Every run starts from the machine as the boot left
    // it: a later one first puts back the state saved at READY.
    // A watcher, when given, sees the start and every frame.
    RunOutcome run(const ProgramImage& image, uint64_t budget, bool wantScreen, RunWatcher* watcher = nullptr);
    // The same with no program: the machine runs from where boot() left it (power-on, for a cartridge
    // that runs alone), the budget counted from there.
    RunOutcome runAlone(uint64_t budget, bool wantScreen, RunWatcher* watcher = nullptr);

    // Runs the machine from power-on to BASIC's READY and saves its state there, once (later calls give
    // the first answer); a cartridge that runs alone is saved at power-on. A booted runner is also a
    // machine a fork can copy for its runs.
    bool boot();

    // Frames a boot may take before the runner gives up on seeing READY.
    static constexpr int kBootFrames = 400;
    // Frames a run goes on after its end while its watcher still wants them (a chip frame may end in
    // the second frame the loop runs after the report).
    static constexpr int kFramesAfterEnd = 3;
    // Machine cycles from power-on to the state saved at READY (0 before the boot).
    uint64_t cyclesToReady() const { return bootCycles; }

    void resultWritten(uint8_t value) override;

    // The 1541 on the bus; null when the fitting has none.
    Drive* drive() const;

    // The machine's state as the emulator saves it, as it stands now (after a run: at its end).
    std::vector<uint8_t> savedState() const;

    // The text screen the VIC shows now (40x25 of screen codes as ASCII), trailing blanks cut.
    std::string screenText() const;

    // Run cycles (ascending) at which the next run saves the machine's state as the emulator saves
    // it, builds a new machine as the emulator builds one, loads the state there and runs on in it. A
    // point may fall inside an instruction. Used up by that run; a state the new machine refuses
    // ends it as an error.
    void roundTripAt(std::vector<uint64_t> points) { roundTripPoints = std::move(points); }
    // The runs only stop at the points and go on in the same machine: what then differs comes from
    // cutting the frame, not from the state.
    bool cutOnly = false;
    // Sees each saved state on its way to the new machine (a test drops a field there to show that
    // the round trip notices).
    std::function<void(std::vector<uint8_t>&)> stateInTransit;
    // The next run is watched for its hang (RunOutcome::hang): its frames run on the reference loop,
    // seen an instruction at a time, and the budget's last is counted. Used up by that run.
    void watchForHang() { hangWatched = true; }

private:
    RunOutcome runFrom(const ProgramImage* image, uint64_t budget, bool wantScreen, RunWatcher* watcher);
    // A whole frame of the run, stopping at the round-trip points inside it; false when the
    // processor stopped.
    bool runFrameOfRun();
    void roundTrip(size_t point);
    // Powers on a machine with the run's fittings, as the constructor describes.
    void buildMachine();
    RomSet roms;
    RunSettings settings;
    std::string listFolder;
    std::vector<uint64_t> roundTripPoints;
    size_t nextPoint = 0;
    bool hangWatched = false;
    // The watch sees every frame and counts the budget's last.
    void watchFrame(HangWatch& watch, uint64_t budget);
    void plugInCartridge(const std::string& path);
    void fitDrive(const RomSet& roms, const std::string& disk);
    bool bootToReady();
    bool fromPowerOn = false;
    // A drive run's program counts as loaded from device 8, which LOAD leaves as the current device.
    bool loadedFromDrive = false;
    void startOver();
    std::optional<bool> bootResult;
    std::vector<uint8_t> stateAtReady;
    uint64_t bootCycles = 0;
    bool used = false;
    void place(const ProgramImage& image);
    void type(const std::string& keys);

    std::unique_ptr<Computer> computer;
    std::unique_ptr<EmulationSession> session;
    bool reported = false;
    uint8_t reportedValue = 0;
    // Cycles of the run's frames before the one running, and the run's cycle of the report.
    uint64_t cyclesBeforeFrame = 0;
    uint64_t reportedAt = 0;
};

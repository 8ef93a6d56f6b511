#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include "board/CIARunClock.h"
#include "machine/MachineTiming.h"
#include "program/IdlePacing.h"
#include "vocabulary/VideoMode.h"

struct MachineComponents;
struct MachineRuntimeState;
struct MachineRomConfig;
class Cartridge;
class CIA1;
class CIA2;
class CPU;
class DebugManager;
class EmulatorUI;
class IECBUS;
class InputManager;
class InputRouter;
class InstructionWatch;
class IO;
class Logger;
class MediaManager;
class Memory;
class PLA;
class REU;
class SID;
class UIBridge;
class Vic;

// Runs the assembled machine from power-on to quit: one pass per video frame polls host events, runs
// the frame's cycles, drains the menu's commands, publishes the menu's status, paces and presents.
// While the machine is held the pass runs no frame, and the loop sleeps until host events come or a
// redraw is due (IdlePacing) instead of spinning.
class EmulationSession {
public:
    using Clock = std::chrono::steady_clock;

    EmulationSession(MachineComponents* components, MachineRuntimeState* runtimeState, MachineRomConfig* romConfig,
                     std::atomic<uint8_t>* quitRequested);
    virtual ~EmulationSession();
    EmulationSession(const EmulationSession&) = delete;
    EmulationSession& operator=(const EmulationSession&) = delete;

    // True when the loop ended normally; false after a processor step threw (already reported).
    bool run();
    void initializeMachine();
    void pollEvents();
    // False only after a processor step threw.
    bool runFrame();
    // A frame of `cycles` machine cycles, not the standard's. `stopInside`: it ends after exactly
    // those, even inside an instruction, so a state saved there may fall at any cycle; otherwise it ends
    // as a whole frame does (the rest of a frame so cut). The next runFrame() runs a whole frame again.
    bool runFramePart(uint32_t cycles, bool stopInside);
    // False only when it took a quit request. While the machine is held it waits for host events
    // (waitForEvents) and redraws only when IdlePacing says so.
    bool paceFrame();
    void applyVideoStandard();
    void shutdown();

    // True while the machine must not run: user pause, open monitor window or open file dialog.
    bool machineHeld() const;
    bool monitorWindowOpen() const;

    MachineComponents* components;
    MachineRuntimeState* runtimeState;
    MachineRomConfig* romConfig;
    std::atomic<uint8_t>* quitRequested;
    Cartridge* cartridge;
    CIA1* cia1;
    CIA2* cia2;
    CPU* cpu;
    REU* reu;
    DebugManager* debugManager;
    EmulatorUI* emulatorUI;
    IECBUS* iecBus;
    InputManager* inputManager;
    InputRouter* inputRouter;
    IO* io;
    Logger* logger;
    MediaManager* mediaManager;
    Memory* memory;
    PLA* pla;
    SID* sid;
    UIBridge* uiBridge;
    Vic* vic;
    double framePeriodMs = 0.0;
    Clock::time_point frameDeadline{};
    VideoMode appliedVideoMode;
    const MachineTiming* appliedTiming;
    bool audioPausedForConsole = false;
    bool audioStarted = false;
    bool fillMode = true;
    std::function<void()> overlayDrawCallback;
    std::function<bool()> overlayHoldsTypingCallback;
    // Sleeps until a host event is waiting or `timeout` has passed (SDL_WaitEventTimeout; tests put
    // their own here).
    std::function<void(std::chrono::milliseconds timeout)> waitForEvents;
    IdlePacing idlePacing;

    // Machine cycles the last runFrame ran (0 for a held or stopped frame before any step).
    uint32_t lastFrameCycles = 0;
    // Inside a frame, the cycles it has run so far (what a chip reached from the frame sees as now).
    uint64_t frameCyclesSoFar() const { return ciaClock.now; }
    // Runs every frame on the reference loop, which hands every step to every chip, as it does for a
    // frame the monitor may stop in; tests hold the span loop against it.
    bool referenceLoop = false;
    // Not null: every frame runs on the reference loop and shows it each instruction start.
    InstructionWatch* instructionWatch = nullptr;
    // False for a machine nobody listens to (the conformance runner): initializeMachine opens no audio
    // device, so the SID has no output rate and makes no samples; what it answers on the bus is the
    // same.
    bool withSound = true;

private:
    // The sprite DMA flags and BA of the REU's previous cycle, for baFellTooLateForReu.
    uint8_t spriteDmaBefore = 0;
    bool baBefore = true;
    // False only after the processor's step threw.
    bool runDmaCycle();
    bool baFellTooLateForReu();
    // The CIAs' clock inside a frame (the SID and the serial bus read it too while the span loop runs).
    CIARunClock ciaClock;
    // The count inside the frame at which a waiting host key falls due (kNoKeyDue: none waits), and
    // the count up to which the key queue's clock has been told the machine ran.
    static constexpr uint64_t kNoKeyDue = ~uint64_t(0);
    uint64_t keysDue = kNoKeyDue;
    uint64_t keysCounted = 0;
    uint64_t keyDueInFrame() const;
    void applyKeysInFrame();
    // The frame's cycles, and the end a micro-op instruction may run on to.
    uint32_t frameBudget = 0;
    uint32_t frameLimit = 0;
    bool finishInstructions = false;
    // Not zero: the budget of the frame runFramePart starts.
    uint32_t partBudget = 0;
    bool partStopsInside = false;
    bool frameOver() const;
    bool runEveryStep(bool watching);
    bool runSpans();
    uint64_t nextDue() const;
    bool endFrame(bool ok);
    void publishReadyFrame();
    void reportStepFailure(const std::exception& error);
    // What differs between the programs (program/EmulationSessionTiming.cpp; each has its own):
    // whether a frame may run past its budget to finish a micro-op instruction, and whether the
    // serial bus is told the machine clock.
    static bool framesFinishInstructions();
    void tellBusTheClock(const MachineTiming& timing);

    Clock::duration framePeriod() const;
    // The window's display frame period; 1/60 s where the display does not tell (a virtual one).
    Clock::duration displayFramePeriod() const;
    void idleWhileHeld();
    void updateTextInput();
    void sleepUntil(Clock::time_point deadline) const;
    void runUserActions();
};

#include "program/EmulationSession.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <iostream>
#include <stdexcept>

#include <SDL.h>

#include "frontend/InputManager.h"
#include "program/InstructionWatch.h"
#include "program/MachineComponents.h"
#include "machine/MachineRomConfig.h"
#include "machine/MachineRuntimeState.h"

EmulationSession::EmulationSession(MachineComponents* set, MachineRuntimeState* state, MachineRomConfig* roms,
                                   std::atomic<uint8_t>* quit)
    : components(set),
      runtimeState(state),
      romConfig(roms),
      quitRequested(quit),
      cartridge(set->cartridge.get()),
      cia1(set->cia1.get()),
      cia2(set->cia2.get()),
      cpu(set->cpu.get()),
      reu(set->reu.get()),
      debugManager(set->debugManager.get()),
      emulatorUI(set->emulatorUI.get()),
      iecBus(set->iecBus.get()),
      inputManager(set->inputManager.get()),
      inputRouter(set->inputRouter.get()),
      io(set->io.get()),
      logger(set->logger.get()),
      mediaManager(set->mediaManager.get()),
      memory(set->memory.get()),
      pla(set->pla.get()),
      sid(set->sid.get()),
      uiBridge(set->uiBridge.get()),
      vic(set->vic.get()),
      appliedVideoMode(*state->videoMode),
      appliedTiming(*state->timing) {
    overlayDrawCallback = [this]() {
        if (!emulatorUI) return;
        emulatorUI->noteTypingWaits(io->overlayTypingWaits());
        emulatorUI->draw();
    };
    overlayHoldsTypingCallback = [this]() { return emulatorUI != nullptr && emulatorUI->textFieldTakingKeyboard(); };
    waitForEvents = [](std::chrono::milliseconds timeout) { SDL_WaitEventTimeout(nullptr, int(timeout.count())); };
}

EmulationSession::~EmulationSession() = default;

bool EmulationSession::run() {
    initializeMachine();
    bool processorFailed = false;
    try {
        while (true) {
            pollEvents();
            if (!runFrame()) {
                processorFailed = true;
                break;
            }
            if (!paceFrame()) break;
            if (runtimeState->running->load() == 0) break;
        }
    } catch (...) {
        // Whatever ends the loop, modified disks reach their image files.
        try {
            shutdown();
        } catch (...) {
        }
        throw;
    }
    shutdown();
    return !processorFailed;
}

void EmulationSession::initializeMachine() {
    if (!memory->loadRoms(romConfig->basicRom, romConfig->kernalRom, romConfig->charRom))
        throw std::runtime_error("Error: Problem encountered initializing memory! " + memory->romProblem());

    iecBus->reset();
    pla->reset();
    cpu->reset();
    vic->reset();
    cia1->reset();
    cia2->reset();
    sid->reset();

    const VideoMode mode = *runtimeState->videoMode;
    cpu->setVideoMode(mode);
    vic->setVideoMode(mode);
    sid->setVideoMode(mode);
    cia1->setVideoMode(mode);
    cia2->setVideoMode(mode);
    mediaManager->videoMode = mode;
    tellBusTheClock(**runtimeState->timing);

    // Until a device is open the SID produces at the rate the device is asked for.
    sid->setSampleRate(double(io->audioSampleRate() > 0 ? io->audioSampleRate() : IO::kAudioFrequency));
    mediaManager->bootAttachedMedia();
    if (withSound) io->openAudio();
    // Without a device the rate is 0: the SID then produces no samples nobody would hear.
    sid->setSampleRate(double(io->audioSampleRate()));

    audioStarted = false;
    fillMode = true;
    io->overlayDraw = overlayDrawCallback;
    io->overlayHoldsTyping = overlayHoldsTypingCallback;
    io->publishFrame();
    io->presentFrame();

    appliedVideoMode = mode;
    appliedTiming = *runtimeState->timing;
    framePeriodMs = 1000.0 / appliedTiming->framesPerSecond;
    frameDeadline = Clock::now() + framePeriod();
    idlePacing.setRedrawPeriod(displayFramePeriod());
}

bool EmulationSession::monitorWindowOpen() const {
    if (!debugManager) return false;
    const MonitorConsole* console = debugManager->controller()->console();
    return console != nullptr && console->isOpen();
}

bool EmulationSession::machineHeld() const {
    return runtimeState->paused->load() != 0 || monitorWindowOpen() ||
           (emulatorUI != nullptr && emulatorUI->fileDialogIsOpen());
}

// Host text input is on while the monitor window or a file dialog is open, and only then: SDL makes
// text of the keys it reads while it is on (an input method may even keep keys to itself), and drops
// the text of keys it read while it was off. It is looked at after every event, so that a dialog a
// hot key opened takes the keys typed right after it.
void EmulationSession::updateTextInput() {
    const bool wanted = monitorWindowOpen() || (emulatorUI != nullptr && emulatorUI->fileDialogIsOpen());
    if (wanted == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (wanted)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void EmulationSession::pollEvents() {
    const bool consoleOpen = monitorWindowOpen();
    if (consoleOpen) {
        if (!audioPausedForConsole) {
            io->pauseAudio();
            audioPausedForConsole = true;
        }
    } else if (audioPausedForConsole) {
        io->resumeAudio();
        audioPausedForConsole = false;
    }
    updateTextInput();

    SDL_Event event;
    bool anyEvent = false;
    while (SDL_PollEvent(&event) != 0) {
        anyEvent = true;
        // Keys typed into a file dialog or a message box are the overlay's (a hot key may have opened
        // the dialog just now).
        if (inputManager != nullptr) inputManager->overlayTakesKeys = emulatorUI != nullptr && emulatorUI->takesKeyboard();
        io->handleEvent(event, *runtimeState->running);
        const bool consumed = inputRouter != nullptr && inputRouter->handleEvent(event);
        if (!consumed && event.type == SDL_QUIT) {
            runtimeState->running->exchange(0);
            quitRequested->exchange(1);
        }
        updateTextInput();
    }

    if (anyEvent) idlePacing.noteInput(Clock::now());
    debugManager->pumpMonitor();
    const bool dialogOpen = emulatorUI != nullptr && emulatorUI->fileDialogIsOpen();
    if (!consoleOpen && !dialogOpen && inputManager != nullptr) inputManager->pollControllers();
}

bool EmulationSession::runFrame() {
    applyVideoStandard();
    lastFrameCycles = 0;
    if (machineHeld()) return true;

    if (*runtimeState->iecResetPending != 0) {
        iecBus->reset();
        *runtimeState->iecResetPending = 0;
        *runtimeState->iecResetDone = 1;
    }

    // A drive may run behind the machine inside the frame, and so may a quiet CIA or the SID; whoever
    // looks at them afterwards sees them caught up.
    ciaClock = CIARunClock{};
    cia1->bindRunClock(&ciaClock);
    cia2->bindRunClock(&ciaClock);
    struct CatchUp {
        IECBUS* bus;
        CIA1* cia1;
        CIA2* cia2;
        SID* sid;
        ~CatchUp() {
            cia1->bindRunClock(nullptr);
            cia2->bindRunClock(nullptr);
            sid->bindRunClock(nullptr);
            bus->driveClock.bindRunClock(nullptr);
            bus->catchUp();
        }
    } catchUp{iecBus, cia1, cia2, sid};
    frameBudget = partBudget != 0 ? partBudget : uint32_t(appliedTiming->cyclesPerFrame());
    frameLimit = frameBudget + 32;
    finishInstructions = !(partBudget != 0 && partStopsInside) && framesFinishInstructions();
    // Keys the host pressed and released since the last frame reach the matrix in order, each state
    // held for a keyboard scan of machine time; the queue's clock runs with the machine, and a key
    // that falls due inside the frame changes the matrix in the cycle it falls due.
    keysCounted = 0;
    if (inputManager != nullptr) inputManager->applyDueKeys();
    keysDue = keyDueInFrame();
    // Breakpoints and watchpoints change only while the machine is held, so the frame decides once
    // whether to test, and whether a step may stop it.
    const bool watching = debugManager->hasAnyBreakpoint() || debugManager->stepOverArmed;
    const bool ok = watching || referenceLoop || instructionWatch != nullptr || debugManager->hasAnyWatchpoint()
                        ? runEveryStep(watching)
                        : runSpans();
    if (inputManager != nullptr) inputManager->machineRan(lastFrameCycles - keysCounted);
    keysDue = kNoKeyDue;
    return ok;
}

uint64_t EmulationSession::keyDueInFrame() const {
    if (inputManager == nullptr) return kNoKeyDue;
    const uint64_t due = inputManager->keyQueue.nextDue();
    if (due == KeyEventQueue::kNever) return kNoKeyDue;
    const uint64_t now = inputManager->keyQueue.machineTime();
    return keysCounted + (due > now ? due - now : 1);
}

// The queue's clock is brought to the frame's count first, so that a key held from here lasts its
// full hold however the frame ends.
void EmulationSession::applyKeysInFrame() {
    inputManager->machineRan(ciaClock.now - keysCounted);
    keysCounted = ciaClock.now;
    inputManager->applyDueKeys();
    keysDue = keyDueInFrame();
}

bool EmulationSession::runFramePart(uint32_t cycles, bool stopInside) {
    partBudget = cycles == 0 ? 1 : cycles;
    partStopsInside = stopInside;
    struct Whole {
        uint32_t& budget;
        ~Whole() { budget = 0; }
    } whole{partBudget};
    return runFrame();
}

// Past the budget a micro-op instruction may finish, up to 32 cycles on, where allowed.
bool EmulationSession::frameOver() const {
    const uint64_t count = ciaClock.now;
    return count >= frameBudget && !(finishInstructions && cpu->microOpMode && cpu->engine.microOpActive && count <= frameLimit);
}

bool EmulationSession::endFrame(bool ok) {
    lastFrameCycles = uint32_t(ciaClock.now);
    return ok;
}

void EmulationSession::publishReadyFrame() {
    vic->frameReady = 0;
    io->publishFrame();
}

void EmulationSession::reportStepFailure(const std::exception& error) {
    std::cerr << "Exception caught: " << error.what() << "\n";
    if (logger) logger->flush();
}

// The reference loop: every step goes to every chip in the machine's order.
bool EmulationSession::runEveryStep(bool watching) {
    std::atomic<uint8_t>& paused = *runtimeState->paused;
    while (!frameOver()) {
        uint32_t cycles = 1;
        if (reu->dmaActive) [[unlikely]] {
            if (!runDmaCycle()) return endFrame(false);
        } else if (vic->aecHigh) {
            try {
                // Breakpoints apply where an instruction starts, never inside one.
                const bool instructionStart = !cpu->engine.microOpActive && cpu->cyclesLeft == 0;
                if (watching && instructionStart && paused.load() == 0) {
                    const uint16_t address = cpu->pc;
                    if (debugManager->breakpointStops(address)) {
                        paused.exchange(1);
                        debugManager->checkBreakpoint(address);
                        return endFrame(true);
                    }
                }
                if (instructionWatch != nullptr && instructionStart) instructionWatch->instructionStarts(*components);
                cpu->tick();
                cycles = cpu->takeElapsedCycles();
                if (watching && debugManager->stepOverArmed) debugManager->noteStepped(cpu->engine.microOpActive, cpu->pc);
            } catch (const std::exception& error) {
                reportStepFailure(error);
                return endFrame(false);
            }
            // A watchpoint stopped the machine inside the step: the other chips do not see it.
            if (paused.load() != 0) return endFrame(true);
        } else if (cpu->microOpMode && !cpu->baHigh) {
            // The VIC owns this phi2; the processor stands in the read RDY holds, its clock running.
            cpu->tick();
            cycles = cpu->takeElapsedCycles();
        }
        sid->clock(cycles);
        ciaClock.now += cycles;
        cia1->clock(ciaClock.now, cycles);
        cia2->clock(ciaClock.now, cycles);
        vic->tick(int(cycles));
        iecBus->tick(cycles);
        if (CartridgeMapper* timed = cartridge->tickingMapper) timed->tick(cycles);
        if (vic->frameReady) publishReadyFrame();
        if (ciaClock.now >= keysDue) [[unlikely]] applyKeysInFrame();
    }
    return endFrame(true);
}

// The count from which the span loop has to hand a step to every chip again: the budget, a CIA's
// wake-up, the SID's next sample, a waiting host key, the serial bus's owed cycles. A chip woken in between pulls it in.
uint64_t EmulationSession::nextDue() const {
    const uint64_t now = ciaClock.now;
    uint64_t due = std::min(cia1->wakeUpCycle(), cia2->wakeUpCycle());
    // The next step goes to every chip anyway (always for chips due at every step).
    if (due <= now + 1) return due;
    due = std::min(due, now >= frameBudget ? now + 1 : uint64_t(frameBudget));
    due = std::min(due, sid->sampleClock().sampleDueAt());
    due = std::min(due, keysDue);
    return std::min(due, iecBus->driveClock.dueAt());
}

// The span loop: the steps of runEveryStep for a frame without breakpoints or watchpoints (no step
// can stop it), but a single-cycle step before the due count goes only to the VIC and a ticking
// mapper. The CIAs, the SID and the serial bus read the loop's count and bank those cycles
// themselves: none of them would have done more in such a step than count it (a CIA before its
// wake-up, the SID before a sample, a drive running behind), and whatever reaches one of them in
// between catches it up to the count first. Any other step, and every step from the due count on,
// goes to every chip as in the reference loop.
bool EmulationSession::runSpans() {
    sid->bindRunClock(&ciaClock.now);
    iecBus->driveClock.bindRunClock(&ciaClock.now);
    CPU* const processor = cpu;
    Vic* const video = vic;
    REU* const expansion = reu;
    // A mapper is installed only from outside a frame; the general step looks again anyway.
    CartridgeMapper* mapper = cartridge->tickingMapper;
    ciaClock.due = nextDue();
    while (true) {
        uint32_t cycles = 1;
        if (expansion->dmaActive) [[unlikely]] {
            if (!runDmaCycle()) return endFrame(false);
        } else if (video->aecHigh) {
            try {
                processor->tick();
            } catch (const std::exception& error) {
                reportStepFailure(error);
                return endFrame(false);
            }
            cycles = processor->takeElapsedCycles();
        } else if (processor->microOpMode && !processor->baHigh) {
            processor->tick();
            cycles = processor->takeElapsedCycles();
        }
        if (cycles == 1 && ciaClock.now + 1 < ciaClock.due) [[likely]] {
            // Nothing falls due in this step: only the VIC and a ticking mapper see it.
            ciaClock.now += 1;
            video->tick(1);
            if (mapper != nullptr) mapper->tick(1);
            if (video->frameReady) [[unlikely]] publishReadyFrame();
            continue;
        }
        ciaClock.now += cycles;
        sid->clockStep(cycles);
        cia1->clock(ciaClock.now, cycles);
        cia2->clock(ciaClock.now, cycles);
        // Cycle by cycle, as the quiet step above runs the VIC (one inlined VIC cycle for both).
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) video->tick(1);
        iecBus->driveClock.runStep(cycles);
        mapper = cartridge->tickingMapper;
        if (mapper != nullptr) mapper->tick(cycles);
        if (video->frameReady) publishReadyFrame();
        if (frameOver()) return endFrame(true);
        if (ciaClock.now >= keysDue) [[unlikely]] applyKeysInFrame();
        ciaClock.due = nextDue();
    }
}

// A sprite whose DMA is switched on in the very cycle its BA has to fall (sprite 0 in its first
// line) pulls BA low too late in that cycle for the REU's controller.
bool EmulationSession::baFellTooLateForReu() {
    const uint8_t spriteDma = vic->sprites.dmaMask();
    // Sprite 0's BA window opens with its DMA check; every other sprite's opens cycles later.
    const bool switchedOn = (spriteDma & ~spriteDmaBefore & 1) != 0;
    spriteDmaBefore = spriteDma;
    const bool late = !cpu->baHigh && vic->aecHigh && baBefore && switchedOn;
    baBefore = cpu->baHigh;
    return late;
}

// A cycle of the REU's transfer. The processor is off the bus: it runs on only through write cycles
// (which reach nothing) and waits at its next read, as RDY holds it.
bool EmulationSession::runDmaCycle() {
    const bool late = baFellTooLateForReu();
    reu->dmaCycle(cpu->baHigh, vic->aecHigh != 0, late);
    if (!vic->aecHigh) return true;
    const bool ba = cpu->baHigh;
    cpu->baHigh = false;
    try {
        cpu->tick();
    } catch (const std::exception& error) {
        cpu->baHigh = ba;
        reportStepFailure(error);
        return false;
    }
    cpu->baHigh = ba;
    cpu->takeElapsedCycles();
    return true;
}

// Menu commands and the automatic program load act for the user: a failure is reported and the
// machine keeps running.
void EmulationSession::runUserActions() {
    try {
        uiBridge->processCommands();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
    }
    try {
        mediaManager->tickAutoload();
    } catch (const std::exception& error) {
        mediaManager->programPending = false;
        std::cerr << "Error: " << error.what() << "\n";
    }
}

bool EmulationSession::paceFrame() {
    if (quitRequested->exchange(0) != 0) {
        runtimeState->running->exchange(0);
        return false;
    }
    runUserActions();
    applyVideoStandard();
    emulatorUI->publishStatus(uiBridge->buildSnapshot());
    if (machineHeld()) {
        idleWhileHeld();
        return true;
    }

    const Clock::time_point now = Clock::now();
    const Clock::duration period = framePeriod();
    enum class Rule { CatchUp, Wait, FreeRun } rule = Rule::Wait;
    if (!io->audioAvailable()) {
        // Without a sound device the frame deadline is the only clock.
        rule = Rule::Wait;
    } else {
        const int64_t bufferFrames = std::max<int64_t>(1, io->audioBufferFrames());
        const int64_t queued = sid->samples().bufferedSamples();
        if (!audioStarted) {
            if (queued < 3 * bufferFrames) {
                fillMode = true;
                rule = Rule::CatchUp;
            } else {
                io->resumeAudio();
                audioStarted = true;
                fillMode = false;
                rule = Rule::Wait;
            }
        } else if (queued < bufferFrames) {
            fillMode = true;
            rule = Rule::CatchUp;
        } else if (queued >= 3 * bufferFrames) {
            fillMode = false;
            rule = Rule::Wait;
        } else if (now >= frameDeadline) {
            rule = Rule::Wait;
        } else {
            rule = fillMode ? Rule::FreeRun : Rule::Wait;
        }
    }

    Clock::time_point next;
    switch (rule) {
    case Rule::CatchUp:
        next = std::min(frameDeadline, now);
        while (next <= now) next += period;
        break;
    case Rule::Wait:
        if (frameDeadline > now) sleepUntil(frameDeadline);
        next = frameDeadline + period;
        while (next <= now) next += period;
        break;
    case Rule::FreeRun:
        next = now + period;
        break;
    }
    frameDeadline = next;
    io->presentFrame();
    idlePacing.redrawn(Clock::now());
    return true;
}

// No frame runs and no sound is made while the machine is held, so neither may pace the loop (the
// sound rules would run it flat out to refill a queue nothing fills): it sleeps until host input
// comes or a redraw falls due, and redraws only then.
void EmulationSession::idleWhileHeld() {
    Clock::time_point now = Clock::now();
    // A published frame, or host events the overlay has not had yet, are shown at the display's rate.
    if (io->frameWaiting() || io->overlayEventsWaiting()) idlePacing.noteInput(now);
    if (idlePacing.redrawDue(now)) {
        io->presentFrame();
        idlePacing.redrawn(now);
        now = Clock::now();
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(idlePacing.waitFor(now));
    if (wait.count() > 0 && waitForEvents) waitForEvents(wait);
}

EmulationSession::Clock::duration EmulationSession::displayFramePeriod() const {
    SDL_DisplayMode mode{};
    const bool known = io->window != nullptr && SDL_GetWindowDisplayMode(io->window, &mode) == 0 && mode.refresh_rate > 0;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / (known ? mode.refresh_rate : 60)));
}

void EmulationSession::sleepUntil(Clock::time_point deadline) const {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    timespec request{time_t(remaining / 1000000000), long(remaining % 1000000000)};
    timespec left{};
    while (nanosleep(&request, &left) != 0) {
        if (errno != EINTR) break;
        request = left;
    }
}

EmulationSession::Clock::duration EmulationSession::framePeriod() const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(int64_t(framePeriodMs * 1000000.0)));
}

void EmulationSession::applyVideoStandard() {
    const VideoMode mode = *runtimeState->videoMode;
    const MachineTiming* timing = *runtimeState->timing;
    if (mode == appliedVideoMode && timing == appliedTiming) return;
    appliedVideoMode = mode;
    appliedTiming = timing;
    tellBusTheClock(*timing);
    framePeriodMs = 1000.0 / timing->framesPerSecond;
    frameDeadline = Clock::now() + framePeriod();
    audioStarted = false;
    fillMode = true;
}

void EmulationSession::shutdown() {
    runtimeState->running->exchange(0);
    mediaManager->disks.flushDrives();
    std::function<void()> removed = std::move(io->overlayDraw);
    io->overlayDraw = nullptr;
    io->overlayHoldsTyping = nullptr;
}

#pragma once

// Machines for the fuzz targets: a fresh one per input where the path starts from power-on, or one
// booted once and put back to a saved moment before every input where the path needs BASIC up.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/machine/MachineTestSupport.h"

namespace fuzz {

inline MediaManager& mediaOf(BootedMachine& machine) { return *machine.parts().mediaManager; }

inline StateManager& statesOf(BootedMachine& machine) {
    StateManager& manager = *machine.parts().stateManager;
    manager.errorStream = nullptr;
    return manager;
}

// The project's drive test ROMs, for a machine that puts drives on the bus (before it boots).
inline void configureDriveRoms(Computer& computer) {
    computer.set1541LoRom(driveRom1541("lo"));
    computer.set1541HiRom(driveRom1541("hi"));
    computer.set1571Rom(assembledDriveRom("drive1571_load1mhz"));
    computer.set1581Rom(assembledDriveRom("drive1581_load"));
}

inline void runFrames(BootedMachine& machine, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        if (!machine.session->runFrame()) break;
    }
    machine.computer->paused.exchange(0);
}

// What an accepted file is run for: long enough for the processor, the chips' timers and the video
// chip's lines to go on from the loaded state, and to end as a frame ends; a whole frame more was
// most of what such an input cost.
inline constexpr uint32_t kAcceptedRunCycles = 5000;

inline void runAccepted(BootedMachine& machine, uint32_t cycles = kAcceptedRunCycles) {
    machine.session->runFramePart(cycles, false);
    machine.computer->paused.exchange(0);
}

// One machine for all inputs, at READY (or just after power-on), saved once; every input starts
// from that moment. Building a machine and running frames are what an input costs under the
// sanitizers, so an input the loader refused (which must not have changed anything) lets the next
// one start without the reload.
class SavedMachine {
public:
    enum class Start { PowerOn, Ready };

    explicit SavedMachine(Start start = Start::Ready, const std::function<void(Computer&)>& beforeBoot = {})
        : machine("PAL", beforeBoot) {
        if (start == Start::Ready && machine.bootToReady(400) < 0) fault("the free ROMs did not reach READY.");
        moment = statesOf(machine).saveToBuffer();
    }

    // The saved moment again, if the last input got further than its loader's refusal.
    void begin() {
        if (used) restore();
        used = false;
    }
    // The loader took the input: the machine runs with it and must be put back for the next one.
    void accepted() { used = true; }

    // Takes out what an input put in, then loads the saved moment.
    void restore() {
        MediaManager& media = mediaOf(machine);
        media.tapeEject();
        if (!keepsCartridge && media.cartridgeAttached) {
            // Taking the cartridge out resets the machine, which the load below undoes: a reset
            // reads the ROM files again and clears every chip, and is skipped.
            std::function<void()> reset = std::exchange(media.resetMachineCallback, {});
            media.detachCartridge();
            media.resetMachineCallback = std::move(reset);
        }
        if (media.reuEnabled) media.disableReu();
        for (int device = 8; device <= 11 && !keepsDrives; ++device) media.disks.detachDrive(device);
        media.programPending = false;
        media.programPath.clear();
        if (!statesOf(machine).loadFromBytes(moment)) fault("the saved moment was refused: " + statesOf(machine).lastError());
        machine.computer->paused.exchange(0);
    }

    // The moment to come back to becomes now.
    void keepMoment() { moment = statesOf(machine).saveToBuffer(); }

    BootedMachine machine;
    std::vector<uint8_t> moment;
    // The saved moment has the cartridge the target needs plugged in.
    bool keepsCartridge = false;
    // The saved moment has the drives the target needs on the bus (their disks the target's to eject).
    bool keepsDrives = false;

private:
    bool used = false;
};

}  // namespace fuzz

#pragma once

// Machines for the fuzz targets: a fresh one per input where the path starts from power-on, or one
// booted once and put back to a saved moment before every input where the path needs BASIC up.
#include <string>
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

inline void runFrames(BootedMachine& machine, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        if (!machine.session->runFrame()) break;
    }
    machine.computer->paused.exchange(0);
}

// A machine booted to READY once; `restore` puts it back to that moment, with no media in.
class ReadyMachine {
public:
    explicit ReadyMachine(const std::function<void(Computer&)>& beforeBoot = {}) : machine("PAL", beforeBoot) {
        if (machine.bootToReady(400) < 0) fault("the free ROMs did not reach READY.");
        moment = statesOf(machine).saveToBuffer();
    }

    // Takes out what the last input put in, then loads the saved moment.
    void restore() {
        MediaManager& media = mediaOf(machine);
        media.tapeEject();
        media.detachCartridge();
        for (int device = 8; device <= 11; ++device) media.detachDrive(device);
        media.programPending = false;
        media.programPath.clear();
        if (!statesOf(machine).loadFromBuffer(moment)) fault("the saved moment was refused: " + statesOf(machine).lastError());
        machine.computer->paused.exchange(0);
    }

    // The moment to come back to becomes now.
    void keepMoment() { moment = statesOf(machine).saveToBuffer(); }

    BootedMachine machine;
    std::vector<uint8_t> moment;
};

}  // namespace fuzz

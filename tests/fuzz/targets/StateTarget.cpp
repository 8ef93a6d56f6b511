// A save-state file loaded from the menu into a machine at READY. A refused file must leave the
// machine exactly as it was (a full save before and after tells); an accepted one must leave a
// machine that runs. Built for both programs' cores.
#include <filesystem>

#include "diagnostics/StateWriter.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

namespace {

// The machine under test sits at another moment than the seeds (a few frames on, a byte changed),
// so a partly applied file shows in the save after it.
struct StateMachine : SavedMachine {
    StateMachine() {
        runFrames(machine, 5);
        machine.parts().memory->pokeRam(0xC000, 0x42);
        keepMoment();
    }
};

StateMachine& stateMachine() {
    static StateMachine machine;
    return machine;
}

}  // namespace

void runState(Input input) {
    quietStandardStreams();
    StateMachine& rig = stateMachine();
    StateManager& states = statesOf(rig.machine);
    // The machine as the input finds it: saved again only after an accepted file ran it (a refused
    // one, checked below, left it as it was). Both saves keep their buffers from input to input.
    static StateWriter before(StateManager::kFileVersion), after(StateManager::kFileVersion);
    if (before.buffer().empty()) states.writeState(before);
    // The bytes as the menu's load reads them from the file (the same reader behind both).
    if (!states.loadFromBytes(input, "input.c64s")) {
        if (states.lastError().empty()) fault("a refused state file gave no reason");
        states.writeState(after);
        if (after.buffer() != before.buffer()) fault("a refused state file changed the machine: " + states.lastError());
        return;
    }
    rig.accepted();
    runFrames(rig.machine, 1);
    rig.begin();
    states.writeState(before);
}

void seedState(const std::string& folder) {
    const std::string media = std::string(BRINVALE_TESTDATA_DIR) + "/media/";
    SavedMachine rig;
    StateManager& states = statesOf(rig.machine);
    MediaManager& manager = mediaOf(rig.machine);
    writeBytes(folder + "/ready.c64s", states.saveToBuffer());

    manager.cartridgePath = media + "extrom_generic_crt.crt";
    manager.attachCartridge();
    runFrames(rig.machine, 3);
    writeBytes(folder + "/cartridge.c64s", states.saveToBuffer());
    rig.restore();

    manager.enableReu(1);
    runFrames(rig.machine, 3);
    writeBytes(folder + "/reu.c64s", states.saveToBuffer());
    manager.disableReu();
    rig.restore();

    manager.tapePath = media + "testtape-c64-pal-normal.tap";
    manager.insertTape();
    manager.tapePlay();
    runFrames(rig.machine, 3);
    writeBytes(folder + "/tape.c64s", states.saveToBuffer());
    rig.restore();
}

}  // namespace fuzz

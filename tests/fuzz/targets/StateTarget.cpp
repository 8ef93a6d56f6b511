// A save-state file loaded from the menu into a machine at READY. A refused file must leave the
// machine exactly as it was (a full save before and after tells); an accepted one must leave a
// machine that runs. The input is a sketch of the file (StateSketch.h). Built for both programs'
// cores.
#include <filesystem>
#include <utility>

#include "diagnostics/StateWriter.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/fuzz/StateSketch.h"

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

// The chunks a sketch's references name: those of the seed files.
const ChunkBase& stateBase() {
    static const ChunkBase base = [] {
        std::vector<Bytes> files;
        for (const auto& [name, bytes] : stateSeedFiles()) files.push_back(bytes);
        return chunkBaseOf(files);
    }();
    return base;
}

}  // namespace

void runState(Input input) {
    quietStandardStreams();
    static Bytes file;
    expandStateSketch(input, stateBase(), file);
    StateMachine& rig = stateMachine();
    StateManager& states = statesOf(rig.machine);
    // The machine as the input finds it: saved again only after an accepted file ran it (a refused
    // one, checked below, left it as it was). Both saves keep their buffers from input to input.
    static StateWriter before(StateManager::kFileVersion), after(StateManager::kFileVersion);
    if (before.buffer().empty()) states.writeState(before);
    // The bytes as the menu's load reads them from the file (the same reader behind both).
    if (!states.loadFromBytes(file, "input.c64s")) {
        if (states.lastError().empty()) fault("a refused state file gave no reason");
        states.writeState(after);
        if (after.buffer() != before.buffer()) fault("a refused state file changed the machine: " + states.lastError());
        return;
    }
    rig.accepted();
    runAccepted(rig.machine);
    rig.begin();
    states.writeState(before);
}

const std::vector<std::pair<std::string, Bytes>>& stateSeedFiles() {
    static const std::vector<std::pair<std::string, Bytes>> files = [] {
        std::vector<std::pair<std::string, Bytes>> made;
        const std::string media = std::string(BRINVALE_TESTDATA_DIR) + "/media/";
        SavedMachine rig;
        StateManager& states = statesOf(rig.machine);
        MediaManager& manager = mediaOf(rig.machine);
        made.emplace_back("ready", states.saveToBuffer());

        manager.cartridgePath = media + "extrom_generic_crt.crt";
        manager.attachCartridge();
        runFrames(rig.machine, 3);
        made.emplace_back("cartridge", states.saveToBuffer());
        rig.restore();

        manager.enableReu(1);
        runFrames(rig.machine, 3);
        made.emplace_back("reu", states.saveToBuffer());
        manager.disableReu();
        rig.restore();

        // The shorter of the project's tapes: a state's tape is read and decoded whole on every load.
    manager.tapePath = media + "testtape-c64-pal-turbo.tap";
        manager.insertTape();
        manager.tapePlay();
        runFrames(rig.machine, 3);
        made.emplace_back("tape", states.saveToBuffer());
        rig.restore();
        return made;
    }();
    return files;
}

void seedState(const std::string& folder) {
    for (const auto& [name, bytes] : stateSeedFiles()) writeBytes(folder + "/" + name + ".c64s", stateSketchOf(bytes, stateBase()));
}

}  // namespace fuzz

// A save-state file loaded from the menu into a machine at READY. A refused file must leave the
// machine exactly as it was (a full save before and after tells); an accepted one must leave a
// machine that runs. The input is a sketch of the file (StateSketch.h). Built for both programs'
// cores.
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <utility>

#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "tests/fuzz/DiskSketch.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/fuzz/StateSketch.h"
#include "tests/fuzz/Ide64Image.h"
#include "tests/support/CrtWriter.h"
#include "video/Vic.h"

namespace fuzz {

namespace {

// The machine under test sits at another moment than the seeds (a few frames on, a byte changed),
// so a partly applied file shows in the save after it.
struct StateMachine : SavedMachine {
    StateMachine() : SavedMachine(Start::Ready, configureDriveRoms) {
        runFrames(machine, 5);
        machine.parts().memory->pokeRam(0xC000, 0x42);
        keepMoment();
    }
};

// The disks of the drive seeds: a state names its disks by path, and the inputs a corpus or
// tests/fuzz/regressions keeps must find them from process to process, so they sit in a folder of a
// fixed name (beside the scratch folders). Each process writes them anew, freshly formatted (an
// input may have had a drive write to one), through a file of its own renamed into place: two
// processes never see half a disk. Empty where the core formats no image of the type.
std::string stateDisk(DiskImageType type, const std::string& name) {
    namespace fs = std::filesystem;
    const Bytes& image = blankImage(type);
    if (image.empty()) return {};
    const fs::path folder = scratch().path().parent_path() / "brinvale-fuzz-state-disks";
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string own = scratch().file(name);
    writeBytes(own, image);
    fs::rename(own, folder / name, error);
    if (error) fault("the state seeds' disk could not be put in place: " + (folder / name).string());
    return (folder / name).string();
}

// The longest state file the target reads through the file itself.
constexpr size_t kShortStateFile = 4096;

StateMachine& stateMachine() {
    static StateMachine machine;
    return machine;
}

// The machine's state with the cartridge at `path` plugged in and run for a frame (with the IDE64's
// hard-disk image, when there is one, opened first and read from for a few frames); empty when the
// cartridge is refused.
Bytes cartridgeState(SavedMachine& rig, const std::string& path, const std::string& hardDisk = {}) {
    MediaManager& media = mediaOf(rig.machine);
    media.cartridgePath = path;
    media.attachCartridge();
    if (!media.cartridgeAttached) return {};
    if (!hardDisk.empty() && media.ide64.ide64LoadImage(0, hardDisk, true)) runFrames(rig.machine, 6);
    runFrames(rig.machine, 1);
    Bytes state = statesOf(rig.machine).saveToBuffer();
    if (!hardDisk.empty()) media.ide64.ide64EjectImage(0);
    rig.restore();
    return state;
}

// A CRT of the hardware type with two 8 KB banks at $8000, as the cartridge target's seeds are.
std::string cartridgeOfType(uint16_t type) {
    CrtWriter image;
    image.hardwareType(type).lines(0, 1);
    for (uint16_t bank = 0; bank < 2; ++bank) image.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type)));
    const std::string path = scratch().file("type" + std::to_string(type) + ".crt");
    image.writeTo(path);
    return path;
}

// The IDE64 with the project's assembled ROM, and a small hard-disk image for it.
std::pair<std::string, std::string> ide64Media() {
    const std::string cartridge = scratch().file("state-ide64.crt");
    if (!writeIde64Cartridge(cartridge)) return {};
    Bytes disk(64 * 512);
    for (size_t i = 0; i < disk.size(); ++i) disk[i] = uint8_t(i / 512 * 7 + i);
    const std::string hardDisk = scratch().file("state-ide64.hdd");
    writeBytes(hardDisk, disk);
    return {cartridge, hardDisk};
}

// The machine with every cartridge kind it takes plugged in and run (a CRT of each hardware type),
// and with the IDE64 reading its hard disk: each kind's own chunk inside the cartridge's. Made once
// per process: their chunks are in the sketches' base, so that a seed keeps only the edges of its
// cartridge's ROM and RAM.
const std::vector<std::pair<std::string, Bytes>>& cartridgeSeedFiles() {
    static const std::vector<std::pair<std::string, Bytes>> files = [] {
        std::vector<std::pair<std::string, Bytes>> made;
        SavedMachine rig;
        for (uint16_t type = 1; type <= 85; ++type) {
            Bytes state = cartridgeState(rig, cartridgeOfType(type));
            if (!state.empty()) made.emplace_back("cartridge" + std::to_string(type), std::move(state));
        }
        const auto [ide64, hardDisk] = ide64Media();
        if (!ide64.empty()) {
            Bytes state = cartridgeState(rig, ide64, hardDisk);
            if (!state.empty()) made.emplace_back("ide64", std::move(state));
        }
        return made;
    }();
    return files;
}

// The chunks a sketch's references name: those of the seed files.
const ChunkBase& stateBase() {
    static const ChunkBase base = [] {
        std::vector<Bytes> files;
        for (const auto& [name, bytes] : stateSeedFiles()) files.push_back(bytes);
        for (const auto& [name, bytes] : cartridgeSeedFiles()) files.push_back(bytes);
        return chunkBaseOf(files);
    }();
    return base;
}

}  // namespace

size_t mutateState(uint8_t* data, size_t size, size_t maxSize, unsigned seed, DefaultMutate mutate) {
    return mutateStateSketch(data, size, maxSize, seed, stateBase(), {}, mutate);
}

size_t mutateStateVideo(uint8_t* data, size_t size, size_t maxSize, unsigned seed, DefaultMutate mutate) {
    static const ChunkMutation video{{"VIC0", "VICX"}, 2};
    return mutateStateSketch(data, size, maxSize, seed, stateBase(), video, mutate);
}

void runState(Input input) {
    quietStandardStreams();
    static Bytes file;
    expandStateSketch(input, stateBase(), file);
    // The file the input stands for, written where BRINVALE_FUZZ_STATE_FILE names, and the program
    // ends: a sketch's references name the seeds' chunks of today, the file stands alone (to keep
    // under tests/fuzz/regressions, or to load into the emulator by hand).
    static const char* const standsFor = std::getenv("BRINVALE_FUZZ_STATE_FILE");
    if (standsFor != nullptr) {
        writeBytes(standsFor, file);
        std::exit(0);
    }
    StateMachine& rig = stateMachine();
    StateManager& states = statesOf(rig.machine);
    // The machine as the input finds it: saved again only after an accepted file ran it (a refused
    // one, checked below, left it as it was). Both saves keep their buffers from input to input.
    static StateWriter before(StateManager::kFileVersion), after(StateManager::kFileVersion);
    if (before.buffer().empty()) states.writeState(before);
    // The bytes as the menu's load reads them from the file (the same reader behind both); a short
    // file in eight (by the input's length) through the file itself, for the file's own checks (a
    // whole state read from a file is a fresh block of a few hundred kilobytes, which costs more than
    // its load under the sanitizers).
    const bool throughFile = input.size() % 8 == 0 && file.size() <= kShortStateFile;
    const bool accepted = throughFile ? states.load(inputFile(file, "input.c64s")) : states.loadFromBytes(file, "input.c64s");
    if (!accepted) {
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
        const std::string media = TestData::path("media/");
        SavedMachine rig(SavedMachine::Start::Ready, configureDriveRoms);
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

        // A program writing the video chip's registers on twenty lines of every frame, stopped on
        // one of them: at READY the chip's register-write logs are empty, here they hold the frame's
        // writes so far, some on the line in progress, and sprites show there.
        const Bytes program = readBytes(std::string(BRINVALE_MACHINE_ASM_DIR) + "/vicwrites.prg");
        if (!rig.machine.startPrg(program)) fault("missing assembled program vicwrites.prg");
        runFrames(rig.machine, 3);
        for (int step = 0; step < 20000 && rig.machine.parts().vic->rasterLine != 158; ++step) runAccepted(rig.machine, 10);
        runAccepted(rig.machine, 40);
        made.emplace_back("vicwrites", states.saveToBuffer());
        rig.restore();

        // A drive of each model on the bus, a disk of its own in it and its motor on (the drives
        // run the project's test ROMs): their chunks, and the media record that names the disks.
        const std::tuple<int, DiskImageType, const char*> drives[] = {
            {1, DiskImageType::D64, "1541.d64"}, {2, DiskImageType::D71, "1571.d71"}, {3, DiskImageType::D81, "1581.d81"}};
        for (const auto& [model, type, name] : drives) {
            const std::string disk = stateDisk(type, name);
            if (disk.empty()) continue;
            manager.disks.attachDisk(8, model, disk);
            Drive* drive = rig.machine.parts().drives[8].get();
            if (drive == nullptr || !drive->hasDisk()) fault(std::string("the drive seed's disk was refused: ") + name);
            drive->motorOn();
            runFrames(rig.machine, 3);
            made.emplace_back(std::string("drive") + std::to_string(model), states.saveToBuffer());
            rig.restore();
        }
        return made;
    }();
    return files;
}

void seedStateVideo(const std::string& folder) {
    for (const auto& [name, bytes] : stateSeedFiles()) {
        if (name == "ready" || name == "vicwrites") writeBytes(folder + "/" + name + ".c64s", stateSketchOf(bytes, stateBase()));
    }
}

void seedState(const std::string& folder) {
    for (const auto& [name, bytes] : stateSeedFiles()) writeBytes(folder + "/" + name + ".c64s", stateSketchOf(bytes, stateBase()));
    for (const auto& [name, bytes] : cartridgeSeedFiles())
        writeBytes(folder + "/" + name + ".c64s", stateSketchOf(bytes, stateBase()));
}

}  // namespace fuzz

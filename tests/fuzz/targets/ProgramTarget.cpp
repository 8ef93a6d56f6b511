// A PRG or P00 file loaded from the menu into a machine at READY: checked, the machine reset, and
// (the count-down cut short) written into memory and started, then run a frame. And the same file
// read by a media manager with nothing behind it but the memory and its PLA.
#include <algorithm>
#include <filesystem>

#include "board/Memory.h"
#include "board/PLA.h"

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

void runProgram(Input input) {
    quietStandardStreams();
    static SavedMachine rig;
    rig.begin();
    MediaManager& media = mediaOf(rig.machine);
    media.programPath = inputFile(input, "input.prg");
    if (!media.loadProgram(false)) return;
    rig.accepted();
    media.autoloadCountdown = 0;
    media.tickAutoload();
    runFrames(rig.machine, 1);
}

namespace {

struct LoneMemory {
    LoneMemory()
        : media(nullptr, nullptr, nullptr, nullptr, &memory, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, "", "", "", "", {}, {}) {
        memory.pla = &pla;
    }
    Memory memory;
    PLA pla;
    MediaManager media;
};

}  // namespace

void runProgramParse(Input input) {
    quietStandardStreams();
    static LoneMemory rig;
    MediaManager& media = rig.media;
    const std::vector<uint8_t> before = rig.memory.ram;
    media.programPath = inputFile(input, "parse.prg");
    if (!media.loadProgram(false)) {
        if (media.programPending) fault("a refused program is still pending");
        return;
    }
    if (rig.memory.ram != before) fault("an accepted program was written before its time");
    media.autoloadCountdown = 0;
    media.tickAutoload();
    // Accepted: its bytes are in RAM at its load address, below $D000 and above $DFFF alike.
    MediaManager::ProgramLayout layout;
    std::string problem;
    if (!MediaManager::programLayout(media.programImage, layout, problem)) fault("an accepted program has no layout");
    if (layout.loadAddress + layout.length > 0x10000 || layout.offset + layout.length != input.size())
        fault("the program's layout leaves the file or the address space");
    const bool basic = layout.loadAddress == 0x0801;
    for (size_t i = 0; i < layout.length; ++i) {
        const uint16_t address = uint16_t(layout.loadAddress + i);
        const bool pointers = basic && (address == 0x2B || address == 0x2C || (address >= 0x2D && address <= 0x32) ||
                                        address == 0xC6 || (address >= 0x0277 && address <= 0x027A));
        if (address >= 0xD000 && address <= 0xDFFF) continue;
        if (!pointers && rig.memory.ram[address] != input[layout.offset + i]) fault("a program byte did not arrive");
    }
}

void seedProgram(const std::string& folder) {
    namespace fs = std::filesystem;
    // The smallest few real-machine test programs, and one of them again as a P00.
    std::vector<std::pair<uintmax_t, fs::path>> programs;
    std::error_code error;
    for (fs::recursive_directory_iterator it(std::string(BRINVALE_TESTDATA_DIR) + "/testprogs", error), end;
         it != end && !error; it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".prg") programs.emplace_back(it->file_size(), it->path());
    }
    std::sort(programs.begin(), programs.end());
    for (size_t i = 0; i < programs.size() && i < 12; ++i) {
        const fs::path& path = programs[i * (programs.size() / 12)].second;
        std::error_code ignored;
        fs::copy_file(path, folder + "/" + std::to_string(i) + "-" + path.filename().string(),
                      fs::copy_options::overwrite_existing, ignored);
        if (i == 0) {
            Bytes p00 = {'C', '6', '4', 'F', 'i', 'l', 'e', 0};
            for (char c : std::string("FUZZ")) p00.push_back(uint8_t(c));
            p00.resize(26, 0);
            const Bytes program = readBytes(path.string());
            p00.insert(p00.end(), program.begin(), program.end());
            writeBytes(folder + "/program.p00", p00);
        }
    }
}

}  // namespace fuzz

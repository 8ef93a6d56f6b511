// A PRG or P00 file loaded from the menu into a machine at READY: checked, the machine reset, and
// (the count-down cut short) written into memory and started, then run a frame.
#include <algorithm>
#include <filesystem>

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

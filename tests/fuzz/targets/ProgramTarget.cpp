// A PRG or P00 file loaded from the menu into a machine at READY: checked, the machine reset, and
// (the count-down cut short) written into memory and started, then run on a while. And the same file
// read by a media manager with nothing behind it but the memory and its PLA: loaded plain, then with
// a cartridge that is kept (the bytes go through the processor's view) and one that is not.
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
    runAccepted(rig.machine);
}

namespace {

struct LoneMemory {
    LoneMemory()
        : media(nullptr, nullptr, nullptr, nullptr, &memory, &pla, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, "", "", "", "", {}, {}) {
        memory.pla = &pla;
        resetPort();
    }
    // The processor port as the KERNAL leaves it: a kept cartridge's load writes through the
    // processor's view, where a program over $0000-$0001 moves it, and the next input must not
    // find it moved.
    void resetPort() {
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x37);
    }
    Memory memory;
    PLA pla;
    MediaManager media;
};

// Where a program's byte may read other than the file has it after the load: the processor port
// (a write there sets the port, the RAM cell keeps the bus), the I/O area, and BASIC's pointers and
// keyboard buffer that a program at $0801 has set after it.
bool settledByLoad(uint16_t address, bool basic, bool throughProcessor) {
    if (address >= 0xD000 && address <= 0xDFFF) return true;
    if (throughProcessor && address <= 0x0001) return true;
    return basic && (address == 0x2B || address == 0x2C || (address >= 0x2D && address <= 0x32) || address == 0xC6 ||
                     (address >= 0x0277 && address <= 0x027A));
}

void checkArrived(const LoneMemory& rig, Input input, const MediaManager::ProgramLayout& layout,
                  bool throughProcessor) {
    const bool basic = layout.loadAddress == 0x0801;
    for (size_t i = 0; i < layout.length; ++i) {
        const uint16_t address = uint16_t(layout.loadAddress + i);
        if (!settledByLoad(address, basic, throughProcessor) && rig.memory.ram[address] != input[layout.offset + i])
            fault("a program byte did not arrive");
    }
}

}  // namespace

void runProgramParse(Input input) {
    quietStandardStreams();
    static LoneMemory rig;
    MediaManager& media = rig.media;
    const std::vector<uint8_t> before = rig.memory.ram;
    media.cartridgeAttached = false;
    media.programPath = inputFile(input, "parse.prg");
    if (!media.loadProgram(false)) {
        if (media.programPending) fault("a refused program is still pending");
        media.tickAutoload();
        if (rig.memory.ram != before) fault("a refused program was written");
        return;
    }
    // The count-down's last pass leaves memory alone; the pass after it writes the program, once.
    media.autoloadCountdown = 1;
    media.tickAutoload();
    if (rig.memory.ram != before) fault("an accepted program was written before its time");
    media.tickAutoload();
    if (!media.programInjected) fault("the count-down ran out and nothing was written");
    media.tickAutoload();
    // Accepted: its bytes are in RAM at its load address, below $D000 and above $DFFF alike.
    MediaManager::ProgramLayout layout;
    std::string problem;
    if (!MediaManager::programLayout(media.programImage, layout, problem)) fault("an accepted program has no layout");
    if (layout.loadAddress + layout.length > 0x10000 || layout.offset + layout.length != input.size())
        fault("the program's layout leaves the file or the address space");
    checkArrived(rig, input, layout, false);

    // Again with a cartridge the user asked to keep: kept, no reset, and the bytes go through the
    // processor's view (a revision that does not keep it takes it out, and the bytes go to RAM).
    rig.resetPort();
    media.cartridgeAttached = true;
    if (!media.loadProgram(true) || media.cartridgeAttached != (media.keepCartridge == 1))
        fault("the cartridge's keeping and its slot disagree");
    media.autoloadCountdown = 0;
    media.tickAutoload();
    checkArrived(rig, input, layout, media.keepCartridge == 1);
    rig.resetPort();
    // And with a cartridge that is not kept: out it comes before the program goes in.
    media.cartridgeAttached = true;
    if (!media.loadProgram(false) || media.cartridgeAttached) fault("a cartridge not kept stayed in");
}

void seedProgram(const std::string& folder) {
    namespace fs = std::filesystem;
    // The smallest few real-machine test programs, and one of them again as a P00.
    std::vector<std::pair<uintmax_t, fs::path>> programs;
    std::error_code error;
    for (fs::recursive_directory_iterator it(TestData::path("testprogs"), error), end;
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

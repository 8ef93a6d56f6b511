#pragma once

// What every fuzz target shares: a scratch folder for the files a user would hand the emulator, a
// way to put the input there, quiet standard streams, and the project's own ROMs.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tests/support/TestData.h"

namespace fuzz {

using Input = std::span<const uint8_t>;
using Bytes = std::vector<uint8_t>;

// One folder per process, removed at exit: in shared memory where the system has it (every input is
// written there and read back, thousands of times a second; on a disk that is most of the time an
// input costs), else under the temporary folder.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "brinvale-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

inline void writeBytes(const std::string& path, Input bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input as the file `name` in the scratch folder; its path.
inline std::string inputFile(Input input, const std::string& name) {
    const std::string path = scratch().file(name);
    writeBytes(path, input);
    return path;
}

// The loaders report every refusal on standard error and standard output; at thousands of inputs a
// second that is most of the time spent. The sanitizers and libFuzzer write below these streams.
inline void quietStandardStreams() {
    std::cerr.setstate(std::ios::badbit);
    std::cout.setstate(std::ios::badbit);
}

// Stops the run with a report libFuzzer keeps as a crash, for a fault that does not trap by itself
// (a refused file that changed the machine, for instance).
[[noreturn]] inline void fault(const std::string& what) {
    std::fprintf(stderr, "fuzz target fault: %s\n", what.c_str());
    std::abort();
}

// Copies the test data's files with the extension (lower case, dot included; any case matches) and
// at most `largest` bytes into `folder`, named after their folder and file so none overwrites another.
inline void copyTestData(const std::string& folder, const std::string& extension, uintmax_t largest) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(TestData::dir(), error), end; it != end && !error; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::string suffix = it->path().extension().string();
        for (char& c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (suffix != extension || it->file_size() > largest) continue;
        const std::string name = it->path().parent_path().filename().string() + "-" + it->path().filename().string();
        std::error_code ignored;
        fs::copy_file(it->path(), folder + "/" + name, fs::copy_options::overwrite_existing, ignored);
    }
}

// The free C64 ROMs the tests boot with.
inline std::string freeRom(const char* name) { return TestData::path("roms-free/") + name; }

// A drive test ROM assembled from tests/iec: the 1541's two halves as they are, the 1571 and 1581
// file servers without their load address (written once into the scratch folder).
inline std::string driveRom1541(const char* half) {
    return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin";
}

inline std::string assembledDriveRom(const std::string& stem) {
    const std::string path = scratch().file(stem + ".rom");
    if (!std::filesystem::exists(path)) {
        const Bytes program = readBytes(std::string(BRINVALE_IEC_ASM_DIR) + "/" + stem + ".prg");
        if (program.size() <= 2) {
            std::fprintf(stderr, "missing assembled drive ROM %s\n", stem.c_str());
            std::abort();
        }
        writeBytes(path, Input(program).subspan(2));
    }
    return path;
}

}  // namespace fuzz

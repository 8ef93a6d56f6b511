#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A 16 KB drive ROM the tests assemble (tests/differential/asm/<stem>.asm, $C000-$FFFF), split into
// the 1541's two 8 KB halves in a scratch folder that goes with the object.
class DriveRomHalves {
public:
    explicit DriveRomHalves(const std::string& stem) {
        std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + stem + ".prg", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char pattern[] = "/tmp/brinvale-driverom-XXXXXX";
        if (bytes.size() != 2 + 0x4000 || mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        std::ofstream(lo(), std::ios::binary).write(bytes.data() + 2, 0x2000);
        std::ofstream(hi(), std::ios::binary).write(bytes.data() + 2 + 0x2000, 0x2000);
    }
    ~DriveRomHalves() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    DriveRomHalves(const DriveRomHalves&) = delete;
    DriveRomHalves& operator=(const DriveRomHalves&) = delete;

    bool ready() const { return !dir.empty(); }
    std::string lo() const { return (dir / "lo.bin").string(); }
    std::string hi() const { return (dir / "hi.bin").string(); }

private:
    std::filesystem::path dir;
};

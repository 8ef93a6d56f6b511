#include "board/MemoryStorage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "diagnostics/RegularFile.h"

MemoryStorage::MemoryStorage()
    : ram(ramSize, 0),
      basicRom(basicRomSize, 0),
      kernalRom(kernalRomSize, 0),
      charRom(charRomSize, 0),
      colorRam(colorRamSize, 0) {}

bool MemoryStorage::loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath) {
    romProblem_.clear();
    refusal_.clear();
    fillPowerOnPattern();
    return loadRomFile(basicPath, basicRom, basicRomSize, "BASIC") &&
           loadRomFile(kernalPath, kernalRom, kernalRomSize, "Kernal") &&
           loadRomFile(charPath, charRom, charRomSize, "CHAR");
}

// Two bytes $00, four $FF, two $00, repeated, and inverted in every other 16 KB ($4000-$7FFF,
// $C000-$FFFF): the pattern a C64C with 41464 DRAMs shows, one that the programs probing
// uninitialised memory all accept. The RAM under the I/O area holds it too, so $D011 and $D012
// read there with the I/O switched out give $FF and $00.
void MemoryStorage::fillPowerOnPattern() {
    // Eight bytes laid down, then copied over each 16 KB block in doubling runs: a byte-by-byte loop
    // over 64 KB was most of what a program load's reset cost in the sanitized builds.
    constexpr size_t kBlock = 0x4000;
    constexpr std::array<uint8_t, 8> kUnit = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    for (size_t block = 0; block + kBlock <= ram.size(); block += kBlock) {
        uint8_t* const start = ram.data() + block;
        const uint8_t flip = (block & kBlock) != 0 ? 0xFF : 0x00;
        for (size_t i = 0; i < kUnit.size(); ++i) start[i] = uint8_t(kUnit[i] ^ flip);
        for (size_t filled = kUnit.size(); filled < kBlock; filled *= 2) std::memcpy(start + filled, start, filled);
    }
}

bool MemoryStorage::loadRomFile(const std::string& path, std::vector<uint8_t>& buffer, size_t size,
                                const std::string& name) {
    const auto refuse = [this, &path](const std::string& message) {
        refusal_ = message;
        romProblem_ = message;
        if (romProblem_.find(path) == std::string::npos) romProblem_ += " (" + path + ")";
        return false;
    };
    if (const std::string refusal = RegularFile::refusal(name + " ROM file", path); !refusal.empty())
        return refuse("Error: " + refusal);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) return refuse("Unable to open " + name + " ROM file: " + path);
    const std::streamoff length = file.tellg();
    if (length < 0) return refuse("Error: Failed to read " + name + " ROM file: " + path);
    if (static_cast<uint64_t>(length) != size) {
        return refuse("Error: " + name + " ROM file is not correct size! Expected " + std::to_string(size) +
                      " bytes, got " + std::to_string(length) + " bytes.");
    }
    // Read into a scratch buffer so a failing read leaves the previous image in place.
    std::vector<uint8_t> image(size);
    file.seekg(0, std::ios::beg);
    file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size));
    if (!file) return refuse("Error: Failed to read " + name + " ROM file: " + path);
    // Copy without resizing: the ROM buffers keep their fixed lengths whatever the caller passed.
    std::copy_n(image.begin(), std::min(image.size(), buffer.size()), buffer.begin());
    return true;
}

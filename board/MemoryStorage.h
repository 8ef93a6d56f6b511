#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The mainboard's memory chips: the 64 KB of DRAM, the BASIC, KERNAL and character ROMs and the
// 1 KB colour RAM. The buffers keep their lengths for the object's life, so every index the map
// masks to a buffer stays inside it; a ROM image is copied in, never swapped.
class MemoryStorage {
public:
    static constexpr size_t ramSize = 65536;
    static constexpr size_t basicRomSize = 8192;
    static constexpr size_t kernalRomSize = 8192;
    static constexpr size_t charRomSize = 4096;
    static constexpr size_t colorRamSize = 1024;

    MemoryStorage();

    // Fills the RAM with its power-on pattern and reads the three ROMs. A ROM whose file cannot be
    // read keeps the image it had; romProblem() then names the file, refusal() is the line to log.
    bool loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath);
    bool loadRomFile(const std::string& path, std::vector<uint8_t>& buffer, size_t size, const std::string& name);
    const std::string& romProblem() const { return romProblem_; }
    const std::string& refusal() const { return refusal_; }

    std::vector<uint8_t> ram;
    std::vector<uint8_t> basicRom;
    std::vector<uint8_t> kernalRom;
    std::vector<uint8_t> charRom;
    std::vector<uint8_t> colorRam;

private:
    void fillPowerOnPattern();

    std::string romProblem_;
    std::string refusal_;
};

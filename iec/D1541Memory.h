#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "iec/D1541VIA.h"
#include "iec/DriveMemoryBase.h"

class D1541;
class Logger;
class StateReader;
class StateWriter;

// The 1541 processor's address space: 2 KB of RAM at $0000, VIA 1 at $1800 and VIA 2 at $1C00
// (each repeating every 16 bytes over 1 KB), and the 16 KB ROM from two 8 KB halves at $C000 and
// $E000. Below $8000 the board decodes only A0-A12, so RAM and VIAs repeat every 8 KB. Where nothing
// answers ($0800-$17FF and its repeats, $8000-$BFFF) no chip drives the data bus: a read finds the
// byte the bus carried last, and a write goes nowhere.
class D1541Memory final : public DriveMemoryBase {
public:
    static constexpr size_t kRamSize = 2048;
    static constexpr size_t kRomHalf = 8192;

    D1541Memory();
    // The read pages point into this object's own arrays.
    D1541Memory(const D1541Memory&) = delete;
    D1541Memory& operator=(const D1541Memory&) = delete;

    void attach(D1541* owner);
    // RAM and ROM read through one table look-up; the processor itself takes those bytes from the
    // fast pages and calls here only for the VIAs and the open pages.
    uint8_t read(uint16_t address) override {
        if (const uint8_t* page = pageTable.reads[address >> 8]) return lastBusValue = page[address & 0xFF];
        return readChips(address);
    }
    void write(uint16_t address, uint8_t value) override;
    void tick(int cycles) override;
    void reset();
    // The two 8 KB halves, or with no `hiPath` one 16 KB image of both.
    bool loadRoms(const std::string& loPath, const std::string& hiPath);
    bool loadRomFile(const std::string& path, std::array<uint8_t, kRomHalf>& buffer, const std::string& label);
    bool loadWholeRom(const std::string& path);

    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    Logger* log = nullptr;
    D1541* drive = nullptr;
    D1541VIA via1;
    D1541VIA via2;
    std::array<uint8_t, kRamSize> ram{};
    std::array<uint8_t, kRomHalf> romLo{};
    std::array<uint8_t, kRomHalf> romHi{};
    // The byte the data bus carried last: every access leaves its byte there, the processor's direct
    // ones included.
    uint8_t lastBusValue = 0xFF;

private:
    // A file of exactly `size` bytes; false (and a log line) for any other.
    bool readRom(const std::string& path, size_t size, const std::string& label, std::vector<uint8_t>& bytes);
    // A VIA register access (the drive first brings its chips up to the processor's cycle), or the
    // bus as it stands where nothing answers.
    uint8_t readChips(uint16_t address);
    static bool isVia(uint16_t address) { return address < 0x8000 && (address & 0x1800) == 0x1800; }
    static bool isRam(uint16_t address) { return address < 0x8000 && (address & 0x1800) == 0; }
};

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "iec/D1571CIAChip.h"
#include "iec/D1571VIA.h"
#include "iec/DriveMemoryBase.h"
#include "iec/DriveRomImage.h"
#include "iec/FDC177x.h"

class D1571;
class StateReader;
class StateWriter;

// The 1571 processor's address space: 2 KB of RAM (again at $0800), VIA 1 from $1000, VIA 2 from
// $1C00, the WD1770 at $2000, the CIA at $4000 and the ROM from $8000. Nothing is unmapped.
class D1571Memory final : public DriveMemoryBase {
public:
    static constexpr size_t kRamSize = 2048;

    D1571Memory();
    // The fast pages point into this object's own arrays.
    D1571Memory(const D1571Memory&) = delete;
    D1571Memory& operator=(const D1571Memory&) = delete;

    uint8_t read(uint16_t address) override {
        uint8_t value;
        if (address >= 0x8000) value = rom[address - 0x8000u];
        else if (address < 0x1000) value = ram[address & 0x07FF];
        else value = readChip(address);
        lastBusValue = value;
        return value;
    }
    void write(uint16_t address, uint8_t value) override;
    void tick(int cycles) override;

    void attach(D1571* owner);
    void reset();
    bool loadRom(const std::string& path);

    // The untagged payload inside the drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    D1571VIA via1;
    D1571VIA via2;
    D1571CIAChip cia;
    FDC177x fdc;
    D1571* drive = nullptr;
    uint8_t lastBusValue = 0xFF;
    std::array<uint8_t, kRamSize> ram{};
    DriveRomImage::Bytes rom{};

private:
    uint8_t readChip(uint16_t address);
    void resetChips();
};

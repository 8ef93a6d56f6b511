#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "iec/D1581CIA.h"
#include "iec/DriveMemoryBase.h"
#include "iec/DriveRomImage.h"
#include "iec/FDC177x.h"

class CPU;
class D1581;
class StateReader;
class StateWriter;

// The 1581 processor's address space: 8 KB of RAM, the CIA at $4000, the WD1772 at $6000 and the
// ROM from $8000. $2000-$3FFF has nothing on it and reads what the last access left on the bus.
class D1581Memory final : public DriveMemoryBase {
public:
    static constexpr size_t kRamSize = 8192;

    D1581Memory();
    // The fast pages point into this object's own arrays.
    D1581Memory(const D1581Memory&) = delete;
    D1581Memory& operator=(const D1581Memory&) = delete;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    void tick(int cycles) override;

    void attach(D1581* owner);
    void reset();
    bool loadRom(const std::string& path);

    // The untagged payload inside the drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    CPU* processor = nullptr;
    D1581CIA cia;
    FDC177x fdc;
    D1581* drive = nullptr;
    uint8_t lastBusValue = 0xFF;
    std::array<uint8_t, kRamSize> ram{};
    DriveRomImage::Bytes rom{};

private:
    void resetChips();
    // The caller of the current subroutine, from the return address on the stack page.
    uint16_t callerAddress() const;
};

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "iec/DriveCIA.h"
#include "iec/DriveMemoryBase.h"
#include "iec/DriveRomImage.h"
#include "iec/FDC177x.h"

class D1581;
class StateReader;
class StateWriter;

// The 1581 processor's address space: 8 KB of RAM, the CIA at $4000, the WD1772 at $6000 and the
// ROM from $8000. $2000-$3FFF has nothing on it and reads what the last access left on the bus.
class D1581Memory final : public DriveMemoryBase {
public:
    static constexpr size_t kRamSize = 8192;
    static constexpr uint16_t kSectorLength = 512;

    D1581Memory() { fdc.sectorLength = kSectorLength; }

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    // The chips count the cycles, then the drive's interrupt input follows them.
    void tick(int cycles) override;
    // The same, with the CIA's inputs taken as last refreshed (the drive refreshes them once per run:
    // nothing its processor does changes what the port table reads).
    void advanceChips(uint32_t cycles);

    void attach(D1581* owner);
    void reset();
    bool loadRom(const std::string& path);

    // The untagged payload inside the drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    // The 1581's port wiring: side, disk ready, motor, device switches and lamps on port A; the bus
    // lines and write protection on port B.
    static const DriveCIAPortHost kPortHost;

    // How many more cycles the chips can count without an event, kept between steps so the drive's
    // clocking need not ask them every time; any register write, reset or load makes it unknown.
    uint32_t quietCycles() {
        if (!quietKnown) {
            quietLeft = std::min(cia.quietCycles(), fdc.quietCycles());
            quietKnown = true;
        }
        return quietLeft;
    }
    void forgetQuiet() { quietKnown = false; }

    DriveCIA cia;
    FDC177x fdc;
    D1581* drive = nullptr;
    uint8_t lastBusValue = 0xFF;
    std::array<uint8_t, kRamSize> ram{};
    DriveRomImage::Bytes rom{};

private:
    uint32_t quietLeft = 0;
    bool quietKnown = false;
};

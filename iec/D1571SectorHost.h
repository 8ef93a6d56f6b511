#pragma once

#include <cstdint>

#include "iec/FloppyControllerHost.h"

class D1571;

// The 1571's WD1770 reaching the disk: its track and sector registers address 256-byte blocks of the
// image in the drive (the controller knows nothing of the GCR surface), and every access leaves its
// result in the drive's lastError.
class D1571SectorHost final : public FloppyControllerHost {
public:
    explicit D1571SectorHost(D1571& owner) : drive(owner) {}

    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override;

private:
    D1571& drive;
};

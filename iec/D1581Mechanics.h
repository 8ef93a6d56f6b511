#pragma once

#include <cstdint>

#include "iec/FloppyControllerHost.h"

class D1581;

// The 1581's mechanics as its WD1772 sees them: the motor, the side the CIA selects, the disk and its
// write protection, and the head's track. A controller sector of 512 bytes is two 256-byte blocks of
// the D81 image; an access sets the drive's status and moves the menu's position to it.
class D1581Mechanics final : public FloppyControllerHost {
public:
    // Menu snapshots for which the ACT lamp stays lit after a sector access.
    static constexpr int32_t kActivitySnapshots = 80;
    // The sector operations' status values (kept in the Drive's diskLoaded field).
    static constexpr int32_t kStatusReading = 2;
    static constexpr int32_t kStatusFailed = 5;

    explicit D1581Mechanics(D1581& owner) : drive(owner) {}

    // ---- Floppy controller side: 512-byte sectors 1-10 as two D81 blocks ----
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override { return writeProtect; }
    int currentSide() const override { return side & 1; }
    uint8_t headTrack() const override { return headTrackValue; }
    void setHeadTrack(uint8_t track) override { headTrackValue = track; }

    bool motorRunning = false;
    uint8_t side = 0;
    bool diskPresent = false;
    bool writeProtect = false;
    int32_t lastError = 0;
    uint8_t headTrackValue = 17;
    uint8_t sectorValue = 0;
    mutable int32_t activityCountdown = 0;

private:
    // The two image blocks of a controller sector, or false for a sector number outside 1-10.
    bool blocksOf(int track, unsigned sector, uint8_t& imageTrack, uint8_t& firstBlock) const;
    bool sectorFailed(int32_t error);
    void sectorDone(int track, unsigned sector);

    D1581& drive;
};

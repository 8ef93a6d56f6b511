#pragma once

#include <cstdint>
#include <string>

#include "iec/DriveBase.h"
#include "iec/DriveCommandState.h"
#include "iec/GCRDiskSurface.h"

// What the 1541 and 1571 share: the GCR mechanics and the command bookkeeping. The surface turns
// under a head the disk VIA steps through four phases, in the density zone that VIA selects, with
// the motor it switches; a flush first writes the changed tracks back into the image. While the
// drive's lamp is lit the menu follows the head.
class GCRDrive : public DriveBase, public DriveCommandState {
public:
    // ---- Drive ----
    bool hasDisk() const override { return diskSurface.diskPresent; }
    uint8_t currentTrack() const override { return uint8_t(diskSurface.trackIndex); }
    uint8_t currentSector() const override { return diskSurface.currentSector; }
    void motorOn() override { diskSurface.motorRunning = true; }
    void motorOff() override { diskSurface.motorRunning = false; }
    bool isMotorOn() const override { return diskSurface.motorRunning; }
    DriveStatus status() const override { return driveStatus; }
    void discardSurfaceWrites() override;

    // ---- Called by the disk-controller VIA ----
    void stepHead(uint8_t oldPhase, uint8_t newPhase);
    void setDensity(uint8_t zone) { diskSurface.density = uint8_t(zone & 3); }
    void setWriteMode(bool on) { diskSurface.setWriteMode(on); }

    // While the lamp is lit the menu shows the head's track, and the sector it was lit on.
    void followLamp(bool led) {
        if (led) {
            shownTrack = uint8_t(diskSurface.trackIndex);
            if (!prevLed) shownSector = diskSurface.currentSector;
        }
        prevLed = led;
    }

    GCRDiskSurface& surface() { return diskSurface; }
    const GCRDiskSurface& surface() const { return diskSurface; }

    DriveStatus driveStatus = DriveStatus::IDLE;
    bool prevLed = false;

protected:
    // `sides`: the sets of tracks the surface caches.
    GCRDrive(int device, const char* chunkTag, int sides);

    void writeBackMedium() override { diskSurface.flushDirtyTracks(); }
    // LISTEN: this drive listens on a fresh channel whose secondary address is due.
    void openListenChannel();
    // The secondary address has come.
    void takeSecondary(uint8_t secondary);
    // The held image on the surface, turning from the start of a fresh cache.
    void insertSurface();
    // The surface empty, the head and the menu back on track 18, the drive idle.
    void emptySurface();
    GCRDiskSurface diskSurface;
};

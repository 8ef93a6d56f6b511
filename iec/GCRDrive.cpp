/*
 * Moves the head, swaps disks and records bus addressing for a GCR drive, with the surface holding
 * the real head position and shownTrack and shownSector as the menu's copies, rewritten after a
 * step and on emptying.
 */
#include "iec/GCRDrive.h"

#include "iec/G64.h"

GCRDrive::GCRDrive(int device, const char* chunkTag, int sides) : DriveBase(device, chunkTag), diskSurface(sides) {}

void GCRDrive::stepHead(uint8_t oldPhase, uint8_t newPhase) {
    diskSurface.stepHead(oldPhase, newPhase);
    shownTrack = uint8_t(diskSurface.trackIndex);
    shownSector = diskSurface.currentSector;
}

void GCRDrive::insertSurface() {
    // The cast gives null for an image that is not a G64, so the surface then gets the layout
    // alone.
    diskSurface.setImage(layout, dynamic_cast<G64*>(mountedImage.get()));
    diskSurface.diskPresent = true;
    diskSurface.clearTrackCaches();
}

void GCRDrive::discardSurfaceWrites() { diskSurface.clearTrackCaches(); }

void GCRDrive::emptySurface() {
    diskSurface.setImage(nullptr, nullptr);
    diskSurface.clearState();
    diskSurface.diskPresent = false;
    diskSurface.trackIndex = 17;
    diskSurface.currentSector = 0;
    shownTrack = 17;
    shownSector = 0;
    driveStatus = DriveStatus::IDLE;
}

void GCRDrive::openListenChannel() {
    listening = true;
    talking = false;
    beginListenChannel();
    // 255 stands until takeSecondary stores the address received.
    secondaryAddress = 255;
}

void GCRDrive::takeSecondary(uint8_t secondary) {
    secondaryAddress = secondary;
    awaitingSecondary = false;
    secondaryReceived = true;
}

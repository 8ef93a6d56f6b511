#pragma once

#include <cstdint>

// The drive side of a WD177x: it maps the controller's track and sector registers onto blocks of
// the mounted image.
class FloppyControllerHost {
public:
    virtual ~FloppyControllerHost() = default;
    virtual bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) = 0;
    virtual bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) = 0;
    virtual bool isWriteProtected() const = 0;
    virtual int currentSide() const { return 0; }
    virtual uint8_t headTrack() const { return 0; }
    virtual void setHeadTrack(uint8_t track) { (void)track; }
};

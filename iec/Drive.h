#pragma once

#include <cstdint>
#include <string>

#include "iec/Peripheral.h"

// Drive models as saved and shown: 1 1541, 2 1571, 3 1581.
enum class DriveModel : int32_t { None = 0, D1541 = 1, D1571 = 2, D1581 = 3 };

// The common base of the disk drives on the serial bus. (Least form from the machine assembly: the
// operations the media manager, the bus clocking and the run loop rely on.)
class Drive : public Peripheral {
public:
    ~Drive() override = default;

    // False, after the drive's own message on standard error, when the image cannot be used.
    virtual bool loadDisk(const std::string& path) = 0;
    virtual void ejectDisk() = 0;
    // Writes modified disk data back to the image file.
    virtual void flushDisk() = 0;
    virtual bool hasDisk() const = 0;
    virtual DriveModel driveModel() const = 0;
    virtual std::string mountedImagePath() const = 0;
    // Re-reads the bus lines into the drive's interface chip.
    virtual void syncBusLines() = 0;
    // The drive's own clock: 1000000 Hz for the 1541 and 1571, 2000000 Hz for the 1581.
    virtual double clockHz() const = 0;
    // Runs the drive for this many of its own cycles.
    virtual void tick(uint32_t cycles) = 0;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "iec/Drive.h"
#include "iec/IDriveIndicatorView.h"
#include "iec/IDrivePositionView.h"
#include "iec/IDriveUiView.h"

class CBMImage;
class DriveMemoryBase;

// What the 1541, 1571 and 1581 have alike: a 6510 of their own on the model's memory map with one
// interrupt line, the image in the drive and its path, the ATN, CLK and DATA levels last taken from
// the bus and the drive's SRQ output, the track and sector the menu shows, and running behind the
// machine. A model adds its chips, its mechanics and what it does with the lines.
class DriveBase : public Drive, public IDriveIndicatorView, public IDrivePositionView, public IDriveUiView {
public:
    ~DriveBase() override;

    // ---- Bus device ----
    bool srqAsserted() override { return srqLowFlag; }
    void setSrqOutput(uint8_t value) override { srqLowFlag = value != 0; }
    const std::string& imagePath() const override { return mountedPath; }

    // ---- Drive ----
    // One answer for the bus side and the menu.
    bool hasDisk() const override = 0;
    std::string mountedImagePath() const override { return hasDisk() ? mountedPath : std::string(); }
    // The levels on the bus while attached; those last taken in when not.
    bool atnLow() const override;
    bool clkLow() const override;
    bool dataLow() const override;
    bool srqLow() const override { return srqLowFlag; }
    // Every model runs behind the machine and catches up when the machine next touches the lines:
    // its outputs reach the machine only through the levels CIA2 reads (the 1581's SRQ moves only
    // while its CIA shifts out, which a C64 cannot clock in; such edges arrive when it catches up).
    bool runsDeferred() const override { return true; }
    CPU* cpu() override { return &cpuCore; }

    // ---- Views for the menu ----
    bool hasPosition() const override { return true; }
    int track() const override { return shownTrack + 1; }
    int sector() const override { return shownSector; }

    CPU& processor() { return cpuCore; }
    const IRQLine& interruptLine() const { return irqLine; }
    Disk* disk() { return mountedImage.get(); }

    bool lineAtnLow = false;
    bool lineClkLow = false;
    bool lineDataLow = false;
    bool srqLowFlag = false;
    uint8_t shownTrack = 17;
    uint8_t shownSector = 0;

protected:
    explicit DriveBase(int device);
    // Puts the processor on the model's memory map and its interrupt line; the map must already know
    // the drive.
    void wireProcessor(DriveMemoryBase& map);
    // Writes the disk back and lets go of the image; false, with everything kept, when the disk has
    // changes that could not be saved.
    bool releaseImage();
    void holdImage(std::unique_ptr<Disk> opened, CBMImage* openedLayout, const std::string& path);

    CPU cpuCore;
    IRQLine irqLine;
    std::unique_ptr<Disk> mountedImage;
    CBMImage* layout = nullptr;
    std::string mountedPath;
};

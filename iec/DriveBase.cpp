#include "iec/DriveBase.h"

#include "iec/CBMImage.h"
#include "iec/DriveMemoryBase.h"

DriveBase::DriveBase(int device) { deviceNumber = device; }

DriveBase::~DriveBase() = default;

bool DriveBase::atnLow() const { return bus != nullptr ? !bus->atnLevel : lineAtnLow; }
bool DriveBase::clkLow() const { return bus != nullptr ? !bus->clkLevel : lineClkLow; }
bool DriveBase::dataLow() const { return bus != nullptr ? !bus->dataLevel : lineDataLow; }

void DriveBase::wireProcessor(DriveMemoryBase& map) {
    cpuCore.bus = &map;
    cpuCore.irqLine = &irqLine;
}

bool DriveBase::releaseImage() {
    flushDisk();
    if (keepsUnsavedDisk(mountedImage.get())) return false;
    mountedImage.reset();
    layout = nullptr;
    mountedPath.clear();
    return true;
}

void DriveBase::holdImage(std::unique_ptr<Disk> opened, CBMImage* openedLayout, const std::string& path) {
    mountedImage = std::move(opened);
    layout = openedLayout;
    mountedPath = path;
}

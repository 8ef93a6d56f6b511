#include "iec/DriveMedia.h"

#include <filesystem>
#include <iostream>

#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/G64.h"

bool DriveMedia::load(Drive& drive, const std::string& path) {
    const DiskImageType type = DiskFactory::typeFromExtension(path);
    if (!drive.supportsImageType(type)) {
        drive.loadResult = 1;
        drive.diskLoaded = 0;
        std::cerr << "Drive: format not supported for '" << path << "'\n";
        return false;
    }
    std::unique_ptr<Disk> opened = imageOfKind(drive, type);
    if (!opened) {
        drive.loadResult = 1;
        drive.diskLoaded = 0;
        std::cerr << "Drive: no disk implementation for '" << path << "'\n";
        return false;
    }
    if (!opened->load(path)) {
        // The image has said why on standard error; the media manager tells the window.
        drive.loadResult = 3;
        drive.diskLoaded = 0;
        keepSpare(drive, std::move(opened), type);
        return false;
    }
    drive.checkedImage = std::move(opened);
    drive.checkedPath = path;
    drive.mountDisk(path);
    drive.checkedImage.reset();
    drive.checkedPath.clear();
    // The model may still refuse (an old disk that cannot be saved stays).
    if (!drive.hasDisk() || drive.mountedImagePath() != path) {
        drive.loadResult = 3;
        drive.diskLoaded = 0;
        return false;
    }
    drive.loadResult = 0;
    drive.diskLoaded = 1;
    return true;
}

std::unique_ptr<Disk> DriveMedia::imageOfKind(Drive& drive, DiskImageType kind) {
    if (drive.spareImage && drive.spareKind == kind) return std::move(drive.spareImage);
    return DiskFactory::makeImage(kind);
}

void DriveMedia::keepSpare(Drive& drive, std::unique_ptr<Disk> image, DiskImageType kind) {
    if (!image) return;
    drive.spareImage = std::move(image);
    drive.spareKind = kind;
}

bool DriveMedia::saveModified(Drive& drive, Disk* disk, const std::string& path) {
    if (disk == nullptr || path.empty() || !disk->modified) return true;
    if (disk->save(path)) {
        disk->modified = false;
        // An image read from this file before (one checked for a mount) no longer holds what it holds.
        if (drive.checkedImage && sameFile(drive.checkedPath, path)) {
            drive.checkedImage.reset();
            drive.checkedPath.clear();
        }
        return true;
    }
    std::cerr << "Drive " << drive.deviceNumber << ": unable to save '" << path << "'; the changes stay in the drive\n";
    return false;
}

std::unique_ptr<Disk> DriveMedia::openReplacement(Drive& drive, const std::string& path, CBMImage*& layout,
                                                  Disk* current) {
    // The disk going out is written back before the one coming in is read: when that is the same
    // file again (a save state puts its disks in anew), the drive then holds what was just saved,
    // and not the file as it was before, which it would write back over those changes later.
    if (drive.hasDisk()) {
        drive.flushDisk();
        if (keepsUnsaved(drive, current)) return nullptr;
    }
    return openForMount(drive, path, layout);
}

bool DriveMedia::sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

std::unique_ptr<Disk> DriveMedia::openForMount(Drive& drive, const std::string& path, CBMImage*& layout) {
    if (!drive.checkedImage || drive.checkedPath != path) return DiskFactory::openLayoutImage(path, layout);
    std::unique_ptr<Disk> opened = std::move(drive.checkedImage);
    drive.checkedPath.clear();
    layout = dynamic_cast<CBMImage*>(opened.get());
    // As DiskFactory::openLayoutImage: a G64 has no sector layout, the drive turns its tracks as they are.
    if (layout == nullptr && dynamic_cast<G64*>(opened.get()) == nullptr) return nullptr;
    return opened;
}

bool DriveMedia::keepsUnsaved(const Drive& drive, const Disk* disk) {
    if (disk == nullptr || !disk->modified) return false;
    std::cerr << "Drive " << drive.deviceNumber << ": the disk stays in the drive until it can be saved\n";
    return true;
}

#include "iec/DriveMedia.h"

#include <filesystem>
#include <iostream>

#include "diagnostics/FileIdentity.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/G64.h"

bool DriveMedia::load(Drive& drive, const std::string& path) {
    drive.diskRefusal.clear();
    const DiskImageType type = DiskFactory::typeFromExtension(path);
    std::unique_ptr<Disk> opened = drive.supportsImageType(type) ? imageOfKind(drive, type) : nullptr;
    if (!opened) return refused(drive, modelRefusal(drive.driveModel(), path), kNotTaken);
    if (!opened->load(path)) {
        const std::string why = opened->error();
        keepSpare(drive, std::move(opened), type);
        return refused(drive, why);
    }
    drive.checkedImage = std::move(opened);
    drive.checkedPath = path;
    drive.mountDisk(path);
    drive.checkedImage.reset();
    drive.checkedPath.clear();
    // The model may still refuse (an old disk that cannot be saved stays); the mount has said why.
    if (!drive.hasDisk() || drive.mountedImagePath() != path) return refused(drive, drive.diskRefusal);
    drive.loadResult = 0;
    drive.diskLoaded = 1;
    return true;
}

bool DriveMedia::refused(Drive& drive, const std::string& why, int32_t result) {
    drive.loadResult = result;
    drive.diskLoaded = 0;
    drive.diskRefusal = why;
    return false;
}

std::string DriveMedia::modelRefusal(DriveModel model, const std::string& path) {
    const char* takes = model == DriveModel::D1541   ? "A 1541 takes only D64 and G64 images"
                        : model == DriveModel::D1571 ? "A 1571 takes only D64 and D71 images"
                        : model == DriveModel::D1581 ? "A 1581 takes only D81 images"
                                                     : "The drive takes only D64 images";
    return "Error: " + std::string(takes) + " (" + path + ")";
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

bool DriveMedia::saveModified(Drive& drive, Disk* disk, std::string& path) {
    if (disk == nullptr || path.empty() || !disk->modified) return true;
    // The drive writes its whole copy back: over a file someone else wrote since the drive read it,
    // that would take their writes away. A file gone since is only made again.
    const FileIdentity now = FileIdentity::of(path);
    const bool writtenElsewhere = drive.diskFileSeen.present() && now.present() && !now.unchangedSince(drive.diskFileSeen);
    const std::string target = writtenElsewhere ? freeNameBeside(path, drive.deviceNumber) : path;
    if (!target.empty() && disk->save(target)) {
        disk->modified = false;
        // An image read from this file before (one checked for a mount) no longer holds what it holds.
        if (drive.checkedImage && FileIdentity::sameFile(drive.checkedPath, target)) {
            drive.checkedImage.reset();
            drive.checkedPath.clear();
        }
        drive.diskFileSeen = FileIdentity::of(target);
        if (writtenElsewhere) {
            drive.notice = "Drive " + std::to_string(drive.deviceNumber) + ": '" + path +
                           "' was written by someone else since the drive read it; the drive's disk is saved as '" +
                           target + "' instead";
            std::cerr << drive.notice << "\n";
            path = target;
        }
        return true;
    }
    std::cerr << "Error: Drive " << drive.deviceNumber << ": unable to save '" << path << "'"
              << (writtenElsewhere ? " (written by someone else since the drive read it)" : "")
              << "; the changes stay in the drive\n";
    return false;
}

std::string DriveMedia::freeNameBeside(const std::string& path, int device) {
    namespace fs = std::filesystem;
    const fs::path original(path);
    const std::string stem = (original.parent_path() / original.stem()).string() + "-drive" + std::to_string(device);
    const std::string extension = original.extension().string();
    for (int copy = 1; copy <= kMaxCopiesBeside; ++copy) {
        const std::string name = stem + (copy == 1 ? "" : "-" + std::to_string(copy)) + extension;
        std::error_code error;
        if (fs::symlink_status(name, error).type() == fs::file_type::not_found) return name;
    }
    return {};
}

std::unique_ptr<Disk> DriveMedia::openReplacement(Drive& drive, const std::string& path, CBMImage*& layout,
                                                  Disk* current) {
    // The disk going out is written back before the one coming in is read: when that is the same
    // file again (a save state puts its disks in anew), the drive then holds what was just saved,
    // and not the file as it was before, which it would write back over those changes later.
    if (drive.hasDisk()) {
        drive.flushDisk();
        if (current != nullptr && current->modified) {
            drive.diskRefusal = "Error: Drive " + std::to_string(drive.deviceNumber) +
                                " keeps its disk until its changes can be saved; this one does not go in (" + path + ")";
            return nullptr;
        }
    }
    return openForMount(drive, path, layout);
}

std::unique_ptr<Disk> DriveMedia::openForMount(Drive& drive, const std::string& path, CBMImage*& layout) {
    drive.diskRefusal.clear();
    std::unique_ptr<Disk> opened;
    if (drive.checkedImage && drive.checkedPath == path) {
        opened = std::move(drive.checkedImage);
        drive.checkedPath.clear();
    } else {
        opened = DiskFactory::makeImage(DiskFactory::typeFromExtension(path));
        if (!opened) {
            drive.diskRefusal = modelRefusal(drive.driveModel(), path);
            return nullptr;
        }
        if (!opened->load(path)) {
            drive.diskRefusal = opened->error();
            return nullptr;
        }
    }
    layout = dynamic_cast<CBMImage*>(opened.get());
    // A G64 has no sector layout: the drive turns its tracks as they are.
    if (layout == nullptr && dynamic_cast<G64*>(opened.get()) == nullptr) return nullptr;
    return opened;
}

bool DriveMedia::keepsUnsaved(const Drive& drive, const Disk* disk) {
    if (disk == nullptr || !disk->modified) return false;
    std::cerr << "Drive " << drive.deviceNumber << ": the disk stays in the drive until it can be saved\n";
    return true;
}

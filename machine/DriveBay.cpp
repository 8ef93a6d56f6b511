// The drives 8 to 11 as the user changes them: a drive of the asked model is created for the first
// disk, a disk is checked against the model before it goes in, and a drive leaves with its disk.

#include "machine/DriveBay.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

#include "diagnostics/RegularFile.h"
#include "iec/D1541.h"
#include "iec/D1541Memory.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/DriveMedia.h"
#include "iec/DriveRomImage.h"
#include "iec/IDriveIndicatorView.h"
#include "iec/IDrivePositionView.h"
#include "iec/IDriveUiView.h"
#include "iec/IECBUS.h"
#include "machine/ImageHolders.h"
#include "machine/MediaManager.h"
#include "machine/MenuViews.h"

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Why the first of these ROM files (each to be `size` bytes) cannot be the drive's ROM, in the words
// of the loader's own check; empty when none fails it.
std::string firstRefusal(std::initializer_list<std::string> paths, uint64_t size) {
    for (const std::string& path : paths) {
        if (std::string problem = DriveRomImage::fileProblem(path, {size}); !problem.empty()) return problem;
    }
    return {};
}

}  // namespace

DriveBay::DriveBay(MediaManager& media) : media_(media) {}

bool DriveBay::imageFitsDrive(int driveModel, const std::string& extension) {
    if (extension.size() != 4) return false;
    const std::string lower = lowerCase(extension);
    switch (driveModel) {
    case 1: return lower == ".d64" || lower == ".g64";
    case 2: return lower == ".d64" || lower == ".d71";
    case 3: return lower == ".d81";
    default: return false;
    }
}

bool DriveBay::deviceRequestFits(int device, int driveModel, const std::string& path) {
    if (path.empty() || device < 8 || device > 11 || driveModel < 1 || driveModel > 3) return false;
    if (imageFitsDrive(driveModel, MediaManager::lowerExtension(path))) return true;
    media_.report(DriveMedia::modelRefusal(static_cast<DriveModel>(driveModel), path));
    return false;
}

std::string DriveBay::anotherModel(int device) {
    return "Error: Drive " + std::to_string(device) + ": holds another drive model; eject it first";
}

std::unique_ptr<Drive> DriveBay::startDrive(int device, int driveModel) {
    try {
        switch (driveModel) {
        case 1: return std::make_unique<D1541>(device, media_.drive1541LoRom, media_.drive1541HiRom);
        case 2: return std::make_unique<D1571>(device, media_.drive1571Rom);
        case 3: return std::make_unique<D1581>(device, media_.drive1581Rom);
        default: return nullptr;
        }
    } catch (const std::runtime_error&) {
        // A drive that cannot start leaves the slot empty; the machine runs on without it.
        const std::string roms1541 = media_.drive1541HiRom.empty()
                                         ? "1541.ROM '" + media_.drive1541LoRom + "'"
                                         : "1541.LO.ROM '" + media_.drive1541LoRom + "', 1541.HI.ROM '" + media_.drive1541HiRom + "'";
        const std::string roms = driveModel == 1   ? roms1541
                                 : driveModel == 2 ? "1571.ROM '" + media_.drive1571Rom + "'"
                                                   : "1581.ROM '" + media_.drive1581Rom + "'";
        const std::string why =
            driveModel == 1 ? (media_.drive1541HiRom.empty() ? firstRefusal({media_.drive1541LoRom}, 2 * D1541Memory::kRomHalf)
                                                              : firstRefusal({media_.drive1541LoRom, media_.drive1541HiRom},
                                                                             D1541Memory::kRomHalf))
                            : DriveRomImage::fileProblem(driveModel == 2 ? media_.drive1571Rom : media_.drive1581Rom,
                                                         {DriveRomImage::kSize, DriveRomImage::kSize / 2});
        media_.report("Error: Unable to start drive, ROM not loaded! Drive " + std::to_string(device) + ": model " +
                      std::string(driveModel == 1 ? "1541" : driveModel == 2 ? "1571" : "1581") + ", " + roms +
                      (why.empty() ? "" : ": " + why));
        return nullptr;
    }
}

Drive* DriveBay::placeDrive(int device, std::unique_ptr<Drive> drive) {
    std::unique_ptr<Drive>& slot = (*media_.drives)[size_t(device)];
    slot = std::move(drive);
    if (media_.iecBus != nullptr) media_.iecBus->attach(device, slot.get());
    for (int other = 8; other <= 11; ++other) {
        if (auto& each = (*media_.drives)[size_t(other)]) each->syncBusLines();
    }
    if (media_.requestBusReset) media_.requestBusReset();
    return slot.get();
}

Drive* DriveBay::driveFor(int device, int driveModel) {
    std::unique_ptr<Drive>& slot = (*media_.drives)[size_t(device)];
    if (slot) return slot.get();
    std::unique_ptr<Drive> started = startDrive(device, driveModel);
    return started ? placeDrive(device, std::move(started)) : nullptr;
}

// A drive started for the disk goes on the bus only with the disk in it: a refused disk leaves the
// bay, the bus and the drives already there as they were.
void DriveBay::attachDisk(int device, int driveModel, const std::string& path) {
    media_.lastMessage.clear();
    if (media_.drives == nullptr || !deviceRequestFits(device, driveModel, path)) return;
    // In the words the image would refuse it in, before a drive is started for it.
    if (const std::string refusal = RegularFile::refusal("Disk image", path); !refusal.empty()) {
        media_.report("Error: " + refusal);
        return;
    }
    if (!media_.holders.fileIsFree(ImageHolders::drive(device), path)) return;
    std::unique_ptr<Drive> started;
    Drive* drive = (*media_.drives)[size_t(device)].get();
    if (drive == nullptr) {
        started = startDrive(device, driveModel);
        drive = started.get();
    }
    if (drive == nullptr) return;
    if (static_cast<int>(drive->driveModel()) != driveModel) {
        media_.report(anotherModel(device));
        return;
    }
    if (!drive->loadDisk(path)) {
        const std::string refusal = std::exchange(drive->diskRefusal, std::string());
        media_.report(refusal.empty() ? "Error: Drive " + std::to_string(device) + " cannot use the disk (" + path + ")" : refusal);
        return;
    }
    if (started) placeDrive(device, std::move(started));
    media_.diskAttached = true;
    media_.diskPath = "Drive " + std::to_string(device) + ": " + path;
}

bool DriveBay::fitDrive(int device, int driveModel) {
    media_.lastMessage.clear();
    if (media_.drives == nullptr || device < 8 || device > 11 || driveModel < 1 || driveModel > 3) return false;
    const Drive* drive = driveFor(device, driveModel);
    if (drive == nullptr) return false;
    if (static_cast<int>(drive->driveModel()) == driveModel) return true;
    media_.report(anotherModel(device));
    return false;
}

void DriveBay::createBlankDisk(int device, int driveModel, const std::string& path) {
    media_.lastMessage.clear();
    if (media_.drives == nullptr || !deviceRequestFits(device, driveModel, path)) return;
    const std::string drive = "Drive " + std::to_string(device) + ": ";
    if (MediaManager::lowerExtension(path) == ".g64") {
        media_.report("Error: " + drive + "a blank disk is made as a D64, not as '" + path + "'");
        return;
    }
    if (const std::string refusal = RegularFile::refusal("Disk image", path); !refusal.empty()) {
        media_.report("Error: " + drive + "unable to create the blank disk: " + refusal);
        return;
    }
    if (!media_.holders.fileIsFree(ImageHolders::drive(device), path)) return;
    const std::unique_ptr<Drive>& slot = (*media_.drives)[size_t(device)];
    if (slot && static_cast<int>(slot->driveModel()) != driveModel) {
        media_.report(anotherModel(device));
        return;
    }
    // Over the drive's own file, its disk goes out first, written back: that write-back must not
    // land on the blank.
    std::string takenOut;
    if (slot && slot->hasDisk() && media_.holders.holds(ImageHolders::drive(device), path)) {
        takenOut = slot->mountedImagePath();
        if (!takeOutDisk(device, *slot)) return;
    }
    const DiskImageType type = driveModel == 1   ? DiskImageType::D64
                               : driveModel == 2 ? DiskImageType::D71
                                                 : DiskImageType::D81;
    std::string why;
    if (!DiskFactory().createBlankImage(path, type, "BLANK", "00", why)) {
        // The disk taken out for the blank goes back in: the request changed nothing.
        if (!takenOut.empty()) slot->loadDisk(takenOut);
        media_.report("Error: " + drive + "unable to create the blank disk '" + path + "': " + why);
        return;
    }
    // The image is the user's as soon as it is made: a drive that cannot start (no drive ROM) keeps
    // it out of the drive, not off the disk.
    if (driveFor(device, driveModel) == nullptr) {
        media_.report(drive + "the blank disk '" + path + "' was made but is in no drive");
        return;
    }
    attachDisk(device, driveModel, path);
}

bool DriveBay::takeOutDisk(int device, Drive& drive) {
    drive.ejectDisk();
    if (!drive.hasDisk()) return true;
    media_.keep("Drive " + std::to_string(device) + ": the disk could not be saved and stays in the drive");
    return false;
}

void DriveBay::detachDrive(int device) {
    media_.lastMessage.clear();
    if (media_.drives == nullptr || device < 8 || device > 11) return;
    std::unique_ptr<Drive>& slot = (*media_.drives)[size_t(device)];
    if (!slot) return;
    // A disk whose changes could not be saved stays in; so does its drive.
    if (!takeOutDisk(device, *slot)) return;
    // The drive goes with its notice: the menu hears it now.
    media_.keep(slot->takeNotice());
    if (media_.iecBus != nullptr) media_.iecBus->detach(device);
    slot.reset();
}

void DriveBay::driveSnapshots(std::vector<DriveSnapshot>& list) const {
    list.clear();
    for (int device = 8; device <= 11; ++device) {
        DriveSnapshot entry;
        entry.driveNumber = device;
        Drive* drive = media_.drives ? (*media_.drives)[size_t(device)].get() : nullptr;
        if (drive != nullptr) {
            entry.present = true;
            if (auto* ui = dynamic_cast<IDriveUiView*>(drive)) {
                entry.modelName = ui->modelName();
                entry.diskPresent = ui->hasDisk();
                entry.imagePath = ui->mountedImagePath();
            } else {
                entry.diskPresent = drive->hasDisk();
                if (entry.diskPresent) entry.imagePath = drive->mountedImagePath();
            }
            const int model = static_cast<int>(drive->driveModel());
            entry.driveModel = model >= 1 && model <= 3 ? model : 0;
            if (auto* position = dynamic_cast<IDrivePositionView*>(drive)) {
                entry.hasPosition = position->hasPosition();
                entry.track = position->track();
                entry.sector = position->sector();
            }
            if (auto* lamps = dynamic_cast<IDriveIndicatorView*>(drive)) lamps->indicators(entry.lamps);
        }
        list.push_back(std::move(entry));
    }
}

void DriveBay::flushDrives() {
    if (media_.drives == nullptr) return;
    for (int device = 8; device <= 11; ++device) {
        if (auto& drive = (*media_.drives)[size_t(device)]) drive->flushDisk();
    }
}

std::vector<std::string> DriveBay::takeDriveNotices() {
    std::vector<std::string> notices;
    if (media_.drives == nullptr) return notices;
    for (int device = 8; device <= 11; ++device) {
        auto& drive = (*media_.drives)[size_t(device)];
        if (!drive) continue;
        std::string notice = drive->takeNotice();
        if (!notice.empty()) notices.push_back(std::move(notice));
    }
    return notices;
}

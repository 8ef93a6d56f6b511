#pragma once

#include <memory>
#include <string>
#include <vector>

class Drive;
class MediaManager;
struct DriveSnapshot;

// The user's requests for drives 8 to 11: inserting, creating and ejecting disks, the drive of the
// model a disk needs, and what the menu shows of the drives. Models are DriveModel codes (1 1541,
// 2 1571, 3 1581). It works on the media record and the drive slots of its manager, which also
// takes its refusals and notices for the menu.
class DriveBay {
public:
    explicit DriveBay(MediaManager& media);

    // A disk image is in one holder at a time (ImageHolders): a file another drive or an IDE64 unit
    // holds (by any spelling of its path) is refused, naming that holder. The file the drive itself
    // holds goes in again as it was saved: the drive's disk is written back first. A drive started
    // for a disk that is refused goes again: the bay is left as it was.
    void attachDisk(int device, int driveModel, const std::string& path);
    // A drive of the model in the slot, empty (one already there stays as it is); false, with the
    // message, when it cannot start or the slot holds another model.
    bool fitDrive(int device, int driveModel);
    // Makes a blank image of the model's format at `path` and puts it into the drive. The image is
    // made before the drive is started, so it stays (with a message) when the drive cannot start; a
    // slot holding another model, or a file another holder has, makes nothing. Over the file the
    // drive itself holds, that disk goes out first, so its write-back cannot land on the blank (and
    // goes back in when the blank cannot be made). A file that cannot be made is refused with the
    // system's reason.
    void createBlankDisk(int device, int driveModel, const std::string& path);
    void detachDrive(int device);
    void flushDrives();
    // What the drives have told standard error since the last call, for the menu.
    std::vector<std::string> takeDriveNotices();
    void driveSnapshots(std::vector<DriveSnapshot>& list) const;

    static bool imageFitsDrive(int driveModel, const std::string& extension);

private:
    // The drive in the slot, created for the model and put on the bus when the slot is empty; null
    // (with a message) when it cannot be started.
    Drive* driveFor(int device, int driveModel);
    // A drive of the model, not yet on the bus; null, with the message naming its ROM files and why
    // they fail, when it cannot start.
    std::unique_ptr<Drive> startDrive(int device, int driveModel);
    // Puts a started drive into the slot and on the bus; the bus is reset for it.
    Drive* placeDrive(int device, std::unique_ptr<Drive> drive);
    static std::string anotherModel(int device);
    // False for a request outside devices 8-11 or drive models 1-3; an image the model cannot use
    // is also reported.
    bool deviceRequestFits(int device, int driveModel, const std::string& path);
    // Ejects the drive's disk, written back; false, with the message, when it could not be saved and
    // stays in.
    bool takeOutDisk(int device, Drive& drive);

    MediaManager& media_;
};

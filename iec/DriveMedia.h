#pragma once

#include <memory>
#include <string>

#include "iec/DiskImageType.h"
#include "iec/DriveTypes.h"

class CBMImage;
class Disk;
class Drive;

// What every drive does with the image files of its disks: open one by its extension, write a
// changed disk back, and keep a disk in the drive while its changes cannot be saved. A disk that
// does not go in prints nothing here: its refusal waits in the drive's diskRefusal for whoever asked
// for it (the drive bay, a state's rollback), which reports it once. Failures to save are told on
// standard error with the drive's number.
class DriveMedia {
public:
    // Opens the image by its extension, checks that the model takes it and mounts it; false, with the
    // refusal in the drive's diskRefusal, when the image cannot be used (the drive keeps what it had).
    static bool load(Drive& drive, const std::string& path);
    // Saves a modified disk to its file; a failed save keeps the disk marked modified and says so.
    // True when nothing is left unsaved. An image the drive checked from that file for a mount is
    // dropped then: the mount reads the file as saved. A file written by someone else since the
    // drive read or saved it is left as they wrote it: the drive's copy goes to a new file beside
    // it, which `path` then names, and the drive says so.
    static bool saveModified(Drive& drive, Disk* disk, std::string& path);
    // The image for a mount, with the disk it replaces (`current`) written back first, before the
    // file is read; null, with the drive's diskRefusal, when the file cannot be used or the old disk
    // could not be saved (then it stays in the drive).
    static std::unique_ptr<Disk> openReplacement(Drive& drive, const std::string& path, CBMImage*& layout,
                                                 Disk* current);
    // The image for a mount of the file at `path`: the one a load has just read and checked from it,
    // or else the file opened by its extension; null, with the drive's diskRefusal, when the file is
    // refused or is neither a sector image nor a G64.
    static std::unique_ptr<Disk> openForMount(Drive& drive, const std::string& path, CBMImage*& layout);
    // The refusal of an image the model does not take, in the words every refusal of a disk uses.
    static std::string modelRefusal(DriveModel model, const std::string& path);
    // An empty image of the kind: the drive's spare when it is of that kind, else a new one (null for
    // a kind without an image class).
    static std::unique_ptr<Disk> imageOfKind(Drive& drive, DiskImageType kind);
    // Keeps an image no longer in use as the drive's spare, in place of the one it had.
    static void keepSpare(Drive& drive, std::unique_ptr<Disk> image, DiskImageType kind);
    // The answer to an eject whose flush failed: the disk stays in.
    static bool keepsUnsaved(const Drive& drive, const Disk* disk);

private:
    static constexpr int kMaxCopiesBeside = 99;
    // The drive's load result for an image the model does not take, and for one that failed.
    static constexpr int32_t kNotTaken = 1;
    static constexpr int32_t kFailed = 3;
    // The load refused: the drive's status words and its diskRefusal set; false.
    static bool refused(Drive& drive, const std::string& why, int32_t result = kFailed);
    // A name beside `path` for the drive's copy that names no file yet ("disk-drive8.d64", then
    // "disk-drive8-2.d64", ...); empty when none is free.
    static std::string freeNameBeside(const std::string& path, int device);
};

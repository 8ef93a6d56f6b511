#pragma once

#include <string>

// The earlier 1581 never saves a disk back: what it writes lives only in the image in memory. This
// keeps track of such writes and says so, on standard error and once for the menu, at the first
// write to a disk, when the disk leaves the drive and when the machine stops.
class D1581UnsavedChanges {
public:
    // A sector was written to the disk at `path`.
    void written(const std::string& path);
    // The disk leaves the drive (or another comes in): its changes are told and forgotten.
    void forget(bool mounted, const std::string& path);
    // Asked when the machine stops (and by a quit from the menu): said once, unless the disk is
    // written again.
    void stopping(bool mounted, const std::string& path);
    // What was said since the menu last asked; empty when nothing was.
    std::string takeNotice();

private:
    void tell(const std::string& path);

    // The disk was written since it went in; the machine's stop was told of it after the last write.
    bool unsavedWrites = false;
    bool stopToldSinceLastWrite = false;
    std::string notice;
};

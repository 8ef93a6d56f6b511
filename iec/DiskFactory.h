#pragma once

#include <memory>
#include <string>

#include "iec/Disk.h"
#include "iec/DiskImageType.h"

// Names the image kind of a file by its extension, makes the matching image object, and creates
// blank, formatted and saved images.
class DiskFactory {
public:
    virtual ~DiskFactory() = default;

    static DiskImageType typeFromExtension(const std::string& path);
    // An empty image object of the kind (D64, D71, D81, G64); none for any other kind.
    static std::unique_ptr<Disk> makeImage(DiskImageType type);
    // Formats a blank image with this name and ID and saves it to the path; none when either fails,
    // and `why` then says which: the format, or the file (the step that failed and what the system
    // answered, as "the temporary file '...' could not be created: Permission denied"). Prints
    // nothing: whoever asked reports it once.
    std::unique_ptr<Disk> createBlankImage(const std::string& path, DiskImageType type, const std::string& diskName,
                                           const std::string& diskId, std::string& why);
    std::unique_ptr<Disk> createBlankImage(const std::string& path, DiskImageType type, const std::string& diskName,
                                           const std::string& diskId);
};

/*
 * Picks the image class for a file name and creates blank, formatted image files. A type from
 * typeFromExtension selects the object in makeImage; createBlankImage formats that object in
 * memory first and touches the path only once the bytes are ready. The caller gets the image only
 * after its file has been written, otherwise null and a reason.
 */
#include "iec/DiskFactory.h"

#include <cctype>

#include "diagnostics/RegularFile.h"
#include "diagnostics/SafeFileWrite.h"
#include "iec/D64.h"
#include "iec/D71.h"
#include "iec/D81.h"
#include "iec/G64.h"

DiskImageType DiskFactory::typeFromExtension(const std::string& path) {
    // A shorter path has no room for a dot and three characters, and size() - 4 would wrap around.
    if (path.size() < 4) return DiskImageType::Other;
    std::string extension = path.substr(path.size() - 4);
    // Lower-casing makes ".D64" match too; the cast to unsigned char keeps tolower defined for
    // negative chars.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".d64") return DiskImageType::D64;
    if (extension == ".d71") return DiskImageType::D71;
    if (extension == ".d81") return DiskImageType::D81;
    if (extension == ".g64") return DiskImageType::G64;
    return DiskImageType::Other;
}

std::unique_ptr<Disk> DiskFactory::makeImage(DiskImageType type) {
    switch (type) {
    case DiskImageType::D64: return std::make_unique<D64>();
    case DiskImageType::D71: return std::make_unique<D71>();
    case DiskImageType::D81: return std::make_unique<D81>();
    case DiskImageType::G64: return std::make_unique<G64>();
    default: return nullptr;
    }
}

// For callers that need only success or failure: the reason is dropped.
std::unique_ptr<Disk> DiskFactory::createBlankImage(const std::string& path, DiskImageType type,
                                                    const std::string& diskName, const std::string& diskId) {
    std::string why;
    return createBlankImage(path, type, diskName, diskId, why);
}

// A blank is a sector image, whose file is its bytes as they are: written here, so that the reason a
// file cannot be made reaches the caller (the image's own save only prints it).
std::unique_ptr<Disk> DiskFactory::createBlankImage(const std::string& path, DiskImageType type,
                                                    const std::string& diskName, const std::string& diskId,
                                                    std::string& why) {
    why.clear();
    // A G64 is turned away here although makeImage knows it, because its file is not plain sector
    // bytes.
    std::unique_ptr<Disk> image = type == DiskImageType::G64 ? nullptr : makeImage(type);
    if (!image || !image->format(diskName, diskId) || image->rawImage().empty()) {
        why = "a blank image of this kind cannot be made";
        return nullptr;
    }
    if (const std::string refusal = RegularFile::refusal("Disk image", path); !refusal.empty()) {
        why = refusal;
        return nullptr;
    }
    const std::vector<uint8_t>& bytes = image->rawImage();
    // On failure `why` has been handed to the writer for its reason, and the formatted image is
    // destroyed on return.
    if (SafeFileWrite::replace(path, bytes.data(), bytes.size(), why) != SafeFileWrite::Outcome::Written) return nullptr;
    // File and memory now hold the same bytes, so nothing is left to save.
    image->modified = false;
    return image;
}

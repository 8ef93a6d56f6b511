#include "iec/DiskFactory.h"

#include <cctype>

#include "iec/D64.h"
#include "iec/D71.h"
#include "iec/D81.h"
#include "iec/G64.h"

DiskImageType DiskFactory::typeFromExtension(const std::string& path) {
    if (path.size() < 4) return DiskImageType::Other;
    std::string extension = path.substr(path.size() - 4);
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

std::unique_ptr<Disk> DiskFactory::createBlankImage(const std::string& path, DiskImageType type,
                                                    const std::string& diskName, const std::string& diskId) {
    std::unique_ptr<Disk> image = makeImage(type);
    if (!image) return nullptr;
    if (!image->format(diskName, diskId) || !image->save(path)) return nullptr;
    image->modified = false;
    return image;
}

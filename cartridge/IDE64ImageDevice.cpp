/*
 * Keeps a disk image in a byte vector and serves it by sector number. Loading, creating and
 * clearing each set the bytes, sector count, geometry, path and flags together, and sector access
 * is refused unless the count still matches the vector's size. Whether a path is set decides how a
 * write goes: without one it stays in memory and marks the image dirty, with one it must pass
 * through writeThrough first. Saving is what gives an image made in memory its path.
 */
#include "cartridge/IDE64ImageDevice.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "diagnostics/SafeFileWrite.h"

namespace {
constexpr uint32_t kSector = 512;
}  // namespace

IDE64ImageDevice::IDE64ImageDevice() = default;

uint16_t IDE64ImageDevice::sectorSize() {
    sectorSizeField = kSector;
    return kSector;
}

bool IDE64ImageDevice::isValid() const {
    return sectorSizeField != 0 && sectorCountField != 0 &&
           image.size() == static_cast<uint64_t>(sectorCountField) * sectorSizeField;
}

// A clean image counts as flushed, even a read-only or empty one. A dirty image without a path has
// nowhere to go and fails.
bool IDE64ImageDevice::flush() {
    if (!dirty) return true;
    if (readOnly || path.empty()) return false;
    return saveToFile(path);
}

// Takes exactly one sector per call. In an image of 2048 sectors the last lba is 2047, at byte
// offset 1048064; 2048 is refused.
bool IDE64ImageDevice::readSector(uint32_t lba, uint8_t* destination, uint32_t length) {
    if (destination == nullptr || length != sectorSizeField || !isValid() || lba >= sectorCountField) return false;
    std::memcpy(destination, image.data() + static_cast<uint64_t>(lba) * sectorSizeField, length);
    return true;
}

bool IDE64ImageDevice::writeSector(uint32_t lba, const uint8_t* source, uint32_t length) {
    if (source == nullptr || readOnly || length != sectorSizeField || !isValid() || lba >= sectorCountField) {
        return false;
    }
    uint8_t* target = image.data() + static_cast<uint64_t>(lba) * sectorSizeField;
    if (path.empty()) {
        std::memcpy(target, source, length);
        dirty = true;
        return true;
    }
    if (!writeThrough(lba, source)) return false;
    std::memcpy(target, source, length);
    // The file had everything else already, so after this sector the two agree again.
    dirty = false;
    return true;
}

bool IDE64ImageDevice::writeThrough(uint32_t lba, const uint8_t* source) {
    // Another holder may have the file the path names now; the image's own file, renamed away, is
    // no longer where the path leads.
    if (!FileIdentity::of(path).sameFileAs(fileSeen_)) return false;
    // In-out opening never creates the file: a deleted image fails here instead of growing a new one.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file.is_open()) return false;
    file.seekp(static_cast<std::streamoff>(static_cast<uint64_t>(lba) * sectorSizeField));
    file.write(reinterpret_cast<const char*>(source), sectorSizeField);
    // A buffered write can fail as late as the flush or the close, so the stream is checked after
    // both.
    file.flush();
    const bool ok = !file.fail();
    file.close();
    return ok && !file.fail();
}

IDE64DeviceInfo IDE64ImageDevice::describe() const {
    IDE64DeviceInfo info;
    info.valid = isValid();
    info.readOnly = readOnly;
    info.sectorCount = sectorCountField;
    info.sectorSize = sectorSizeField;
    info.cylinders = cylinders;
    info.heads = heads;
    info.sectorsPerTrack = sectorsPerTrack;
    info.serial = serial;
    info.firmware = firmware;
    info.model = model;
    return info;
}

bool IDE64ImageDevice::loadFromFile(const std::string& filePath, bool openReadOnly) {
    error_.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(filePath, error);
    if (error) return refuse("Cannot read the image: " + error.message());
    if (!std::filesystem::is_regular_file(status)) return refuse("The image is not a regular file");
    const uintmax_t size = std::filesystem::file_size(filePath, error);
    if (error) return refuse("Cannot read the image: " + error.message());
    if (const std::string problem = sizeProblem(size); !problem.empty()) return refuse(problem);
    std::ifstream in(filePath, std::ios::binary);
    if (!in.is_open()) return refuse("Cannot open the image");
    // Taken before the bytes are read: if the path is pointed at another file meanwhile, the
    // identities differ and later writes are refused.
    const FileIdentity seen = FileIdentity::of(filePath);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return refuse("Cannot read the image");
    // The old image is given up only here, after the last check that can refuse the file.
    image = std::move(bytes);
    takeImage(openReadOnly, filePath);
    // Must follow takeImage, which resets the identity.
    fileSeen_ = seen;
    return true;
}

bool IDE64ImageDevice::loadFromBytes(std::span<const uint8_t> bytes, bool openReadOnly) {
    error_.clear();
    if (const std::string problem = sizeProblem(bytes.size()); !problem.empty()) return refuse(problem);
    image.assign(bytes.begin(), bytes.end());
    takeImage(openReadOnly, std::string());
    return true;
}

bool IDE64ImageDevice::refuse(const std::string& why) {
    error_ = why;
    return false;
}

// 1000 bytes are refused for the 488 left over after one sector; exactly kMaxSectors sectors still
// pass.
std::string IDE64ImageDevice::sizeProblem(uintmax_t size) {
    if (size == 0) return "The image is empty";
    if (size % kSector != 0) return "The image is " + std::to_string(size) + " bytes, not whole 512-byte sectors";
    if (size / kSector > kMaxSectors) {
        return "The image has " + std::to_string(size / kSector) + " sectors, more than the " + std::to_string(kMaxSectors) +
               " an image may have";
    }
    return {};
}

// The image bytes must be in place first, since the sector count is taken from their size.
// sizeProblem has already capped that count, so it fits 32 bits.
void IDE64ImageDevice::takeImage(bool openReadOnly, const std::string& filePath) {
    sectorSizeField = kSector;
    setSectorCount(static_cast<uint32_t>(image.size() / kSector));
    dirty = false;
    readOnly = openReadOnly;
    path = filePath;
    fileSeen_ = FileIdentity();
}

bool IDE64ImageDevice::createBlank(uint32_t sectors, uint8_t fill) {
    if (sectors == 0 || sectors > kMaxSectors) return false;
    image.assign(static_cast<size_t>(sectors) * kSector, fill);
    sectorSizeField = kSector;
    setSectorCount(sectors);
    // A blank exists only in memory, so it starts out dirty and stays so until saveToFile
    // succeeds.
    dirty = true;
    readOnly = false;
    path.clear();
    fileSeen_ = FileIdentity();
    return true;
}

bool IDE64ImageDevice::saveToFile(const std::string& filePath) {
    std::string why;
    return saveToFile(filePath, why);
}

bool IDE64ImageDevice::saveToFile(const std::string& filePath, std::string& why) {
    if (!isValid()) {
        why = "the image holds no sectors";
        return false;
    }
    if (SafeFileWrite::replace(filePath, image.data(), image.size(), why) != SafeFileWrite::Outcome::Written) return false;
    dirty = false;
    path = filePath;
    // The save put a new file under this name, so its identity is read afresh; with the old one
    // the next writeThrough would refuse the sector.
    fileSeen_ = FileIdentity::of(filePath);
    return true;
}

void IDE64ImageDevice::clear() {
    // Swapping with an empty vector gives the memory back, where image.clear() could keep the
    // capacity.
    std::vector<uint8_t>().swap(image);
    path.clear();
    fileSeen_ = FileIdentity();
    sectorSizeField = kSector;
    setSectorCount(0);
    dirty = false;
    readOnly = false;
}

// One cylinder is 16 * 63 = 1008 sectors. Smaller disks report 1 instead of 0, and 66060288
// sectors would give 65536, too much for 16 bits, so the result stops at 65535. A full-size image
// of 2097152 sectors gives 2080; the 512 sectors left over are not covered by the geometry.
uint16_t IDE64ImageDevice::cylindersFor(uint32_t sectors) {
    if (sectors == 0) return 0;
    if (sectors <= 1007) return 1;
    if (sectors > 66060287) return 65535;
    return static_cast<uint16_t>(sectors / 1008);
}

void IDE64ImageDevice::setSectorCount(uint32_t sectors) {
    sectorCountField = sectors;
    heads = 16;
    sectorsPerTrack = 63;
    cylinders = cylindersFor(sectors);
}

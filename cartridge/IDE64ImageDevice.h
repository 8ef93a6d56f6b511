#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cartridge/IDE64BlockDevice.h"
#include "diagnostics/FileIdentity.h"

// A hard-disk image held whole in memory. Once the image has a file, every sector written goes to
// the file first and reaches memory only after the file took it (write-through), so the file never
// lags behind what the C64 was told was written. The sector goes only into the file the image was
// read from or saved to: a path that names another file since (the image's file renamed away or
// replaced) fails the write, as a path that names nothing does.
class IDE64ImageDevice : public IDE64BlockDevice {
public:
    // Images are held whole in memory; larger ones are refused by their size before any allocation.
    static constexpr uint32_t kMaxSectors = 2097152;  // 1 GiB

    IDE64ImageDevice();

    uint16_t sectorSize() override;
    bool flush() override;
    bool isReadOnly() const override { return readOnly; }
    bool isValid() const override;
    uint32_t sectorCount() const override { return sectorCountField; }
    uint16_t storedSectorSize() const override { return sectorSizeField; }
    bool readSector(uint32_t lba, uint8_t* destination, uint32_t length) override;
    bool writeSector(uint32_t lba, const uint8_t* source, uint32_t length) override;
    IDE64DeviceInfo describe() const override;

    // A refused file leaves the image the device had, and error() says why.
    bool loadFromFile(const std::string& filePath, bool openReadOnly);
    // The same as loadFromFile from an image's bytes in memory: a disk with no file behind it, whose
    // writes stay in memory.
    bool loadFromBytes(std::span<const uint8_t> bytes, bool openReadOnly);
    // Why the last load refused its file or bytes, one sentence without the file's name; empty after
    // a load that went well.
    const std::string& error() const { return error_; }
    bool createBlank(uint32_t sectors, uint8_t fill);
    // Writes the whole image through a temporary file renamed over `filePath`, so a failed save
    // leaves an existing file as it was; `why` then says which step failed and what the system
    // answered.
    bool saveToFile(const std::string& filePath);
    bool saveToFile(const std::string& filePath, std::string& why);
    void clear();

    bool isDirty() const { return dirty; }
    const std::string& imagePath() const { return path; }
    // The image's file as the device read or last saved it; absent while the image has no file.
    const FileIdentity& fileSeen() const { return fileSeen_; }
    uint16_t reportedCylinders() const { return cylinders; }
    uint16_t reportedHeads() const { return heads; }
    uint16_t reportedSectorsPerTrack() const { return sectorsPerTrack; }

    // Cylinders reported for a sector count at 16 heads and 63 sectors per track.
    static uint16_t cylindersFor(uint32_t sectors);

private:
    // Empty for a size an image may have; otherwise what is wrong with it.
    static std::string sizeProblem(uintmax_t size);
    bool refuse(const std::string& why);
    // The image just read becomes the disk, `filePath` its file (none when empty).
    void takeImage(bool openReadOnly, const std::string& filePath);
    void setSectorCount(uint32_t sectors);
    bool writeThrough(uint32_t lba, const uint8_t* source);

    std::vector<uint8_t> image;
    uint32_t sectorCountField = 0;
    uint16_t sectorSizeField = 512;
    bool dirty = false;
    bool readOnly = false;
    std::string path;
    FileIdentity fileSeen_;
    std::string error_;
    std::string serial = "IDE6400001";
    std::string firmware = "1.0";
    std::string model = "IDE64 Image Device";
    uint16_t cylinders = 0;
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A floppy image held whole in memory: a geometry (sectors per track and each track's byte offset)
// over the file's bytes, with blocks of the format's sector size (256 bytes unless it says
// otherwise) addressed by track and sector. Any bytes past the sector data (error information)
// stay in imageData and are written back as they were.
class Disk {
public:
    Disk() = default;
    virtual ~Disk() = default;
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    virtual bool load(const std::string& path) = 0;
    // Never truncates the old file first: a failed save leaves both the file and `modified` as they
    // were.
    virtual bool save(const std::string& path) = 0;
    virtual std::vector<uint8_t> listDirectory() = 0;
    virtual std::vector<uint8_t> readFile(const std::string& name) = 0;
    virtual bool writeFile(const std::string& name, const std::vector<uint8_t>& data) = 0;
    virtual bool deleteFile(const std::string& name) = 0;
    virtual bool renameFile(const std::string& oldName, const std::string& newName) = 0;
    virtual bool copyFile(const std::string& sourceName, const std::string& destinationName) = 0;
    virtual bool format(const std::string& diskName, const std::string& diskId) = 0;
    virtual bool finalizeFormat() = 0;
    virtual int sectorSize() const { return 256; }
    std::vector<uint8_t>& rawImage() { return imageData; }
    virtual uint16_t sectorsPerTrack(uint8_t track) const = 0;
    virtual bool validate() = 0;
    virtual bool allocateSector(uint8_t& outTrack, uint8_t& outSector) = 0;
    virtual void freeSector(uint8_t track, uint8_t sector) = 0;

    // The number of tracks of the loaded geometry.
    uint8_t trackCount() const { return static_cast<uint8_t>(trackSectors.size()); }

    bool modified = false;
    std::vector<uint32_t> trackSectors;
    std::vector<uint64_t> trackOffsets;
    std::vector<uint8_t> imageData;
};

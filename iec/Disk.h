#pragma once

#include <cstdint>
#include <functional>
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

    // Why the last load refused its file, one line ("Error: ...", naming the file when the load had
    // its path); empty after a load that went well. The image prints nothing: whoever asked for the
    // disk reports it once.
    const std::string& error() const { return error_; }

    bool modified = false;
    std::vector<uint32_t> trackSectors;
    std::vector<uint64_t> trackOffsets;
    std::vector<uint8_t> imageData;

protected:
    static constexpr const char* kEmpty = "The disk image is empty";

    // Keeps the refusal "Error: <reason> (<source>)", without the parentheses for bytes that came
    // from no file; false, for the caller to return.
    bool refuse(const std::string& reason, const std::string& source);
    void forgetError() { error_.clear(); }
    // Reads the whole file at `path` into `bytes`. An empty file is refused, and `sizeProblem` judges
    // any other size before a byte is read (empty: taken), so no file larger than an image of the
    // format is read into memory. False, with the refusal kept, for a path that names no regular
    // file, a file that cannot be opened or read, or a size refused.
    bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                       const std::function<std::string(uint64_t)>& sizeProblem);

private:
    std::string error_;
};

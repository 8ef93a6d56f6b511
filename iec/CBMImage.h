#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "iec/Disk.h"

// The Commodore DOS layout shared by the D64, D71 and D81 formats: blocks chained by a two-byte
// track/sector link, a block availability map (BAM) and a directory chain of 32-byte entries.
//
// Every walk along a chain visits each block at most once and checks each link before following it,
// so a damaged image ends the walk with a message instead of looping or reading outside the image.
// The file operations change the image all or nothing: a failed write or scratch leaves it as it was.
class CBMImage : public Disk {
public:
    // Where one track's BAM entry lives: the free count and the bit map (bit s mod 8 of byte
    // s div 8 set = sector s free) may sit in different blocks.
    struct BamEntry {
        uint8_t countTrack = 0;
        uint8_t countSector = 0;
        uint16_t countOffset = 0;
        uint8_t mapTrack = 0;
        uint8_t mapSector = 0;
        uint16_t mapOffset = 0;
        uint8_t mapBytes = 0;
    };

    enum class ChainEnd : uint8_t { Complete, Loop, BadLink };

    // Reads the file, checks its size through validate and lays out the tracks that size holds.
    bool load(const std::string& path) override;
    // The same as load, from an image file's bytes already in memory.
    bool loadBytes(std::span<const uint8_t> bytes);
    std::vector<uint8_t> listDirectory() override;
    std::vector<uint8_t> readFile(const std::string& name) override;
    bool writeFile(const std::string& name, const std::vector<uint8_t>& data) override;
    bool deleteFile(const std::string& name) override;
    bool renameFile(const std::string& oldName, const std::string& newName) override;
    bool copyFile(const std::string& sourceName, const std::string& destinationName) override;
    bool format(const std::string& diskName, const std::string& diskId) override;
    bool finalizeFormat() override { return true; }
    bool validate() override;
    bool allocateSector(uint8_t& outTrack, uint8_t& outSector) override;
    void freeSector(uint8_t track, uint8_t sector) override;

    virtual void buildTrackLayout() = 0;
    virtual void allocateBlankImage() = 0;
    virtual bool writeBAM(const std::string& diskName, const std::string& diskId) = 0;
    virtual bool writeEmptyDirectory() = 0;
    // The BAM entry of a track; false for a track the format's BAM does not cover.
    virtual bool bamEntry(uint8_t track, BamEntry& entry) const = 0;
    // The number of tracks an image file of this size holds; 0 for a size the format refuses.
    virtual unsigned tracksForImageSize(uint64_t size) const = 0;

    uint64_t sectorOffset(uint8_t track, uint8_t sector) const;
    std::vector<uint8_t> readSector(uint8_t track, uint8_t sector) const;
    bool writeSector(uint8_t track, uint8_t sector, const std::vector<uint8_t>& data);
    // Reads the file into the image and validates it, laying out no tracks.
    bool loadFile(const std::string& path);

    // The error byte an image keeps for a block after its sector data (one per block, in block
    // order): $01 or $00 for none, $02-$0B for DOS errors 20-29. 0 when the image keeps none.
    uint8_t errorByte(uint8_t track, uint8_t sector) const;

    // The sum of the free counts of every track the BAM covers (the directory track included).
    uint32_t freeBlocks() const;
    // Whether the block lies inside the geometry and the image bytes.
    bool validBlock(uint8_t track, uint8_t sector) const;

    // Calls visit(track, sector, block) for every block of the chain starting at the given block, in
    // chain order, until a block whose link track is 0. A link outside the image or back to a block
    // already visited ends the walk; a start track of 0 visits nothing.
    template <typename Visit>
    ChainEnd walkChain(uint8_t track, uint8_t sector, Visit&& visit) const {
        std::vector<bool> visited(totalBlocks(), false);
        while (track != 0) {
            if (!validBlock(track, sector)) {
                lastBadLink = {track, sector};
                return ChainEnd::BadLink;
            }
            const size_t index = blockIndex(track, sector);
            if (visited[index]) {
                lastBadLink = {track, sector};
                return ChainEnd::Loop;
            }
            visited[index] = true;
            const uint8_t* block = &imageData[sectorOffset(track, sector)];
            visit(track, sector, block);
            track = block[0];
            sector = block[1];
        }
        return ChainEnd::Complete;
    }

    std::vector<std::pair<uint8_t, uint8_t>> bamSectors;
    uint8_t directoryTrack = 0;
    uint8_t directorySector = 0;

protected:
    // What load and loadBytes share: the image from its file's bytes (`source` names them in messages).
    virtual bool loadImage(std::span<const uint8_t> bytes, const std::string& source);
    // Takes the bytes as the image if validate accepts them (`source` names them in the message).
    bool acceptBytes(std::span<const uint8_t> bytes, const std::string& source);
    bool isReservedBlock(uint8_t track, uint8_t sector) const;
    // Takes the lowest free sector at or above `firstSector` of the track; `useCount` false ignores
    // the free count (the D81's directory track).
    bool allocateInTrack(uint8_t track, uint8_t firstSector, bool useCount, uint8_t& outSector);
    uint8_t* block(uint8_t track, uint8_t sector);
    // trackSectors from sectorsPerTrack for tracks 1..count, trackOffsets as their running sums.
    void layoutTracks(unsigned count);
    // imageData as zero bytes for every block of the laid-out tracks.
    void zeroImageForLayout();
    // Writes imageData through a temporary file; empty data is refused as "not loaded".
    enum class SaveOutcome : uint8_t { Saved, NothingLoaded, OpenFailed, WriteFailed };
    SaveOutcome saveImage(const std::string& path) const;
    // A zero block with the end-of-chain link $00 $FF at the directory start.
    bool writeEmptyDirectoryBlock();

private:
    // The whole file, refused by its size before it is read when no image is that large.
    bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes);
    struct EntryRef {
        uint8_t track = 0;
        uint8_t sector = 0;
        uint16_t offset = 0;  // of the entry within the image
    };
    size_t totalBlocks() const;
    size_t blockIndex(uint8_t track, uint8_t sector) const;
    bool findEntry(const std::string& name, EntryRef& found) const;
    bool findFreeEntry(EntryRef& found) const;
    // Walks the directory chain; visit(track, sector, block) per directory block.
    template <typename Visit>
    bool walkDirectory(Visit&& visit) const {
        if (directoryTrack == 0) return true;
        const ChainEnd end = walkChain(directoryTrack, directorySector, visit);
        if (end != ChainEnd::Complete) reportChain(end, "directory", directoryTrack, directorySector);
        return end == ChainEnd::Complete;
    }
    void reportChain(ChainEnd end, const char* what, uint8_t track, uint8_t sector) const;
    bool scratch(const std::string& name);

    mutable std::pair<uint8_t, uint8_t> lastBadLink{0, 0};
};

#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "iec/CBMBam.h"
#include "iec/CBMBlocks.h"
#include "iec/CBMChainWalker.h"
#include "iec/CBMDirectory.h"
#include "iec/CBMPlacement.h"

// The Commodore DOS layout shared by the D64, D71 and D81 formats: blocks addressed by track and
// sector (CBMBlocks), chained by a two-byte link (CBMChainWalker), a block availability map (CBMBam)
// and a directory chain of 32-byte entries (CBMDirectory); the error bytes an image may keep after
// its blocks are read through CBMErrorBytes. The image wires them and does the file operations, all
// or nothing: a failed write or scratch leaves the image as it was, and an image whose directory and
// files disagree with its BAM (CBMLayoutCheck) is not written to at all, only read. New files and
// directory blocks go where the format's DOS puts them (CBMPlacement).
class CBMImage : public CBMBlocks {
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

    // Reads the file, checks its size and lays out the tracks that size holds; a refused file says
    // why in error().
    bool load(const std::string& path) override;
    // The same as load, from an image file's bytes already in memory.
    bool loadBytes(std::span<const uint8_t> bytes);
    std::vector<uint8_t> listDirectory() override { return directory.listing(); }
    std::vector<uint8_t> readFile(const std::string& name) override;
    bool writeFile(const std::string& name, const std::vector<uint8_t>& data) override;
    bool deleteFile(const std::string& name) override;
    bool renameFile(const std::string& oldName, const std::string& newName) override;
    bool copyFile(const std::string& sourceName, const std::string& destinationName) override;
    bool format(const std::string& diskName, const std::string& diskId) override;
    bool finalizeFormat() override { return true; }
    // Whether the image's bytes are the size of an image of its format.
    bool validate() override { return sizeProblem(imageData.size()).empty(); }
    bool allocateSector(uint8_t& outTrack, uint8_t& outSector) override { return bam.allocate(outTrack, outSector); }
    void freeSector(uint8_t track, uint8_t sector) override { bam.release(track, sector); }

    virtual void buildTrackLayout() = 0;
    virtual void allocateBlankImage() = 0;
    virtual bool writeBAM(const std::string& diskName, const std::string& diskId) = 0;
    virtual bool writeEmptyDirectory() = 0;
    // The BAM entry of a track; false for a track the format's BAM does not cover.
    virtual bool bamEntry(uint8_t track, BamEntry& entry) const = 0;
    // The number of tracks an image file of this size holds; 0 for a size the format refuses.
    virtual unsigned tracksForImageSize(uint64_t size) const = 0;
    // The format's name ("D64") and the sizes of its image files, as a refusal of another size names them.
    virtual const char* formatName() const = 0;
    virtual const char* imageSizes() const = 0;
    // Empty when an image file of `size` bytes is one of the format; otherwise what is wrong with it.
    std::string sizeProblem(uint64_t size) const;

    // Reads the file into the image and validates it, laying out no tracks.
    bool loadFile(const std::string& path);
    // Empty when the file operations may change the image; otherwise why they refuse to.
    std::string layoutProblem() const;
    // Whether a directory entry of type CBM is a partition, a run of blocks rather than a chain
    // (the 1581's).
    virtual bool keepsPartitions() const { return false; }

    std::vector<std::pair<uint8_t, uint8_t>> bamSectors;
    uint8_t directoryTrack = 0;
    uint8_t directorySector = 0;
    // The block with the disk's name and ID (on the 1541 and 1571 formats also the first BAM block).
    // Its link names the first directory block.
    uint8_t headerTrack = 18;
    uint8_t headerSector = 0;
    // Whether the BAM blocks form a chain of their own, each linked to the next and the last to none
    // (the 1581's); otherwise no BAM block but the header holds a link.
    bool bamChained = false;
    // The DOS's sector steps between a file's blocks and between directory blocks (the 1541's here;
    // the 1571 and 1581 formats set their own).
    uint8_t fileInterleave = 10;
    uint8_t directoryInterleave = 3;
    CBMChainWalker chains{*this};
    CBMBam bam{*this};
    CBMDirectory directory{*this};
    CBMPlacement placement{*this};

protected:
    // What load and loadBytes share once the file's bytes are in imageData: the image checked and its
    // tracks laid out (`source` names the bytes in messages).
    virtual bool takeImage(const std::string& source);
    // Whether the bytes in imageData are an image of the format; the refusal names `source`.
    bool acceptImage(const std::string& source);
    // Writes imageData through a temporary file; empty data is refused as "not loaded".
    enum class SaveOutcome : uint8_t { Saved, NothingLoaded, OpenFailed, WriteFailed };
    SaveOutcome saveImage(const std::string& path) const;
    // A zero block with the end-of-chain link $00 $FF at the directory start.
    bool writeEmptyDirectoryBlock();

private:
    // Runs a file operation: refused with a message, changing nothing, when layoutProblem finds one;
    // otherwise undone whole when the change answers false or throws.
    bool changeFiles(const std::function<bool()>& change);
    // writeFile's work, inside changeFiles.
    bool putFile(const std::string& name, const std::vector<uint8_t>& data);
    // The whole file into imageData, refused by its size before it is read when the format has no
    // image that size.
    bool readImageFile(const std::string& path);
    // Frees the file's blocks and clears its entry; false when the name is unknown or its chain is
    // damaged (the caller then restores the image).
    bool scratch(const std::string& name);
    // A free entry for the file `name`, in a new directory block when every block is full; false,
    // with the DOS's message, when the directory track has no room (or the chain is damaged).
    bool freeEntry(const std::string& name, CBMDirectory::EntryRef& ref);
    // The file's bytes into its blocks, each linked to the next, the last one's link giving the
    // position of its last byte.
    void fillChain(const std::vector<std::pair<uint8_t, uint8_t>>& blocks, const std::vector<uint8_t>& data);
};

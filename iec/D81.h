/*
 * Declares the 1581 image, which replaces the base class's block allocation and freeing with its
 * own so that track 40 is used last and its system blocks stay taken.
 */
#pragma once

#include "iec/CBMImage.h"

// A 1581 image: 80 tracks of 40 sectors, header at 40/0, BAM in 40/1 (tracks 1-40) and 40/2
// (tracks 41-80) with six-byte entries from byte 16.
class D81 : public CBMImage {
public:
    D81();
    // Only the exact size is taken: 80 * 40 * 256 = 819200, with no variant carrying error bytes.
    unsigned tracksForImageSize(uint64_t size) const override { return size == kImageSize ? 80 : 0; }
    bool save(const std::string& path) override;
    int sectorSize() const override { return 256; }
    uint16_t sectorsPerTrack(uint8_t track) const override;
    const char* formatName() const override { return "D81"; }
    const char* imageSizes() const override { return "819200 bytes"; }
    void buildTrackLayout() override;
    void allocateBlankImage() override;
    bool writeBAM(const std::string& diskName, const std::string& diskId) override;
    bool writeEmptyDirectory() override { return writeEmptyDirectoryBlock(); }
    bool bamEntry(uint8_t track, BamEntry& entry) const override;
    // Tries tracks 41 to 80, then 1 to 39, and finally track 40 from sector 4.
    bool allocateSector(uint8_t& outTrack, uint8_t& outSector) override;
    // Ignores blocks outside the geometry and 40/0 to 40/3.
    void freeSector(uint8_t track, uint8_t sector) override;
    bool keepsPartitions() const override { return true; }

    static constexpr uint64_t kImageSize = 819200;
};

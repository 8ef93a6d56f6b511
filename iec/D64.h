#pragma once

#include "iec/CBMImage.h"

// A 1541 disk image: 35, 40 or 42 tracks, each size with or without one error byte per block.
class D64 : public CBMImage {
public:
    D64();
    bool save(const std::string& path) override;
    uint16_t sectorsPerTrack(uint8_t track) const override;
    const char* formatName() const override { return "D64"; }
    const char* imageSizes() const override { return "174848, 175531, 196608, 197376, 205312 or 206114 bytes"; }
    void buildTrackLayout() override;
    void allocateBlankImage() override;
    bool writeBAM(const std::string& diskName, const std::string& diskId) override;
    bool writeEmptyDirectory() override { return writeEmptyDirectoryBlock(); }
    bool bamEntry(uint8_t track, BamEntry& entry) const override;

    // The track count a file of this size holds; 0 for a size that is not a D64.
    unsigned tracksForImageSize(uint64_t size) const override { return tracksForSize(size); }
    static unsigned tracksForSize(uint64_t size);
    static constexpr uint64_t kBlankSize = 174848;

    // The 1541's zone layout (21, 19, 18, 17 sectors); 0 outside tracks 1-42.
    static uint16_t zoneSectors(unsigned track);
    // The block 18/0 of a blank disk as the 1541's DOS formats it.
    static void fillHeaderBlock(uint8_t* bam, const std::string& diskName, const std::string& diskId);
};

#pragma once

#include "iec/CBMImage.h"

// A 1571 double-sided image: side 1 repeats the 1541 zones on tracks 36-70 (80-track images add
// tracks 71-80 of 17 sectors). The BAM is the one the 1571's DOS reads: side 0 as on a D64 in 18/0,
// side 1's free counts in 18/0 bytes 221-255 and its three-byte bit maps from byte 0 of 53/0.
class D71 : public CBMImage {
public:
    D71();
    bool save(const std::string& path) override;
    uint16_t sectorsPerTrack(uint8_t track) const override;
    const char* formatName() const override { return "D71"; }
    const char* imageSizes() const override { return "349696, 351062, 393216 or 394752 bytes"; }
    void buildTrackLayout() override;
    void allocateBlankImage() override;
    bool writeBAM(const std::string& diskName, const std::string& diskId) override;
    bool writeEmptyDirectory() override { return writeEmptyDirectoryBlock(); }
    bool bamEntry(uint8_t track, BamEntry& entry) const override;

    unsigned tracksForImageSize(uint64_t size) const override { return tracksForSize(size); }
    static unsigned tracksForSize(uint64_t size);
    static constexpr uint64_t kBlankSize = 349696;
};

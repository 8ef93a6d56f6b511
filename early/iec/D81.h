#pragma once

#include "iec/CBMImage.h"

// A 1581 image as the 1581 addresses it: 160 track-sides (side 0 = tracks 1-80, side 1 = tracks
// 81-160) of ten 512-byte sectors numbered 0-9, laid out one after another. It builds no layout of
// its own when formatted and writes no BAM or directory, so only a loaded image can be formatted,
// and then it becomes all zeros.
class D81 : public CBMImage {
public:
    static constexpr uint64_t kImageSize = 819200;
    static constexpr unsigned kTrackSides = 160;
    static constexpr unsigned kSectorsPerTrack = 10;
    static constexpr int kSectorSize = 512;

    D81();
    bool takeImage(const std::string& source) override;
    unsigned tracksForImageSize(uint64_t size) const override { return size == kImageSize ? kTrackSides : 0; }
    bool save(const std::string& path) override;
    int sectorSize() const override { return kSectorSize; }
    uint16_t sectorsPerTrack(uint8_t track) const override;
    const char* formatName() const override { return "D81"; }
    const char* imageSizes() const override { return "819200 bytes"; }
    void buildTrackLayout() override {}
    void allocateBlankImage() override;
    bool writeBAM(const std::string& diskName, const std::string& diskId) override;
    bool writeEmptyDirectory() override { return true; }
    bool bamEntry(uint8_t track, BamEntry& entry) const override;
    bool allocateSector(uint8_t& outTrack, uint8_t& outSector) override;
    void freeSector(uint8_t track, uint8_t sector) override;
};

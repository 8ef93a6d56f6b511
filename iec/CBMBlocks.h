#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "iec/Disk.h"

// The block addressing of the Commodore DOS formats: tracks laid out as runs of sectors over the
// image's bytes, each block named by track and sector. Every address is checked against both the
// geometry and the bytes, so a short or damaged image is refused rather than read past its end.
class CBMBlocks : public Disk {
public:
    // The byte offset of a block; throws std::out_of_range for a block outside the geometry or the bytes.
    uint64_t sectorOffset(uint8_t track, uint8_t sector) const;
    std::vector<uint8_t> readSector(uint8_t track, uint8_t sector) const;
    // Short data is padded with zero bytes; the image is marked modified.
    bool writeSector(uint8_t track, uint8_t sector, const std::vector<uint8_t>& data);
    // Whether the block lies inside the geometry and the image bytes.
    bool validBlock(uint8_t track, uint8_t sector) const;
    // The blocks of the laid-out tracks, and a block's place among them in track order.
    size_t totalBlocks() const;
    size_t blockIndex(uint8_t track, uint8_t sector) const;
    uint8_t* block(uint8_t track, uint8_t sector);

protected:
    // trackSectors from sectorsPerTrack for tracks 1..count, trackOffsets as their running sums.
    void layoutTracks(unsigned count);
    // imageData as zero bytes for every block of the laid-out tracks.
    void zeroImageForLayout();
};

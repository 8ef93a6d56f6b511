/*
 * Turns a track and sector into a byte offset with two tables, the sectors of each track and the
 * offset where it starts, which layoutTracks fills. Reading, writing and block go through
 * sectorOffset, which throws on a bad address; validBlock makes the same checks without throwing.
 * layoutTracks has to come before zeroImageForLayout, which sizes the bytes from the table.
 */
#include "iec/CBMBlocks.h"

#include <algorithm>
#include <stdexcept>

uint64_t CBMBlocks::sectorOffset(uint8_t track, uint8_t sector) const {
    // Tracks count from 1, the tables from 0. Track 0 wraps to the largest size_t, which at()
    // refuses with the same exception type as the checks below.
    const uint64_t base = trackOffsets.at(size_t(track) - 1);
    if (sector >= trackSectors.at(size_t(track) - 1)) throw std::out_of_range("Sector number out of range");
    const uint64_t size = uint64_t(sectorSize());
    const uint64_t offset = base + uint64_t(sector) * size;
    if (offset + size > imageData.size()) throw std::out_of_range("Block lies outside the image data");
    return offset;
}

std::vector<uint8_t> CBMBlocks::readSector(uint8_t track, uint8_t sector) const {
    const uint64_t offset = sectorOffset(track, sector);
    const auto size = ptrdiff_t(sectorSize());
    return std::vector<uint8_t>(imageData.begin() + ptrdiff_t(offset), imageData.begin() + ptrdiff_t(offset) + size);
}

bool CBMBlocks::writeSector(uint8_t track, uint8_t sector, const std::vector<uint8_t>& data) {
    uint8_t* target = &imageData[sectorOffset(track, sector)];
    const auto size = size_t(sectorSize());
    const size_t count = std::min<size_t>(data.size(), size);
    std::copy_n(data.begin(), count, target);
    // Nothing of the old block survives a short write: 100 bytes into a 256-byte sector are
    // followed by 156 zeros.
    std::fill(target + count, target + size, uint8_t(0));
    modified = true;
    return true;
}

uint8_t* CBMBlocks::block(uint8_t track, uint8_t sector) { return &imageData[sectorOffset(track, sector)]; }

bool CBMBlocks::validBlock(uint8_t track, uint8_t sector) const {
    if (track == 0 || track > trackSectors.size() || track > trackOffsets.size()) return false;
    if (sector >= trackSectors[size_t(track) - 1]) return false;
    const auto size = uint64_t(sectorSize());
    return trackOffsets[size_t(track) - 1] + uint64_t(sector) * size + size <= imageData.size();
}

size_t CBMBlocks::totalBlocks() const {
    size_t total = 0;
    for (uint32_t sectors : trackSectors) total += sectors;
    return total;
}

size_t CBMBlocks::blockIndex(uint8_t track, uint8_t sector) const {
    size_t index = 0;
    // Comparing t + 1 keeps track 0 from wrapping; track 3 adds tracks 1 and 2. The address is not
    // checked here, so test it with validBlock first.
    for (size_t t = 0; t + 1 < track; ++t) index += trackSectors[t];
    return index + sector;
}

void CBMBlocks::layoutTracks(unsigned count) {
    trackSectors.clear();
    trackOffsets.clear();
    uint64_t offset = 0;
    for (unsigned track = 1; track <= count; ++track) {
        const uint32_t sectors = sectorsPerTrack(uint8_t(track));
        trackSectors.push_back(sectors);
        trackOffsets.push_back(offset);
        // Each track starts where the one before ends: after 21 sectors in track 1, track 2 starts
        // at 21 * 256 = 5376.
        offset += uint64_t(sectors) * 256;
    }
}

void CBMBlocks::zeroImageForLayout() {
    uint64_t size = 0;
    for (uint32_t sectors : trackSectors) size += uint64_t(sectors) * 256;
    imageData.assign(size_t(size), 0);
}

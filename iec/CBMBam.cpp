/*
 * Reads and changes the free counts and bit maps directly in the image's bytes, so each call sees
 * the BAM as it stands. Every lookup first asks the image for the track's entry, which names the
 * place of the count and, separately, that of the map. The allocating methods pair findFree, which
 * does the checking, with take, which relies on it; release does its own checks. A sector's bit
 * and its track's count are changed together.
 */
#include "iec/CBMBam.h"

#include <algorithm>

#include "iec/CBMImage.h"

bool CBMBam::isReserved(uint8_t track, uint8_t sector) const {
    if (track == image.directoryTrack && sector == image.directorySector) return true;
    const auto& reserved = image.bamSectors;
    return std::find(reserved.begin(), reserved.end(), std::make_pair(track, sector)) != reserved.end();
}

bool CBMBam::isMarkedFree(uint8_t track, uint8_t sector) const {
    CBMImage::BamEntry entry;
    // The map holds eight sectors per byte: with 3 map bytes, sectors 0-23 have a bit and sector
    // 24 is answered false before the map is touched.
    if (!image.bamEntry(track, entry) || sector >= 8u * entry.mapBytes || !image.validBlock(entry.mapTrack, entry.mapSector))
        return false;
    const uint8_t* map = &image.imageData[image.sectorOffset(entry.mapTrack, entry.mapSector) + entry.mapOffset];
    // Sector 10 is bit 2 of byte 1: 10 / 8 = 1 and 10 % 8 = 2, so the mask is 0x04.
    return (map[sector / 8] & (1u << (sector % 8))) != 0;
}

int CBMBam::findFree(uint8_t track, unsigned firstSector, bool useCount) const {
    CBMImage::BamEntry entry;
    if (!image.bamEntry(track, entry) || !image.validBlock(entry.countTrack, entry.countSector) ||
        !image.validBlock(entry.mapTrack, entry.mapSector))
        return -1;
    const uint8_t count = image.imageData[image.sectorOffset(entry.countTrack, entry.countSector) + entry.countOffset];
    const uint8_t* map = &image.imageData[image.sectorOffset(entry.mapTrack, entry.mapSector) + entry.mapOffset];
    // A zero count closes the track even where its map still shows free bits, unless the caller
    // has turned the count off.
    if (useCount && count == 0) return -1;
    const unsigned sectors = image.sectorsPerTrack(track);
    for (unsigned s = firstSector; s < sectors && s < 8u * entry.mapBytes; ++s) {
        if ((map[s / 8] & (1u << (s % 8))) != 0 && !isReserved(track, uint8_t(s))) return int(s);
    }
    return -1;
}

// Pass only a sector findFree has just returned: the result of bamEntry is not looked at here, and
// a bit already clear would still lower the count.
void CBMBam::take(uint8_t track, uint8_t sector) {
    CBMImage::BamEntry entry;
    image.bamEntry(track, entry);
    uint8_t& count = image.block(entry.countTrack, entry.countSector)[entry.countOffset];
    uint8_t* map = image.block(entry.mapTrack, entry.mapSector) + entry.mapOffset;
    map[sector / 8] = uint8_t(map[sector / 8] & ~(1u << (sector % 8)));
    count = uint8_t(count - 1);
    image.modified = true;
}

bool CBMBam::allocateInTrack(uint8_t track, uint8_t firstSector, bool useCount, uint8_t& outSector) {
    const int sector = findFree(track, firstSector, useCount);
    if (sector < 0) return false;
    take(track, uint8_t(sector));
    outSector = uint8_t(sector);
    return true;
}

bool CBMBam::allocateFrom(uint8_t track, unsigned firstSector, uint8_t& outSector) {
    int sector = findFree(track, firstSector, true);
    // The sectors from firstSector up have just been found taken, so a hit here lies below it.
    // With firstSector 18 and only sector 3 free, the first search gives -1 and this one 3.
    if (sector < 0) sector = findFree(track, 0, true);
    if (sector < 0) return false;
    take(track, uint8_t(sector));
    outSector = uint8_t(sector);
    return true;
}

bool CBMBam::allocate(uint8_t& outTrack, uint8_t& outSector) {
    for (unsigned track = 1; track <= image.trackCount(); ++track) {
        if (allocateInTrack(uint8_t(track), 0, true, outSector)) {
            outTrack = uint8_t(track);
            return true;
        }
    }
    return false;
}

void CBMBam::release(uint8_t track, uint8_t sector) {
    CBMImage::BamEntry entry;
    if (track == 0 || track > image.trackCount() || sector >= image.sectorsPerTrack(track) || isReserved(track, sector))
        return;
    if (!image.bamEntry(track, entry) || sector >= 8u * entry.mapBytes ||
        !image.validBlock(entry.countTrack, entry.countSector) || !image.validBlock(entry.mapTrack, entry.mapSector))
        return;
    uint8_t* map = image.block(entry.mapTrack, entry.mapSector) + entry.mapOffset;
    const uint8_t bit = uint8_t(1u << (sector % 8));
    // A second release of the same block must not raise the count again, so a bit already set ends
    // the call before anything is written.
    if (map[sector / 8] & bit) return;
    map[sector / 8] = uint8_t(map[sector / 8] | bit);
    uint8_t& count = image.block(entry.countTrack, entry.countSector)[entry.countOffset];
    count = uint8_t(count + 1);
    image.modified = true;
}

uint32_t CBMBam::freeBlocks() const {
    uint32_t total = 0;
    for (unsigned track = 1; track <= image.trackCount(); ++track) {
        CBMImage::BamEntry entry;
        if (!image.bamEntry(uint8_t(track), entry) || !image.validBlock(entry.countTrack, entry.countSector)) continue;
        total += image.imageData[image.sectorOffset(entry.countTrack, entry.countSector) + entry.countOffset];
    }
    return total;
}

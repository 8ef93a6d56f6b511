#include "iec/CBMPlacement.h"

#include "iec/CBMImage.h"

unsigned CBMPlacement::stepSector(unsigned sector, unsigned interleave, unsigned sectors) {
    sector += interleave;
    if (sector > sectors) {
        sector -= sectors;
        if (sector > 0) --sector;
    }
    // Exactly one past the last sector is not wrapped: the search from there goes round to sector 0.
    return sector;
}

bool CBMPlacement::hasRoom(unsigned track) const {
    return track >= 1 && track <= image.trackCount() && image.bam.findFree(uint8_t(track), 0, true) >= 0;
}

bool CBMPlacement::takeFileBlocks(size_t count, std::vector<std::pair<uint8_t, uint8_t>>& blocks) {
    blocks.clear();
    uint8_t track = 0, sector = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!(i == 0 ? takeFirstBlock(track, sector) : takeNextBlock(track, sector))) return false;
        blocks.push_back({track, sector});
    }
    return true;
}

bool CBMPlacement::takeFirstBlock(uint8_t& track, uint8_t& sector) {
    const unsigned directory = image.directoryTrack;
    const unsigned last = image.trackCount();
    for (unsigned distance = 1; distance < directory || directory + distance <= last; ++distance) {
        const unsigned below = distance < directory ? directory - distance : 0;
        for (const unsigned candidate : {below, directory + distance}) {
            if (!hasRoom(candidate)) continue;
            if (!image.bam.allocateFrom(uint8_t(candidate), 0, sector)) return false;
            track = uint8_t(candidate);
            return true;
        }
    }
    return false;
}

// The DOS looks outwards from the last block's track; past the outermost track it starts again beside
// the directory track on the other side. Three such runs cover every track, the ones it left behind
// beside the directory track included.
bool CBMPlacement::takeNextBlock(uint8_t& track, uint8_t& sector) {
    const unsigned directory = image.directoryTrack;
    const unsigned last = image.trackCount();
    if (directory < 2 || directory >= last) return false;
    unsigned current = track;
    unsigned from = sector;
    for (int runs = 3; runs > 0;) {
        if (hasRoom(current)) {
            const unsigned start = stepSector(from, image.fileInterleave, image.sectorsPerTrack(uint8_t(current)));
            if (!image.bam.allocateFrom(uint8_t(current), start, sector)) return false;
            track = uint8_t(current);
            return true;
        }
        if (current == directory) return false;
        if (current < directory) {
            if (--current == 0) {
                current = directory + 1;
                from = 0;
                --runs;
            }
        } else if (++current > last) {
            current = directory - 1;
            from = 0;
            --runs;
        }
    }
    return false;
}

bool CBMPlacement::takeDirectoryBlock(uint8_t lastSector, uint8_t& outSector) {
    const uint8_t track = image.directoryTrack;
    if (!hasRoom(track)) return false;
    const unsigned start = stepSector(lastSector, image.directoryInterleave, image.sectorsPerTrack(track));
    return image.bam.allocateFrom(track, start, outSector);
}

#include "iec/D81.h"

#include <stdexcept>

// The layout is set before the file is read: it does not depend on what the file holds.
bool D81::takeImage(const std::string& source) {
    trackSectors.assign(kTrackSides, kSectorsPerTrack);
    trackOffsets.clear();
    for (unsigned i = 0; i < kTrackSides; ++i) trackOffsets.push_back(uint64_t(i) * kSectorsPerTrack * uint64_t(sectorSize()));
    // The blocks are the file's now (an image may be read into again: a drive's spare).
    modified = false;
    return acceptImage(source);
}

uint16_t D81::sectorsPerTrack(uint8_t track) const {
    if (track < 1 || track > kTrackSides) throw std::out_of_range("D81: track out of range");
    return kSectorsPerTrack;
}

void D81::allocateBlankImage() {
    uint64_t sectors = 0;
    for (uint32_t count : trackSectors) sectors += count;
    imageData.assign(size_t(sectors * uint64_t(sectorSize())), 0);
}

bool D81::writeBAM(const std::string& diskName, const std::string& diskId) {
    (void)diskName;
    (void)diskId;
    return true;
}

#include "iec/D81.h"

#include <iostream>

// The directory and allocation side of a D81, the same in every 1581 geometry.

D81::D81() {
    bamSectors = {{40, 1}, {40, 2}};
    directoryTrack = 40;
    directorySector = 3;
    headerTrack = 40;
    headerSector = 0;
    bamChained = true;
    // The 1581 reads a whole track at once, so its DOS lays files and the directory sector after sector.
    fileInterleave = 1;
    directoryInterleave = 1;
}

bool D81::save(const std::string& path) {
    switch (saveImage(path)) {
    case SaveOutcome::Saved: return true;
    case SaveOutcome::NothingLoaded: std::cerr << "Error: No disk image loaded to save!\n"; return false;
    case SaveOutcome::OpenFailed: std::cerr << "Error: Unable to open " << path << " for writing\n"; return false;
    case SaveOutcome::WriteFailed: break;
    }
    std::cerr << "Error: Unable to write " << path << "\n";
    return false;
}

bool D81::bamEntry(uint8_t track, BamEntry& entry) const {
    if (track < 1 || track > 80) return false;
    const uint8_t sector = track <= 40 ? 1 : 2;
    const uint16_t offset = uint16_t(16 + 6 * ((track - 1) % 40));
    entry = {40, sector, offset, 40, sector, uint16_t(offset + 1), 5};
    return true;
}

bool D81::allocateSector(uint8_t& outTrack, uint8_t& outSector) {
    for (unsigned i = 0; i < 79; ++i) {
        const unsigned track = i < 40 ? 41 + i : i - 39;
        if (bam.allocateInTrack(uint8_t(track), 0, true, outSector)) {
            outTrack = uint8_t(track);
            return true;
        }
    }
    // The directory track last, past its header, BAM and first directory blocks.
    if (bam.allocateInTrack(40, 4, false, outSector)) {
        outTrack = 40;
        return true;
    }
    return false;
}

void D81::freeSector(uint8_t track, uint8_t sector) {
    if (track < 1 || track > 80 || sector > 39 || (track == 40 && sector <= 3)) return;
    CBMImage::freeSector(track, sector);
}

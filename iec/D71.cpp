/*
 * Lays out a double-sided 1571 image as two 1541 sides end to end and writes the BAM covering
 * both. Tracks 36 to 70 fold back onto the first side's zones, while their free counts and bit
 * maps sit in two different blocks. bamEntry and writeBAM must agree on those offsets, since one
 * locates what the other writes.
 */
#include "iec/D71.h"

#include <iostream>
#include <stdexcept>

#include "iec/D64.h"

D71::D71() {
    bamSectors = {{18, 0}, {53, 0}};
    directoryTrack = 18;
    directorySector = 1;
    // The 1571's DOS in double-sided mode; the directory keeps the 1541's steps.
    fileInterleave = 6;
}

uint16_t D71::sectorsPerTrack(uint8_t track) const {
    if (track >= 1 && track <= 35) return D64::zoneSectors(track);
    if (track >= 36 && track <= 70) return D64::zoneSectors(track - 35u);
    if (track >= 71 && track <= 80) return 17;
    throw std::out_of_range("Invalid track number provided");
}

// Each track count has a size without and a size with one error byte per block: 1366 blocks give
// 1366 * 256 = 349696, and 1366 bytes more give 351062.
unsigned D71::tracksForSize(uint64_t size) {
    switch (size) {
    case 349696:
    case 351062: return 70;
    case 393216:
    case 394752: return 80;
    default: return 0;
    }
}

bool D71::save(const std::string& path) {
    switch (saveImage(path)) {
    case SaveOutcome::Saved: return true;
    case SaveOutcome::NothingLoaded: std::cerr << "Error: No disk image loaded to save!\n"; return false;
    case SaveOutcome::OpenFailed: std::cerr << "Error opening " << path << " for writing\n"; return false;
    case SaveOutcome::WriteFailed: break;
    }
    std::cerr << "Error: Unable to write " << path << "\n";
    return false;
}

void D71::buildTrackLayout() { layoutTracks(70); }

void D71::allocateBlankImage() {
    if (trackSectors.empty()) buildTrackLayout();
    zeroImageForLayout();
}

bool D71::bamEntry(uint8_t track, BamEntry& entry) const {
    if (track >= 1 && track <= 35) {
        const uint16_t offset = uint16_t(4 + 4 * (track - 1));
        entry = {18, 0, offset, 18, 0, uint16_t(offset + 1), 3};
        return true;
    }
    if (track >= 36 && track <= 70) {
        // Track 53, for example, has its count at 221 + 17 = 238 in 18/0 and its map at 3 * 17 =
        // 51 in 53/0.
        entry = {18, 0, uint16_t(221 + (track - 36)), 53, 0, uint16_t(3 * (track - 36)), 3};
        return true;
    }
    return false;
}

bool D71::writeBAM(const std::string& diskName, const std::string& diskId) {
    std::vector<uint8_t> side0(256, 0);
    D64::fillHeaderBlock(side0.data(), diskName, diskId);
    side0[3] = 0x80;
    std::vector<uint8_t> side1(256, 0);
    for (unsigned track = 36; track <= 70; ++track) {
        // Its count and map stay zero, so the whole track reads as taken.
        if (track == 53) continue;  // holds side 1's bit maps
        const unsigned sectors = sectorsPerTrack(uint8_t(track));
        side0[221 + (track - 36)] = uint8_t(sectors);
        uint8_t* map = side1.data() + 3 * (track - 36);
        // A set bit marks a free sector: sector 10 sets bit 2 of the map's byte 1.
        for (unsigned s = 0; s < sectors; ++s) map[s / 8] = uint8_t(map[s / 8] | (1u << (s % 8)));
    }
    return writeSector(18, 0, side0) && writeSector(53, 0, side1);
}

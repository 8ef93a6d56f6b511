/*
 * Describes the geometry of a D64 image and builds its blank allocation block. Sector counts come
 * from zoneSectors(), which also fills the free counts and bitmaps, so layout and block map agree.
 * The header block sits at track 18, sector 0, with the directory starting in the sector after it.
 */
#include "iec/D64.h"

#include <iostream>
#include <stdexcept>

#include "iec/DosNames.h"

D64::D64() {
    bamSectors = {{18, 0}};
    directoryTrack = 18;
    directorySector = 1;
}

// Returns 0 for a track outside 1-42, which sectorsPerTrack() turns into an exception. The first
// 35 tracks hold 357 + 133 + 108 + 85 = 683 sectors.
uint16_t D64::zoneSectors(unsigned track) {
    if (track < 1 || track > 42) return 0;
    if (track <= 17) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    return 17;
}

uint16_t D64::sectorsPerTrack(uint8_t track) const {
    const uint16_t sectors = zoneSectors(track);
    if (sectors == 0) throw std::out_of_range("Invalid track number provided");
    return sectors;
}

// Each pair is an image without and with one extra byte per sector: 683 * 256 = 174848, and 683
// more is 175531. An unknown size gives 0.
unsigned D64::tracksForSize(uint64_t size) {
    switch (size) {
    case 174848:
    case 175531: return 35;
    case 196608:
    case 197376: return 40;
    case 205312:
    case 206114: return 42;
    default: return 0;
    }
}

bool D64::save(const std::string& path) {
    switch (saveImage(path)) {
    case SaveOutcome::Saved: std::cout << "Disk saved successfully to: " << path << "\n"; return true;
    case SaveOutcome::NothingLoaded: std::cerr << "Error: No disk image loaded to save!\n"; return false;
    case SaveOutcome::OpenFailed: std::cerr << "Failed to open file for writing: " << path << "\n"; return false;
    case SaveOutcome::WriteFailed: break;
    }
    std::cerr << "Error occurred while writing to file: " << path << "\n";
    return false;
}

void D64::buildTrackLayout() {
    layoutTracks(35);
    bamSectors = {{18, 0}};
    directoryTrack = 18;
    directorySector = 1;
}

void D64::allocateBlankImage() {
    // Without a track layout there is no size to fill, so the image becomes empty.
    if (trackSectors.empty()) {
        imageData.clear();
        return;
    }
    zeroImageForLayout();
}

// The generic BAM has room for tracks 1-35 only (bytes 4-143, before the disk name); further
// tracks of a 40- or 42-track image are outside it: never allocated, freed or counted.
bool D64::bamEntry(uint8_t track, BamEntry& entry) const {
    if (track < 1 || track > 35) return false;
    // Four bytes per track, a free count and then three bitmap bytes: track 18 starts at 4 + 4 *
    // 17 = 72.
    const uint16_t offset = uint16_t(4 + 4 * (track - 1));
    entry = {18, 0, offset, 18, 0, uint16_t(offset + 1), 3};
    return true;
}

// Needs a zeroed 256-byte block, because the bitmap bits are only ORed in.
void D64::fillHeaderBlock(uint8_t* bam, const std::string& diskName, const std::string& diskId) {
    bam[0] = 0x12;
    bam[1] = 0x01;
    bam[2] = 0x41;
    for (unsigned track = 1; track <= 35; ++track) {
        uint8_t* entry = bam + 4 + 4 * (track - 1);
        const unsigned sectors = zoneSectors(track);
        entry[0] = uint8_t(sectors);
        // A set bit marks a free sector, lowest bit first: 21 sectors give 0xFF, 0xFF, 0x1F.
        for (unsigned s = 0; s < sectors; ++s) entry[1 + s / 8] = uint8_t(entry[1 + s / 8] | (1u << (s % 8)));
    }
    // Track 18 has 19 sectors, but 0 and 1 hold this block and the first directory sector. That
    // leaves 17 free and clears the two lowest bits; it must follow the loop, which marks them
    // free.
    bam[72] = 17;
    bam[73] = 0xFC;
    DosNames::storeName(bam + 144, diskName, false);
    bam[160] = 0xA0;
    bam[161] = 0xA0;
    const auto [id1, id2] = DosNames::idBytes(diskId);
    bam[162] = id1;
    bam[163] = id2;
    bam[164] = 0xA0;
    bam[165] = 0x32;
    bam[166] = 0x41;
    bam[167] = 0xA0;
}

// Replaces the whole block, so earlier allocations are lost and the map is that of an empty disk.
bool D64::writeBAM(const std::string& diskName, const std::string& diskId) {
    std::vector<uint8_t> bam(256, 0);
    fillHeaderBlock(bam.data(), diskName, diskId);
    return writeSector(18, 0, bam);
}

/*
 * Gives a 1581 image its geometry and writes the header and BAM of a blank disk. The track layout
 * has to exist before blocks are written, so allocateBlankImage builds it when it is absent.
 * writeBAM stops at the first block that cannot be written, leaving the later ones untouched.
 */
#include "iec/D81.h"

#include <stdexcept>

#include "iec/DosNames.h"

uint16_t D81::sectorsPerTrack(uint8_t track) const {
    if (track < 1 || track > 80) throw std::out_of_range("D81: track out of range");
    return 40;
}

void D81::buildTrackLayout() {
    layoutTracks(80);
    bamSectors = {{40, 1}, {40, 2}};
    directoryTrack = 40;
    directorySector = 3;
    headerTrack = 40;
    headerSector = 0;
}

void D81::allocateBlankImage() {
    if (trackSectors.empty() || trackOffsets.empty()) buildTrackLayout();
    imageData.assign(size_t(kImageSize), 0);
}

bool D81::writeBAM(const std::string& diskName, const std::string& diskId) {
    const auto [id1, id2] = DosNames::idBytes(diskId);
    std::vector<uint8_t> header(256, 0);
    header[0] = 0x28;
    header[1] = 0x03;
    header[2] = 0x44;
    DosNames::storeName(header.data() + 4, diskName, false);
    header[22] = id1;
    header[23] = id2;
    header[24] = 0xA0;
    header[25] = 0x33;
    header[26] = 0x44;
    header[27] = 0xA0;
    if (!writeSector(40, 0, header)) return false;
    for (uint8_t half = 1; half <= 2; ++half) {
        std::vector<uint8_t> bam(256, 0);
        // The first BAM block links to 40/2; the second ends the chain with 0x00, 0xFF.
        bam[0] = half == 1 ? 0x28 : 0x00;
        bam[1] = half == 1 ? 0x02 : 0xFF;
        bam[2] = 0x44;
        bam[3] = 0xBB;
        bam[4] = id1;
        bam[5] = id2;
        bam[6] = 0xC0;
        for (unsigned i = 0; i < 40; ++i) {
            uint8_t* entry = bam.data() + 16 + 6 * i;
            // 0x28 is 40 free sectors, matching the 40 set bits of the five map bytes.
            entry[0] = 0x28;
            for (int b = 1; b <= 5; ++b) entry[b] = 0xFF;
        }
        if (half == 1) {
            // Track 40's entry starts at 16 + 6 * 39 = 250. Its 0x24 leaves 36 sectors free, and
            // 0xF0 clears the bits of sectors 0 to 3: header, both BAM blocks and first directory
            // block.
            bam[250] = 0x24;
            bam[251] = 0xF0;
        }
        if (!writeSector(40, half, bam)) return false;
    }
    return true;
}

#include "iec/D81.h"

#include <iostream>
#include <stdexcept>

D81::D81() {
    bamSectors = {{40, 1}, {40, 2}};
    directoryTrack = 40;
    directorySector = 3;
}

uint16_t D81::sectorsPerTrack(uint8_t track) const {
    if (track < 1 || track > 80) throw std::out_of_range("D81: track out of range");
    return 40;
}

bool D81::validate() {
    if (imageData.size() == kImageSize) return true;
    std::cerr << "D81: unexpected image size (" << imageData.size() << " vs " << kImageSize << ")\n";
    return false;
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

void D81::buildTrackLayout() {
    layoutTracks(80);
    bamSectors = {{40, 1}, {40, 2}};
    directoryTrack = 40;
    directorySector = 3;
}

void D81::allocateBlankImage() {
    if (trackSectors.empty() || trackOffsets.empty()) buildTrackLayout();
    imageData.assign(size_t(kImageSize), 0);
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
        if (allocateInTrack(uint8_t(track), 0, true, outSector)) {
            outTrack = uint8_t(track);
            return true;
        }
    }
    // The directory track last, past its header, BAM and first directory blocks.
    if (allocateInTrack(40, 4, false, outSector)) {
        outTrack = 40;
        return true;
    }
    return false;
}

void D81::freeSector(uint8_t track, uint8_t sector) {
    if (track < 1 || track > 80 || sector > 39 || (track == 40 && sector <= 3)) return;
    CBMImage::freeSector(track, sector);
}

bool D81::writeBAM(const std::string& diskName, const std::string& diskId) {
    const auto [id1, id2] = idBytes(diskId);
    std::vector<uint8_t> header(256, 0);
    header[0] = 0x28;
    header[1] = 0x03;
    header[2] = 0x44;
    storeName(header.data() + 4, diskName, false);
    header[22] = id1;
    header[23] = id2;
    header[24] = 0xA0;
    header[25] = 0x33;
    header[26] = 0x44;
    header[27] = 0xA0;
    if (!writeSector(40, 0, header)) return false;
    for (uint8_t half = 1; half <= 2; ++half) {
        std::vector<uint8_t> bam(256, 0);
        bam[0] = half == 1 ? 0x28 : 0x00;
        bam[1] = half == 1 ? 0x02 : 0xFF;
        bam[2] = 0x44;
        bam[3] = 0xBB;
        bam[4] = id1;
        bam[5] = id2;
        bam[6] = 0xC0;
        for (unsigned i = 0; i < 40; ++i) {
            uint8_t* entry = bam.data() + 16 + 6 * i;
            entry[0] = 0x28;
            for (int b = 1; b <= 5; ++b) entry[b] = 0xFF;
        }
        if (half == 1) {
            bam[250] = 0x24;
            bam[251] = 0xF0;
        }
        if (!writeSector(40, half, bam)) return false;
    }
    return true;
}

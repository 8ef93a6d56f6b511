/*
 * Serves the controller's 512-byte sector requests from pairs of 256-byte image blocks. Each
 * request is checked, mapped by blocksOf() and passed to the drive's disk layout, whose exceptions
 * become a false result. Success goes through sectorDone(), which moves the head and the menu
 * position and clears the error.
 */
#include "iec/D1581Mechanics.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "iec/CBMImage.h"
#include "iec/D1581.h"

bool D1581Mechanics::blocksOf(int track, unsigned sector, uint8_t& imageTrack, uint8_t& firstBlock) const {
    // The upper track limit keeps track + 1 within a byte.
    if (sector < 1 || sector > 10 || track < 0 || track > 254) return false;
    imageTrack = uint8_t(track + 1);
    // Side 1 starts at block 20: sector 3 there gives (3 - 1) * 2 + 20 = 24, so blocks 24 and 25.
    // The highest pair is 38 and 39.
    firstBlock = uint8_t((sector - 1) * 2 + 20 * (side & 1));
    return true;
}

// Returns false so that a caller can record the failure and leave in one statement.
bool D1581Mechanics::sectorFailed(int32_t error) {
    lastError = error;
    drive.diskLoaded = kStatusFailed;
    return false;
}

void D1581Mechanics::sectorDone(int track, unsigned sector) {
    headTrackValue = uint8_t(track);
    drive.shownTrack = headTrackValue;
    sectorValue = uint8_t(sector);
    drive.shownSector = sectorValue;
    activityCountdown = kActivitySnapshots;
    lastError = 0;
    drive.diskLoaded = 0;
}

bool D1581Mechanics::readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) {
    // Error 1 means there is nothing to work with, error 2 that the sector could not be mapped or
    // read.
    if (!diskPresent || drive.layout == nullptr || buffer == nullptr || length == 0) return sectorFailed(1);
    drive.diskLoaded = kStatusReading;
    uint8_t imageTrack = 0, block = 0;
    if (!blocksOf(track, sector, imageTrack, block)) return sectorFailed(2);
    std::vector<uint8_t> first, second;
    try {
        first = drive.layout->readSector(imageTrack, block);
        second = drive.layout->readSector(imageTrack, uint8_t(block + 1));
    } catch (const std::exception&) {
        return sectorFailed(2);
    }
    if (first.empty() || second.empty()) return sectorFailed(2);
    // Zeroing first defines the bytes that short blocks or a length above 512 leave uncovered.
    std::memset(buffer, 0, length);
    std::copy_n(first.begin(), std::min<size_t>({length, 256, first.size()}), buffer);
    if (length > 256) {
        const size_t rest = std::min<size_t>({size_t(length) - 256, 256, second.size()});
        std::copy_n(second.begin(), rest, buffer + 256);
    }
    sectorDone(track, sector);
    return true;
}

// Failures here set lastError at most and leave the drive status alone, unlike readSector(); a
// write-protected disk changes neither.
bool D1581Mechanics::writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) {
    if (!diskPresent || drive.layout == nullptr || buffer == nullptr || length == 0) {
        lastError = 1;
        return false;
    }
    if (writeProtect) return false;
    uint8_t imageTrack = 0, block = 0;
    if (!blocksOf(track, sector, imageTrack, block)) {
        lastError = 2;
        return false;
    }
    // Whole blocks are written, so a short buffer is padded: length 300 puts 44 bytes and 212
    // zeros in the second block.
    std::vector<uint8_t> first(256, 0), second(256, 0);
    std::copy_n(buffer, std::min<size_t>(length, 256), first.begin());
    if (length > 256) std::copy_n(buffer + 256, std::min<size_t>(size_t(length) - 256, 256), second.begin());
    bool written = false;
    try {
        // Both blocks are checked before either is written, so a bad track changes nothing.
        drive.layout->readSector(imageTrack, uint8_t(block + 1));
        written = drive.layout->writeSector(imageTrack, block, first) &&
                  drive.layout->writeSector(imageTrack, uint8_t(block + 1), second);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        lastError = 2;
        return false;
    }
    sectorDone(track, sector);
    return true;
}

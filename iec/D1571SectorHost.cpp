/*
 * Serves the controller's sector commands from the mounted image's layout. Both directions check
 * the drive and buffer first, turn exceptions from the layout into a refused access, and update
 * the current sector only on success.
 */
#include "iec/D1571SectorHost.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "iec/CBMImage.h"
#include "iec/D1571.h"

bool D1571SectorHost::readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) {
    if (!drive.hasDisk() || drive.layout == nullptr || buffer == nullptr || length == 0) {
        drive.lastError = D1571::kErrorNoDisk;
        return false;
    }
    std::vector<uint8_t> block;
    try {
        // The range is checked before narrowing, since track 256 would otherwise become track 0. A
        // number out of range leaves the block empty and ends as a refusal.
        if (track >= 0 && track <= 255 && sector <= 255)
            block = drive.layout->readSector(uint8_t(track), uint8_t(sector));
    } catch (const std::exception&) {
        block.clear();
    }
    if (block.empty()) {
        drive.lastError = D1571::kErrorRefused;
        return false;
    }
    // Zeroing first defines the tail of a long request: with length 512 and a 256-byte block,
    // bytes 256-511 read as 0.
    std::memset(buffer, 0, length);
    std::copy_n(block.begin(), std::min<size_t>(length, block.size()), buffer);
    drive.diskSurface.currentSector = uint8_t(sector);
    drive.lastError = 0;
    return true;
}

bool D1571SectorHost::writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) {
    if (!drive.hasDisk() || drive.layout == nullptr || buffer == nullptr || length == 0) {
        drive.lastError = D1571::kErrorNoDisk;
        return false;
    }
    // The image takes whole blocks: a shorter buffer is padded with zeros, and bytes past 256 are
    // dropped.
    std::vector<uint8_t> block(256, 0);
    std::copy_n(buffer, std::min<size_t>(length, 256), block.begin());
    bool written = false;
    try {
        written = track >= 0 && track <= 255 && sector <= 255 &&
                  drive.layout->writeSector(uint8_t(track), uint8_t(sector), block);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        drive.lastError = D1571::kErrorRefused;
        return false;
    }
    drive.diskSurface.currentSector = uint8_t(sector);
    drive.lastError = 0;
    return true;
}

bool D1571SectorHost::isWriteProtected() const { return drive.diskSurface.writeProtect; }

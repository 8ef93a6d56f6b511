/*
 * Tells from the size alone whether error bytes are present: with 256-byte sectors, 683 blocks
 * need 174848 + 683 = 175531 bytes.
 */
#include "iec/CBMErrorBytes.h"

#include "iec/CBMBlocks.h"

uint8_t CBMErrorBytes::of(const CBMBlocks& image, uint8_t track, uint8_t sector) {
    if (!image.validBlock(track, sector)) return 0;
    const size_t blocks = image.totalBlocks();
    const size_t at = blocks * size_t(image.sectorSize()) + image.blockIndex(track, sector);
    return image.imageData.size() == blocks * size_t(image.sectorSize()) + blocks ? image.imageData[at] : uint8_t(0);
}

#pragma once

#include <cstdint>

class CBMImage;

// The block availability map of the Commodore DOS formats: per track a free count and a bit map
// (bit s mod 8 of byte s div 8 set = sector s free), wherever the format's BAM entry puts them. The
// BAM blocks and the directory's first block are never handed out or freed.
class CBMBam {
public:
    explicit CBMBam(CBMImage& owner) : image(owner) {}

    bool isReserved(uint8_t track, uint8_t sector) const;
    // Whether the block's bit says free; false for a track the BAM does not cover, or one whose
    // entry lies outside the image.
    bool isMarkedFree(uint8_t track, uint8_t sector) const;
    // The lowest free sector of the track at or above `firstSector`; -1 when there is none, or when
    // `useCount` is set and the track's free count is 0, or the track is outside the BAM.
    int findFree(uint8_t track, unsigned firstSector, bool useCount) const;
    // Takes the lowest free sector at or above `firstSector` of the track; `useCount` false ignores
    // the free count (the D81's directory track).
    bool allocateInTrack(uint8_t track, uint8_t firstSector, bool useCount, uint8_t& outSector);
    // Takes the first free sector from `firstSector` on, going round to sector 0 past the track's
    // last: how the DOS searches a track it has chosen.
    bool allocateFrom(uint8_t track, unsigned firstSector, uint8_t& outSector);
    // Takes the lowest free sector of the lowest track that has one.
    bool allocate(uint8_t& outTrack, uint8_t& outSector);
    // Marks a block free again; a block already free, reserved or outside the BAM is left alone.
    void release(uint8_t track, uint8_t sector);
    // The sum of the free counts of every track the BAM covers (the directory track included).
    uint32_t freeBlocks() const;

private:
    // Clears the sector's bit and lowers the track's free count (the sector is known free).
    void take(uint8_t track, uint8_t sector);

    CBMImage& image;
};

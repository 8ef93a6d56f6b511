#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CBMImage;

// Where the Commodore DOS puts the blocks it writes, taken from the image's BAM:
// - a file's first block on the track nearest the directory track that has a free block (one
//   below, one above, two below, ...), at that track's lowest free sector;
// - each further block the file interleave on from the last one's sector, on the same track while
//   it has room, else on the next track outwards; past the outermost track the search goes on from
//   the other side of the directory track;
// - a new directory block the directory interleave on from the last directory block, on the
//   directory track only.
// A file never takes a block of the directory track, which so stays free for the directory to
// grow over all of it (144 entries on a 1541 or 1571 disk, 296 on a 1581 disk).
class CBMPlacement {
public:
    explicit CBMPlacement(CBMImage& owner) : image(owner) {}

    // Takes `count` blocks for a new file, in chain order; false when the disk has fewer free ones
    // outside the directory track (the blocks taken so far stay taken: the caller restores the image).
    bool takeFileBlocks(size_t count, std::vector<std::pair<uint8_t, uint8_t>>& blocks);
    // Takes the directory block that follows the one in `lastSector` of the directory track; false
    // when the directory track is full.
    bool takeDirectoryBlock(uint8_t lastSector, uint8_t& outSector);
    // The sector the DOS searches from: `interleave` sectors on, wrapping past the track's last
    // sector to one before the overshoot (the 1541's rule, which the later drives keep).
    static unsigned stepSector(unsigned sector, unsigned interleave, unsigned sectors);

private:
    bool takeFirstBlock(uint8_t& track, uint8_t& sector);
    bool takeNextBlock(uint8_t& track, uint8_t& sector);
    bool hasRoom(unsigned track) const;

    CBMImage& image;
};

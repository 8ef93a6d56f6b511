#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBMImage;

// The directory of the Commodore DOS formats: a chain of blocks from the format's directory start,
// eight 32-byte entries per block (type at 2, first block at 3-4, name at 5-20 padded with $A0, size
// in blocks at 30-31). A damaged chain ends a walk with a message.
class CBMDirectory {
public:
    static constexpr size_t kEntrySize = 32;
    static constexpr uint8_t kPadding = 0xA0;
    static constexpr uint8_t kClosedPrg = 0x82;

    // Where an entry sits: its directory block and its offset within that block.
    struct EntryRef {
        uint8_t track = 0;
        uint8_t sector = 0;
        uint16_t offset = 0;
    };

    explicit CBMDirectory(const CBMImage& owner) : image(owner) {}

    // visit(track, sector, block) per directory block; false when the chain is damaged.
    bool walk(const std::function<void(uint8_t, uint8_t, const uint8_t*)>& visit) const;
    // The entry of a used slot whose name matches, letters compared without case.
    bool find(const std::string& name, EntryRef& found) const;
    bool findFree(EntryRef& found) const;
    // The chain's last block, where a new directory block is linked on; false when the chain is
    // damaged (the walk says where).
    bool lastBlock(uint8_t& track, uint8_t& sector) const;
    // The listing as the drive's directory text: one line per file, then the free blocks.
    std::vector<uint8_t> listing() const;

private:
    const CBMImage& image;
};

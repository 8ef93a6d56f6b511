#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CBMImage;

// Whether an image's directory and files agree with its BAM, asked before a file operation changes
// a block: the directory chain and every file's chain (a relative file's side sectors too, and on a
// 1581 disk a partition's run of blocks) are walked, each at most once round the disk, and
// - the header links to the first directory block (or to none), and BAM blocks that form a chain
//   (the 1581's) each to the next (or to none) and the last to none;
// - every link stays inside the disk and no chain comes back on itself;
// - no chain enters the header or a BAM block, and no two owners share a block;
// - every block in use is marked used in the BAM (where the BAM covers its track).
// A write into an image that fails any of these would overwrite the blocks the BAM forgot or
// spread the damage, so such an image is only read.
class CBMLayoutCheck {
public:
    explicit CBMLayoutCheck(const CBMImage& owner) : image(owner) {}

    // Empty when the image may be written to; otherwise the first disagreement found, as a phrase.
    std::string problem();

private:
    // Who holds a block: nobody, the disk itself (header and BAM), the directory, or file n at
    // kFirstFile + n.
    static constexpr uint16_t kNobody = 0;
    static constexpr uint16_t kDisk = 1;
    static constexpr uint16_t kDirectory = 2;
    static constexpr uint16_t kFirstFile = 3;

    using Block = std::pair<uint8_t, uint8_t>;

    void claimDiskBlocks();
    void checkFixedLinks();
    // `from` must link to `wanted` or to no block (track 0, whatever its sector byte); `owner` and
    // `wantedName` name the two in a message.
    void checkLink(Block from, Block wanted, const std::string& owner, const std::string& wantedName);
    void walkDirectory(std::vector<const uint8_t*>& entries);
    void walkEntry(const uint8_t* entry);
    // Follows a chain for `holder`, claiming its blocks; `what` names the chain in a message.
    void claimChain(uint8_t track, uint8_t sector, uint16_t holder, const std::string& what);
    void claimRun(const uint8_t* entry, uint16_t holder);
    void claim(uint8_t track, uint8_t sector, uint16_t holder);
    void checkAgainstBam();
    std::string holderName(uint16_t holder, uint8_t track, uint8_t sector) const;
    void fail(std::string text);

    const CBMImage& image;
    std::vector<uint16_t> holders;
    std::vector<std::string> fileNames;
    std::string found;
};

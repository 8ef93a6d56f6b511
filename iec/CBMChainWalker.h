#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "iec/CBMBlocks.h"

enum class ChainEnd : uint8_t { Complete, Loop, BadLink };

// Follows the chains of the Commodore DOS formats: blocks linked by their first two bytes (the next
// block's track and sector, track 0 ending the chain). Every walk visits each block at most once and
// checks each link before following it, so a damaged image ends the walk with a message instead of
// looping or reading outside the image.
class CBMChainWalker {
public:
    explicit CBMChainWalker(const CBMBlocks& image) : blocks(image) {}

    // Calls visit(track, sector, block) for every block of the chain starting at the given block, in
    // chain order, until a block whose link track is 0. A link outside the image or back to a block
    // already visited ends the walk; a start track of 0 visits nothing.
    template <typename Visit>
    ChainEnd walk(uint8_t track, uint8_t sector, Visit&& visit) const {
        std::vector<bool> visited(blocks.totalBlocks(), false);
        while (track != 0) {
            if (!blocks.validBlock(track, sector)) {
                lastBadLink = {track, sector};
                return ChainEnd::BadLink;
            }
            const size_t index = blocks.blockIndex(track, sector);
            if (visited[index]) {
                lastBadLink = {track, sector};
                return ChainEnd::Loop;
            }
            visited[index] = true;
            const uint8_t* block = &blocks.imageData[blocks.sectorOffset(track, sector)];
            visit(track, sector, block);
            track = block[0];
            sector = block[1];
        }
        return ChainEnd::Complete;
    }
    // Where the last walk, of the chain `subject` names, from track/sector ended early, as a phrase.
    std::string describe(ChainEnd end, const std::string& subject, uint8_t track, uint8_t sector) const;
    // Says on standard error where a walk of the `what` chain from track/sector ended early.
    void report(ChainEnd end, const char* what, uint8_t track, uint8_t sector) const;

private:
    const CBMBlocks& blocks;
    mutable std::pair<uint8_t, uint8_t> lastBadLink{0, 0};
};

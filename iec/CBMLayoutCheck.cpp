/*
 * Builds a table with one holder for each block of the image and compares it with the BAM at the
 * end. The header and BAM blocks are entered first, then the fixed links are checked, the
 * directory is walked, and each entry it yields claims its own blocks. Two different holders
 * meeting on one block show up as the claim is made. A stage starts only while no problem is
 * found, since it builds on what the earlier ones proved. The image itself is only read.
 */
#include "iec/CBMLayoutCheck.h"

#include <algorithm>

#include "iec/CBMImage.h"

namespace {

// Values of the low three bits of an entry's type byte, for the two kinds whose blocks may be more
// or other than one chain.
constexpr uint8_t kRelative = 4;
constexpr uint8_t kPartition = 5;

std::string blockName(uint8_t track, uint8_t sector) { return std::to_string(track) + "/" + std::to_string(sector); }
std::string blockName(std::pair<uint8_t, uint8_t> block) { return blockName(block.first, block.second); }

// The stored name as a message shows it: shifted letters as letters, padding dropped, anything
// unprintable as '?'.
std::string shownName(const uint8_t* entry) {
    // The name fills 16 bytes of the entry, 5 to 20. Shifted letters lie $80 above ASCII capitals,
    // so $C1 becomes $41, 'A'.
    std::string name;
    for (int i = 5; i <= 20; ++i) {
        const uint8_t c = entry[i];
        if (c >= 0xC1 && c <= 0xDA) {
            name.push_back(char(c - 0x80));
        } else {
            // Padding becomes a space first, so the loop below strips it only at the end of the
            // name; padding between other characters stays visible as a space.
            name.push_back(c == 0xA0 ? ' ' : c >= 0x20 && c < 0x7F ? char(c) : '?');
        }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

std::string CBMLayoutCheck::problem() {
    found.clear();
    fileNames.clear();
    // The table and the names start afresh on each call, so the result never depends on an earlier
    // check.
    holders.assign(image.totalBlocks(), kNobody);
    if (holders.empty()) return "the image holds no tracks";
    claimDiskBlocks();
    if (found.empty()) checkFixedLinks();
    // These pointers are read after the directory walk has ended, so the bytes they point to must
    // stay in place until every entry is checked.
    std::vector<const uint8_t*> entries;
    if (found.empty()) walkDirectory(entries);
    for (const uint8_t* entry : entries) {
        if (!found.empty()) break;
        walkEntry(entry);
    }
    if (found.empty()) checkAgainstBam();
    return found;
}

void CBMLayoutCheck::fail(std::string text) {
    // Only the first message is kept. Code that runs on after a failure, such as the rest of a
    // chain walk, therefore cannot replace the original cause.
    if (found.empty()) found = std::move(text);
}

void CBMLayoutCheck::claimDiskBlocks() {
    std::vector<std::pair<uint8_t, uint8_t>> blocks = image.bamSectors;
    blocks.emplace_back(image.headerTrack, image.headerSector);
    for (const auto& [track, sector] : blocks) {
        // The test must come before blockIndex, whose result indexes the table. A header that is
        // also listed as a BAM block is just marked twice with the same holder.
        if (!image.validBlock(track, sector)) {
            fail("its header or BAM block " + blockName(track, sector) + " lies outside the image");
            return;
        }
        holders[image.blockIndex(track, sector)] = kDisk;
    }
}

// A DOS that followed one of these links elsewhere would read another directory or BAM than the one
// a write here changes. A link of track 0 names no block, and leaves the format's own places (a blank
// image of the earlier 1581 layout holds no links at all).
void CBMLayoutCheck::checkFixedLinks() {
    const Block header{image.headerTrack, image.headerSector};
    const Block directory{image.directoryTrack, image.directorySector};
    if (image.directoryTrack != 0) {
        checkLink(header, directory, "the disk header", "the directory's first block " + blockName(directory));
    }
    const auto& bam = image.bamSectors;
    for (size_t i = 0; image.bamChained && found.empty() && i < bam.size(); ++i) {
        const bool last = i + 1 == bam.size();
        // With BAM blocks A and B, A has to link to B, and B is compared with track 0, so any
        // other track in B's link is reported.
        checkLink(bam[i], last ? Block{0, 0} : bam[i + 1], "the BAM block",
                  last ? "the end of the BAM" : "the next BAM block " + blockName(bam[i + 1]));
    }
}

void CBMLayoutCheck::checkLink(Block from, Block wanted, const std::string& owner, const std::string& wantedName) {
    const uint8_t* block = &image.imageData[image.sectorOffset(from.first, from.second)];
    const uint8_t track = block[0];
    const uint8_t sector = block[1];
    if (track == 0 || (track == wanted.first && sector == wanted.second)) return;
    const bool outside = track != 0 && !image.validBlock(track, sector);
    fail(owner + " " + blockName(from) + " links to " + blockName(track, sector) +
         (outside ? ", outside the disk" : "") + ", not to " + wantedName);
}

void CBMLayoutCheck::walkDirectory(std::vector<const uint8_t*>& entries) {
    if (image.directoryTrack == 0) return;
    const ChainEnd end =
        image.chains.walk(image.directoryTrack, image.directorySector, [&](uint8_t track, uint8_t sector, const uint8_t* block) {
            claim(track, sector, kDirectory);
            for (size_t slot = 0; slot < 256; slot += CBMDirectory::kEntrySize) {
                // A 256-byte block holds eight 32-byte slots. The block's own link takes the first
                // two bytes of the first slot, so the type byte is at offset 2 in each; zero there
                // means an empty slot.
                if (block[slot + 2] != 0) entries.push_back(block + slot);
            }
        });
    if (end != ChainEnd::Complete) fail(image.chains.describe(end, "the directory chain", image.directoryTrack, image.directorySector));
}

void CBMLayoutCheck::walkEntry(const uint8_t* entry) {
    // Taken before the name is added, so that holder minus kFirstFile is the name's index: the
    // first file gets 3 and finds its name at index 0.
    const auto holder = uint16_t(kFirstFile + fileNames.size());
    const std::string name = shownName(entry);
    fileNames.push_back(name);
    // The mask drops the flag bits above the type: $82 gives 2, $85 gives 5.
    const uint8_t type = entry[2] & 7;
    if (type == kPartition && image.keepsPartitions()) {
        claimRun(entry, holder);
        return;
    }
    // A type 5 entry in a format that keeps no partitions also comes here and is followed as an
    // ordinary chain.
    claimChain(entry[3], entry[4], holder, "the chain of '" + name + "'");
    if (type == kRelative) claimChain(entry[21], entry[22], holder, "the side sectors of '" + name + "'");
}

void CBMLayoutCheck::claimChain(uint8_t track, uint8_t sector, uint16_t holder, const std::string& what) {
    const ChainEnd end = image.chains.walk(track, sector, [&](uint8_t t, uint8_t s, const uint8_t*) { claim(t, s, holder); });
    if (end != ChainEnd::Complete) fail(image.chains.describe(end, what, track, sector));
}

// A 1581 partition is no chain: its blocks follow one another from its first, sector by sector and
// track by track, as many as its entry counts.
void CBMLayoutCheck::claimRun(const uint8_t* entry, uint16_t holder) {
    uint8_t track = entry[3];
    uint8_t sector = entry[4];
    // The block count is stored low byte first: $28 $01 is 40 + 256 = 296 blocks.
    const size_t count = size_t(entry[30]) | size_t(entry[31]) << 8;
    for (size_t i = 0; i < count && found.empty(); ++i) {
        if (!image.validBlock(track, sector)) {
            fail("the partition '" + fileNames.back() + "' runs outside the disk at " + blockName(track, sector));
            return;
        }
        claim(track, sector, holder);
        // After the last sector the run goes on at sector 0 of the next track: with 40 sectors, 39
        // is followed by sector 0. The new position is tested at the top of the loop before it is
        // claimed.
        if (++sector >= image.sectorsPerTrack(track)) {
            sector = 0;
            ++track;
        }
    }
}

void CBMLayoutCheck::claim(uint8_t track, uint8_t sector, uint16_t holder) {
    // The index is not checked here, so callers must pass a block inside the image.
    uint16_t& current = holders[image.blockIndex(track, sector)];
    // A holder may meet its own block again without complaint; only a different holder is a
    // conflict.
    if (current != kNobody && current != holder) {
        fail(holderName(holder, track, sector) + " and " + holderName(current, track, sector) + " share block " +
             blockName(track, sector));
    }
    current = holder;
}

// The blocks the BAM never hands out (its own, the directory's first) need no mark.
void CBMLayoutCheck::checkAgainstBam() {
    for (unsigned track = 1; track <= image.trackCount(); ++track) {
        for (unsigned sector = 0; sector < image.trackSectors[track - 1]; ++sector) {
            const auto t = uint8_t(track);
            const auto s = uint8_t(sector);
            const uint16_t holder = holders[image.blockIndex(t, s)];
            // The comparison goes one way: a block in use but marked free is a problem, while a
            // block marked used that nobody holds is let through.
            if (holder == kNobody || image.bam.isReserved(t, s) || !image.bam.isMarkedFree(t, s)) continue;
            fail("block " + blockName(t, s) + " of " + holderName(holder, t, s) + " is marked free in the BAM");
            return;
        }
    }
}

// The track and sector matter only for a disk block, where they tell the BAM from the header; a
// block that is both is called the BAM. Callers never pass kNobody.
std::string CBMLayoutCheck::holderName(uint16_t holder, uint8_t track, uint8_t sector) const {
    if (holder == kDirectory) return "the directory";
    if (holder >= kFirstFile) return "the file '" + fileNames[holder - kFirstFile] + "'";
    const auto& bam = image.bamSectors;
    return std::find(bam.begin(), bam.end(), std::make_pair(track, sector)) != bam.end() ? "the BAM" : "the disk header";
}

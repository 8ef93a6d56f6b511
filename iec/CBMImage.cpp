/*
 * Loads, changes, formats and saves a disk image held in memory as one run of bytes. A load is
 * accepted by its size, and takeImage then lays out the tracks that block addressing needs.
 * Writing, deleting, renaming and copying run inside changeFiles, which refuses an image with a
 * layout problem and restores the old bytes when a change fails. The steps under it, such as
 * scratch, freeEntry and putFile, may therefore stop halfway and just return false. Changes stay
 * in memory until saveImage.
 */
#include "iec/CBMImage.h"

#include "diagnostics/RegularFile.h"
#include "diagnostics/SafeFileWrite.h"
#include "iec/CBMLayoutCheck.h"
#include "iec/DosNames.h"

#include <algorithm>
#include <iostream>

// A size the format has no image of is refused before the file is read.
bool CBMImage::readImageFile(const std::string& path) {
    return readWholeFile(path, imageData, [this](uint64_t size) { return sizeProblem(size); });
}

std::string CBMImage::sizeProblem(uint64_t size) const {
    if (size == 0) return kEmpty;
    // A track count of 0 is the format's way of saying that it has no image of this size.
    if (tracksForImageSize(size) != 0) return {};
    const std::string format = formatName();
    return "Wrong size for a " + format + " image: " + std::to_string(size) + " bytes, where a " + format + " image has " +
           imageSizes();
}

bool CBMImage::acceptImage(const std::string& source) {
    if (const std::string problem = sizeProblem(imageData.size()); !problem.empty()) return refuse(problem, source);
    return true;
}

// The file is read straight into the image: a load makes one block of the file's size, not a second
// one and a copy.
bool CBMImage::loadFile(const std::string& path) {
    // This load checks the bytes but lays out no tracks and leaves modified alone; load does both
    // through takeImage.
    forgetError();
    return readImageFile(path) && acceptImage(path);
}

bool CBMImage::load(const std::string& path) {
    forgetError();
    return readImageFile(path) && takeImage(path);
}

bool CBMImage::loadBytes(std::span<const uint8_t> bytes) {
    forgetError();
    if (const std::string problem = sizeProblem(bytes.size()); !problem.empty()) {
        // A refused size also empties the image, so the bytes of an earlier disk do not stay
        // behind the error.
        imageData.clear();
        return refuse(problem, "");
    }
    imageData.assign(bytes.begin(), bytes.end());
    return takeImage("");
}

bool CBMImage::takeImage(const std::string& source) {
    if (!acceptImage(source)) return false;
    layoutTracks(tracksForImageSize(imageData.size()));
    // The blocks are the file's now (an image may be read into again: a drive's spare).
    modified = false;
    return true;
}

std::vector<uint8_t> CBMImage::readFile(const std::string& name) {
    CBMDirectory::EntryRef ref;
    if (!directory.find(name, ref)) return {};
    const uint8_t* entry = &imageData[sectorOffset(ref.track, ref.sector) + ref.offset];
    std::vector<uint8_t> data;
    const ChainEnd end = chains.walk(entry[3], entry[4], [&](uint8_t, uint8_t, const uint8_t* fileBlock) {
        if (fileBlock[0] != 0) {
            data.insert(data.end(), fileBlock + 2, fileBlock + 256);
        } else if (fileBlock[1] >= 2) {
            // In the last block, byte 1 is the index of the last used byte: 5 means bytes 2 to 5,
            // four bytes of data. A value below 2 adds nothing.
            data.insert(data.end(), fileBlock + 2, fileBlock + size_t(fileBlock[1]) + 1);
        }
    });
    if (end != ChainEnd::Complete) {
        chains.report(end, "file", entry[3], entry[4]);
        // A broken chain gives no data instead of the part already read. An empty result can
        // therefore also mean an unknown name or an empty file.
        return {};
    }
    return data;
}

// Frees the file's blocks and clears its entry; false when the name is unknown or its chain is
// damaged (the caller then restores the image).
bool CBMImage::scratch(const std::string& name) {
    CBMDirectory::EntryRef ref;
    if (!directory.find(name, ref)) return false;
    uint8_t* entry = block(ref.track, ref.sector) + ref.offset;
    // The blocks are collected first and freed only when the whole chain has proved sound, so a
    // damaged file gives up none of its blocks.
    std::vector<std::pair<uint8_t, uint8_t>> blocks;
    const ChainEnd end =
        chains.walk(entry[3], entry[4], [&](uint8_t track, uint8_t sector, const uint8_t*) { blocks.push_back({track, sector}); });
    if (end != ChainEnd::Complete) {
        chains.report(end, "file", entry[3], entry[4]);
        return false;
    }
    for (const auto& [track, sector] : blocks) freeSector(track, sector);
    // Type 0 is what makes the slot free for findFree and invisible to find and the listing.
    entry[2] = 0;
    entry[3] = 0;
    entry[4] = 0;
    std::fill(entry + 5, entry + 21, CBMDirectory::kPadding);
    modified = true;
    return true;
}

bool CBMImage::deleteFile(const std::string& name) {
    return changeFiles([&] { return scratch(name); });
}

std::string CBMImage::layoutProblem() const { return CBMLayoutCheck(*this).problem(); }

// Runs a change as all or nothing: the whole image is copied first, and a false result or a
// std::exception brings back both the bytes and the modified flag. After the swap imageData owns
// the old buffer, so pointers taken into it during the change must not be kept.
bool CBMImage::changeFiles(const std::function<bool()>& change) {
    if (const std::string problem = layoutProblem(); !problem.empty()) {
        std::cerr << "Disk: the image is not written to: " << problem << "\n";
        return false;
    }
    std::vector<uint8_t> before = imageData;
    const bool wasModified = modified;
    bool done = false;
    try {
        done = change();
    } catch (const std::exception& error) {
        std::cerr << "Disk: the change is undone: " << error.what() << "\n";
    }
    if (!done) {
        imageData.swap(before);
        modified = wasModified;
    }
    return done;
}

// Uses a free slot when there is one, and otherwise links one more block to the end of the
// directory chain and returns its first slot. The new block comes from the directory track, so
// only its sector has to be chosen.
bool CBMImage::freeEntry(const std::string& name, CBMDirectory::EntryRef& ref) {
    if (directory.findFree(ref)) return true;
    uint8_t lastTrack = 0, lastSector = 0;
    if (!directory.lastBlock(lastTrack, lastSector)) return false;
    uint8_t sector = 0;
    if (!placement.takeDirectoryBlock(lastSector, sector)) {
        std::cerr << "Disk: 72, DISK FULL: the directory has no free entry for '" << name << "'\n";
        return false;
    }
    uint8_t* fresh = block(directoryTrack, sector);
    std::fill(fresh, fresh + sectorSize(), uint8_t(0));
    // The fill left link track 0, so the chain now ends here; $FF marks the block as used up to
    // its last byte.
    fresh[1] = 0xFF;
    uint8_t* previous = block(lastTrack, lastSector);
    previous[0] = directoryTrack;
    previous[1] = sector;
    ref = {directoryTrack, sector, 0};
    modified = true;
    return true;
}

// Spreads the data over the blocks, 254 bytes in each behind the two link bytes. For 300 bytes,
// the first block takes 254 and links on, and the second takes 46 and gets the link 0, 47, since
// its last used byte is at 47. Empty data gives the link 0, 1, which readFile takes as no data.
void CBMImage::fillChain(const std::vector<std::pair<uint8_t, uint8_t>>& blocks, const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t* target = block(blocks[i].first, blocks[i].second);
        std::fill(target, target + 256, uint8_t(0));
        const size_t start = std::min(i * 254, data.size());
        const size_t length = std::min<size_t>(254, data.size() - start);
        if (i + 1 < blocks.size()) {
            target[0] = blocks[i + 1].first;
            target[1] = blocks[i + 1].second;
        } else {
            target[0] = 0;
            target[1] = uint8_t(length + 1);
        }
        std::copy_n(data.begin() + ptrdiff_t(start), length, target + 2);
    }
    modified = true;
}

bool CBMImage::writeFile(const std::string& name, const std::vector<uint8_t>& data) {
    return changeFiles([&] { return putFile(name, data); });
}

bool CBMImage::putFile(const std::string& name, const std::vector<uint8_t>& data) {
    CBMDirectory::EntryRef existing;
    // A file of the same name is scratched first, so its slot and blocks can serve the new one. If
    // a later step fails, changeFiles brings the old file back.
    if (directory.find(name, existing) && !scratch(name)) return false;
    // The DOS makes the entry when it opens the file: a full directory is refused before a block is taken.
    CBMDirectory::EntryRef ref;
    if (!freeEntry(name, ref)) return false;
    // An empty file still gets one block, so its entry points at a block of its own.
    const size_t count = std::max<size_t>(1, (data.size() + 253) / 254);
    // The count above rounds up: 254 bytes give 507 / 254 = 1 block, 255 bytes give 508 / 254 = 2.
    std::vector<std::pair<uint8_t, uint8_t>> blocks;
    if (!placement.takeFileBlocks(count, blocks)) {
        std::cerr << "Disk: 72, DISK FULL: not enough free blocks for '" << name << "'\n";
        return false;
    }
    fillChain(blocks, data);
    uint8_t* entry = block(ref.track, ref.sector) + ref.offset;
    entry[2] = CBMDirectory::kClosedPrg;
    entry[3] = blocks[0].first;
    entry[4] = blocks[0].second;
    DosNames::storeName(entry + 5, name, true);
    // A reused entry keeps nothing of its old file (a relative file's side-sector link and record
    // length, an unfinished replacement's block).
    std::fill(entry + 21, entry + 30, uint8_t(0));
    // The size is stored low byte first: 300 blocks become 44 and 1.
    entry[30] = uint8_t(count & 0xFF);
    entry[31] = uint8_t(count >> 8);
    return true;
}

bool CBMImage::renameFile(const std::string& oldName, const std::string& newName) {
    return changeFiles([&] {
        CBMDirectory::EntryRef ref;
        if (!directory.find(oldName, ref)) return false;
        DosNames::storeName(block(ref.track, ref.sector) + ref.offset + 5, newName, true);
        modified = true;
        return true;
    });
}

bool CBMImage::copyFile(const std::string& sourceName, const std::string& destinationName) {
    return changeFiles([&] {
        // The data is read into a vector of its own before putFile may scratch the destination, so
        // both names can be the same file.
        const std::vector<uint8_t> data = readFile(sourceName);
        // This already runs inside changeFiles, so putFile is called rather than writeFile, and
        // one saved copy covers the whole operation. A source that yields no bytes is refused.
        return !data.empty() && putFile(destinationName, data);
    });
}

bool CBMImage::format(const std::string& diskName, const std::string& diskId) {
    buildTrackLayout();
    allocateBlankImage();
    // Blocks can be addressed only when both the track table and the bytes exist, so this is
    // tested before the BAM and directory are written. No copy is kept here: unlike a failed file
    // change, a failed format does not bring the old disk back.
    if (trackSectors.empty() || imageData.empty()) return false;
    if (!writeBAM(diskName, diskId)) return false;
    if (!writeEmptyDirectory()) return false;
    return finalizeFormat();
}

CBMImage::SaveOutcome CBMImage::saveImage(const std::string& path) const {
    if (imageData.empty()) return SaveOutcome::NothingLoaded;
    if (const std::string refusal = RegularFile::refusal("Disk image", path); !refusal.empty()) {
        // A path refused before any writing is printed here and reported with the same outcome as
        // a file that could not be opened.
        std::cerr << refusal << "\n";
        return SaveOutcome::OpenFailed;
    }
    switch (SafeFileWrite::replace(path, imageData.data(), imageData.size())) {
    case SafeFileWrite::Outcome::Written: return SaveOutcome::Saved;
    case SafeFileWrite::Outcome::OpenFailed: return SaveOutcome::OpenFailed;
    case SafeFileWrite::Outcome::WriteFailed: break;
    }
    return SaveOutcome::WriteFailed;
}

bool CBMImage::writeEmptyDirectoryBlock() {
    std::vector<uint8_t> directory(256, 0);
    // Link track 0 makes this the only directory block, and the zero type bytes leave its eight
    // slots free for findFree.
    directory[1] = 0xFF;
    return writeSector(directoryTrack, directorySector, directory);
}

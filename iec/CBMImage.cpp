#include "iec/CBMImage.h"

#include "diagnostics/SafeFileWrite.h"
#include "iec/DosNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

constexpr size_t kEntrySize = 32;
constexpr uint8_t kPadding = 0xA0;
constexpr uint8_t kClosedPrg = 0x82;
// No accepted image is near this size; a larger file is refused before it is read into memory.
constexpr uint64_t kLargestImage = 1u << 20;

std::string canonicalName(const uint8_t* bytes, size_t length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i] == kPadding ? uint8_t(' ') : bytes[i];
        name.push_back(static_cast<char>(std::toupper(c)));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string canonicalName(const std::string& wanted) {
    std::string name;
    for (char c : wanted) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return name;
}

const char* typeName(uint8_t type) {
    static const char* const names[8] = {"DEL", "SEQ", "PRG", "USR", "REL", "???", "???", "???"};
    return names[type & 7];
}

}  // namespace

uint64_t CBMImage::sectorOffset(uint8_t track, uint8_t sector) const {
    const uint64_t base = trackOffsets.at(size_t(track) - 1);
    if (sector >= trackSectors.at(size_t(track) - 1)) throw std::out_of_range("Sector number out of range");
    const uint64_t size = uint64_t(sectorSize());
    const uint64_t offset = base + uint64_t(sector) * size;
    if (offset + size > imageData.size()) throw std::out_of_range("Block lies outside the image data");
    return offset;
}

std::vector<uint8_t> CBMImage::readSector(uint8_t track, uint8_t sector) const {
    const uint64_t offset = sectorOffset(track, sector);
    const auto size = ptrdiff_t(sectorSize());
    return std::vector<uint8_t>(imageData.begin() + ptrdiff_t(offset), imageData.begin() + ptrdiff_t(offset) + size);
}

bool CBMImage::writeSector(uint8_t track, uint8_t sector, const std::vector<uint8_t>& data) {
    uint8_t* target = &imageData[sectorOffset(track, sector)];
    const auto size = size_t(sectorSize());
    const size_t count = std::min<size_t>(data.size(), size);
    std::copy_n(data.begin(), count, target);
    std::fill(target + count, target + size, uint8_t(0));
    modified = true;
    return true;
}

uint8_t* CBMImage::block(uint8_t track, uint8_t sector) { return &imageData[sectorOffset(track, sector)]; }

bool CBMImage::validBlock(uint8_t track, uint8_t sector) const {
    if (track == 0 || track > trackSectors.size() || track > trackOffsets.size()) return false;
    if (sector >= trackSectors[size_t(track) - 1]) return false;
    const auto size = uint64_t(sectorSize());
    return trackOffsets[size_t(track) - 1] + uint64_t(sector) * size + size <= imageData.size();
}

uint8_t CBMImage::errorByte(uint8_t track, uint8_t sector) const {
    if (!validBlock(track, sector)) return 0;
    const size_t blocks = totalBlocks();
    const size_t at = blocks * size_t(sectorSize()) + blockIndex(track, sector);
    return imageData.size() == blocks * size_t(sectorSize()) + blocks ? imageData[at] : uint8_t(0);
}

size_t CBMImage::totalBlocks() const {
    size_t total = 0;
    for (uint32_t sectors : trackSectors) total += sectors;
    return total;
}

size_t CBMImage::blockIndex(uint8_t track, uint8_t sector) const {
    size_t index = 0;
    for (size_t t = 0; t + 1 < track; ++t) index += trackSectors[t];
    return index + sector;
}

void CBMImage::reportChain(ChainEnd end, const char* what, uint8_t track, uint8_t sector) const {
    if (end == ChainEnd::Complete) return;
    std::cerr << "Disk: the " << what << " chain from " << int(track) << "/" << int(sector)
              << (end == ChainEnd::Loop ? " comes back to block " : " links outside the disk to ")
              << int(lastBadLink.first) << "/" << int(lastBadLink.second) << "; stopped there\n";
}

bool CBMImage::readImageFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        std::cerr << "Failed to open file: " << path << "\n";
        return false;
    }
    const std::streamoff length = in.tellg();
    if (length < 0) {
        std::cerr << "Failed to read file: " << path << "\n";
        return false;
    }
    if (uint64_t(length) > kLargestImage) {
        imageData.clear();
        std::cerr << "Failed to validate the disk image, not a valid D64 image!" << path << "\n";
        return false;
    }
    in.seekg(0);
    bytes.resize(size_t(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        std::cerr << "Failed to read file: " << path << "\n";
        return false;
    }
    return true;
}

bool CBMImage::acceptBytes(std::span<const uint8_t> bytes, const std::string& source) {
    if (bytes.size() > kLargestImage) {
        imageData.clear();
        std::cerr << "Failed to validate the disk image, not a valid D64 image!" << source << "\n";
        return false;
    }
    imageData.assign(bytes.begin(), bytes.end());
    if (!validate()) {
        std::cerr << "Failed to validate the disk image, not a valid D64 image!" << source << "\n";
        return false;
    }
    return true;
}

bool CBMImage::loadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    return readImageFile(path, bytes) && acceptBytes(bytes, path);
}

bool CBMImage::load(const std::string& path) {
    std::vector<uint8_t> bytes;
    return readImageFile(path, bytes) && loadImage(bytes, path);
}

bool CBMImage::loadBytes(std::span<const uint8_t> bytes) { return loadImage(bytes, ""); }

bool CBMImage::loadImage(std::span<const uint8_t> bytes, const std::string& source) {
    if (!acceptBytes(bytes, source)) return false;
    layoutTracks(tracksForImageSize(imageData.size()));
    return true;
}

void CBMImage::zeroImageForLayout() {
    uint64_t size = 0;
    for (uint32_t sectors : trackSectors) size += uint64_t(sectors) * 256;
    imageData.assign(size_t(size), 0);
}

bool CBMImage::validate() {
    if (!validBlock(18, 0)) return false;
    const uint8_t* header = &imageData[sectorOffset(18, 0)];
    if (header[165] != 0x32 && header[165] != 0x33) return false;
    if (header[166] < 0x41 || header[166] > 0x44) return false;
    auto printable = [](uint8_t c) { return (c & 0x7F) >= 0x20 && (c & 0x7F) <= 0x5F; };
    for (int i = 144; i <= 159; ++i) {
        if (!printable(header[i])) return false;
    }
    if (!printable(header[162]) || !printable(header[163])) return false;
    if (directoryTrack == 0) return true;
    return walkChain(directoryTrack, directorySector, [](uint8_t, uint8_t, const uint8_t*) {}) == ChainEnd::Complete;
}

bool CBMImage::isReservedBlock(uint8_t track, uint8_t sector) const {
    if (track == directoryTrack && sector == directorySector) return true;
    return std::find(bamSectors.begin(), bamSectors.end(), std::make_pair(track, sector)) != bamSectors.end();
}

bool CBMImage::allocateInTrack(uint8_t track, uint8_t firstSector, bool useCount, uint8_t& outSector) {
    BamEntry entry;
    if (!bamEntry(track, entry) || !validBlock(entry.countTrack, entry.countSector) ||
        !validBlock(entry.mapTrack, entry.mapSector))
        return false;
    uint8_t& count = block(entry.countTrack, entry.countSector)[entry.countOffset];
    uint8_t* map = block(entry.mapTrack, entry.mapSector) + entry.mapOffset;
    if (useCount && count == 0) return false;
    const unsigned sectors = sectorsPerTrack(track);
    for (unsigned s = firstSector; s < sectors && s < 8u * entry.mapBytes; ++s) {
        const uint8_t bit = uint8_t(1u << (s % 8));
        if ((map[s / 8] & bit) == 0 || isReservedBlock(track, uint8_t(s))) continue;
        map[s / 8] = uint8_t(map[s / 8] & ~bit);
        count = uint8_t(count - 1);
        modified = true;
        outSector = uint8_t(s);
        return true;
    }
    return false;
}

bool CBMImage::allocateSector(uint8_t& outTrack, uint8_t& outSector) {
    for (unsigned track = 1; track <= trackCount(); ++track) {
        if (allocateInTrack(uint8_t(track), 0, true, outSector)) {
            outTrack = uint8_t(track);
            return true;
        }
    }
    return false;
}

void CBMImage::freeSector(uint8_t track, uint8_t sector) {
    BamEntry entry;
    if (track == 0 || track > trackCount() || sector >= sectorsPerTrack(track) || isReservedBlock(track, sector))
        return;
    if (!bamEntry(track, entry) || sector >= 8u * entry.mapBytes || !validBlock(entry.countTrack, entry.countSector) ||
        !validBlock(entry.mapTrack, entry.mapSector))
        return;
    uint8_t* map = block(entry.mapTrack, entry.mapSector) + entry.mapOffset;
    const uint8_t bit = uint8_t(1u << (sector % 8));
    if (map[sector / 8] & bit) return;
    map[sector / 8] = uint8_t(map[sector / 8] | bit);
    uint8_t& count = block(entry.countTrack, entry.countSector)[entry.countOffset];
    count = uint8_t(count + 1);
    modified = true;
}

uint32_t CBMImage::freeBlocks() const {
    uint32_t total = 0;
    for (unsigned track = 1; track <= trackCount(); ++track) {
        BamEntry entry;
        if (!bamEntry(uint8_t(track), entry) || !validBlock(entry.countTrack, entry.countSector)) continue;
        total += imageData[sectorOffset(entry.countTrack, entry.countSector) + entry.countOffset];
    }
    return total;
}

std::vector<uint8_t> CBMImage::listDirectory() {
    std::vector<uint8_t> text;
    char line[64];
    walkDirectory([&](uint8_t, uint8_t, const uint8_t* dirBlock) {
        for (size_t slot = 0; slot < 256; slot += kEntrySize) {
            const uint8_t* entry = dirBlock + slot;
            if (entry[2] == 0) continue;
            size_t blocks = 0;
            const ChainEnd end = walkChain(entry[3], entry[4], [&](uint8_t, uint8_t, const uint8_t*) { ++blocks; });
            reportChain(end, "file", entry[3], entry[4]);
            std::string name;
            for (int i = 5; i <= 20; ++i) name.push_back(entry[i] == kPadding ? ' ' : char(entry[i]));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            std::snprintf(line, sizeof line, "%3zu \"%s\" %s\r", blocks, name.c_str(), typeName(entry[2]));
            text.insert(text.end(), line, line + std::char_traits<char>::length(line));
        }
    });
    std::snprintf(line, sizeof line, "%3zu BLOCKS FREE.\r", size_t(freeBlocks()));
    text.insert(text.end(), line, line + std::char_traits<char>::length(line));
    return text;
}

bool CBMImage::findEntry(const std::string& name, EntryRef& found) const {
    if (name.size() > 16) return false;
    const std::string wanted = canonicalName(name);
    bool hit = false;
    walkDirectory([&](uint8_t track, uint8_t sector, const uint8_t* dirBlock) {
        for (size_t slot = 0; slot < 256 && !hit; slot += kEntrySize) {
            const uint8_t* entry = dirBlock + slot;
            if (entry[2] == 0 || canonicalName(entry + 5, 16) != wanted) continue;
            found = {track, sector, uint16_t(slot)};
            hit = true;
        }
    });
    return hit;
}

bool CBMImage::findFreeEntry(EntryRef& found) const {
    bool hit = false;
    walkDirectory([&](uint8_t track, uint8_t sector, const uint8_t* dirBlock) {
        for (size_t slot = 0; slot < 256 && !hit; slot += kEntrySize) {
            if (dirBlock[slot + 2] != 0) continue;
            found = {track, sector, uint16_t(slot)};
            hit = true;
        }
    });
    return hit;
}

std::vector<uint8_t> CBMImage::readFile(const std::string& name) {
    EntryRef ref;
    if (!findEntry(name, ref)) return {};
    const uint8_t* entry = &imageData[sectorOffset(ref.track, ref.sector) + ref.offset];
    std::vector<uint8_t> data;
    const ChainEnd end = walkChain(entry[3], entry[4], [&](uint8_t, uint8_t, const uint8_t* fileBlock) {
        if (fileBlock[0] != 0) {
            data.insert(data.end(), fileBlock + 2, fileBlock + 256);
        } else if (fileBlock[1] >= 2) {
            data.insert(data.end(), fileBlock + 2, fileBlock + size_t(fileBlock[1]) + 1);
        }
    });
    if (end != ChainEnd::Complete) {
        reportChain(end, "file", entry[3], entry[4]);
        return {};
    }
    return data;
}

// Frees the file's blocks and clears its entry; false when the name is unknown or its chain is
// damaged (the caller then restores the image).
bool CBMImage::scratch(const std::string& name) {
    EntryRef ref;
    if (!findEntry(name, ref)) return false;
    uint8_t* entry = block(ref.track, ref.sector) + ref.offset;
    std::vector<std::pair<uint8_t, uint8_t>> blocks;
    const ChainEnd end =
        walkChain(entry[3], entry[4], [&](uint8_t track, uint8_t sector, const uint8_t*) { blocks.push_back({track, sector}); });
    if (end != ChainEnd::Complete) {
        reportChain(end, "file", entry[3], entry[4]);
        return false;
    }
    for (const auto& [track, sector] : blocks) freeSector(track, sector);
    entry[2] = 0;
    entry[3] = 0;
    entry[4] = 0;
    std::fill(entry + 5, entry + 21, kPadding);
    modified = true;
    return true;
}

bool CBMImage::deleteFile(const std::string& name) {
    std::vector<uint8_t> before = imageData;
    const bool wasModified = modified;
    if (scratch(name)) return true;
    imageData.swap(before);
    modified = wasModified;
    return false;
}

bool CBMImage::writeFile(const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> before = imageData;
    const bool wasModified = modified;
    auto fail = [&]() {
        imageData.swap(before);
        modified = wasModified;
        return false;
    };
    EntryRef existing;
    if (findEntry(name, existing) && !scratch(name)) return fail();
    // An empty file still gets one block, so its entry points at a block of its own.
    const size_t count = std::max<size_t>(1, (data.size() + 253) / 254);
    std::vector<std::pair<uint8_t, uint8_t>> blocks;
    for (size_t i = 0; i < count; ++i) {
        uint8_t track = 0, sector = 0;
        if (!allocateSector(track, sector)) {
            std::cerr << "Disk: not enough free blocks for '" << name << "'\n";
            return fail();
        }
        blocks.push_back({track, sector});
    }
    EntryRef ref;
    if (!findFreeEntry(ref)) {
        std::cerr << "Disk: the directory has no free entry for '" << name << "'\n";
        return fail();
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* target = block(blocks[i].first, blocks[i].second);
        std::fill(target, target + 256, uint8_t(0));
        const size_t start = i * 254;
        const size_t length = std::min<size_t>(254, data.size() - std::min(start, data.size()));
        if (i + 1 < count) {
            target[0] = blocks[i + 1].first;
            target[1] = blocks[i + 1].second;
        } else {
            target[0] = 0;
            target[1] = uint8_t(length + 1);
        }
        std::copy_n(data.begin() + ptrdiff_t(std::min(start, data.size())), length, target + 2);
    }
    uint8_t* entry = block(ref.track, ref.sector) + ref.offset;
    entry[2] = kClosedPrg;
    entry[3] = blocks[0].first;
    entry[4] = blocks[0].second;
    DosNames::storeName(entry + 5, name, true);
    entry[30] = uint8_t(count & 0xFF);
    entry[31] = uint8_t(count >> 8);
    modified = true;
    return true;
}

bool CBMImage::renameFile(const std::string& oldName, const std::string& newName) {
    EntryRef ref;
    if (!findEntry(oldName, ref)) return false;
    DosNames::storeName(block(ref.track, ref.sector) + ref.offset + 5, newName, true);
    modified = true;
    return true;
}

bool CBMImage::copyFile(const std::string& sourceName, const std::string& destinationName) {
    const std::vector<uint8_t> data = readFile(sourceName);
    if (data.empty()) return false;
    return writeFile(destinationName, data);
}

bool CBMImage::format(const std::string& diskName, const std::string& diskId) {
    buildTrackLayout();
    allocateBlankImage();
    if (trackSectors.empty() || imageData.empty()) return false;
    if (!writeBAM(diskName, diskId)) return false;
    if (!writeEmptyDirectory()) return false;
    return finalizeFormat();
}

void CBMImage::layoutTracks(unsigned count) {
    trackSectors.clear();
    trackOffsets.clear();
    uint64_t offset = 0;
    for (unsigned track = 1; track <= count; ++track) {
        const uint32_t sectors = sectorsPerTrack(uint8_t(track));
        trackSectors.push_back(sectors);
        trackOffsets.push_back(offset);
        offset += uint64_t(sectors) * 256;
    }
}

CBMImage::SaveOutcome CBMImage::saveImage(const std::string& path) const {
    if (imageData.empty()) return SaveOutcome::NothingLoaded;
    switch (SafeFileWrite::replace(path, imageData.data(), imageData.size())) {
    case SafeFileWrite::Outcome::Written: return SaveOutcome::Saved;
    case SafeFileWrite::Outcome::OpenFailed: return SaveOutcome::OpenFailed;
    case SafeFileWrite::Outcome::WriteFailed: break;
    }
    return SaveOutcome::WriteFailed;
}

bool CBMImage::writeEmptyDirectoryBlock() {
    std::vector<uint8_t> directory(256, 0);
    directory[1] = 0xFF;
    return writeSector(directoryTrack, directorySector, directory);
}

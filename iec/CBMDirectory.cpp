/*
 * Searches and lists the directory by following its block chain, with a callback that sees one
 * block at a time. Everything here rests on walk, which prints where a damaged chain breaks and
 * returns false. find, findFree and listing do not look at that result and work with the blocks
 * reached before the break, while lastBlock passes it on. The searches give back positions rather
 * than pointers.
 */
#include "iec/CBMDirectory.h"

#include <cctype>
#include <cstdio>

#include "iec/CBMImage.h"

namespace {

std::string canonicalName(const uint8_t* bytes, size_t length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        // Padding is turned into spaces and trailing spaces are then cut, so "AB" followed by
        // fourteen $A0 bytes compares as "AB".
        const uint8_t c = bytes[i] == CBMDirectory::kPadding ? uint8_t(' ') : bytes[i];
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
    // The low three bits choose the name and the higher ones are dropped: $82 gives index 2, PRG.
    return names[type & 7];
}

}  // namespace

bool CBMDirectory::walk(const std::function<void(uint8_t, uint8_t, const uint8_t*)>& visit) const {
    // Directory track 0 counts as an undamaged directory without blocks. lastBlock tests for it
    // separately, because it would have no block to return.
    if (image.directoryTrack == 0) return true;
    const ChainEnd end = image.chains.walk(image.directoryTrack, image.directorySector, visit);
    if (end != ChainEnd::Complete) image.chains.report(end, "directory", image.directoryTrack, image.directorySector);
    return end == ChainEnd::Complete;
}

bool CBMDirectory::find(const std::string& name, EntryRef& found) const {
    if (name.size() > 16) return false;
    const std::string wanted = canonicalName(name);
    bool hit = false;
    walk([&](uint8_t track, uint8_t sector, const uint8_t* dirBlock) {
        // walk cannot be stopped from the callback, so hit ends this loop and skips it for the
        // blocks still to come. The first match in chain order wins.
        for (size_t slot = 0; slot < 256 && !hit; slot += kEntrySize) {
            const uint8_t* entry = dirBlock + slot;
            if (entry[2] == 0 || canonicalName(entry + 5, 16) != wanted) continue;
            found = {track, sector, uint16_t(slot)};
            hit = true;
        }
    });
    return hit;
}

bool CBMDirectory::findFree(EntryRef& found) const {
    bool hit = false;
    walk([&](uint8_t track, uint8_t sector, const uint8_t* dirBlock) {
        for (size_t slot = 0; slot < 256 && !hit; slot += kEntrySize) {
            if (dirBlock[slot + 2] != 0) continue;
            found = {track, sector, uint16_t(slot)};
            hit = true;
        }
    });
    return hit;
}

bool CBMDirectory::lastBlock(uint8_t& track, uint8_t& sector) const {
    if (image.directoryTrack == 0) return false;
    // Each visit overwrites the one before, leaving the final block. On a damaged chain the
    // outputs hold the last block reached, and the false result says not to use them.
    return walk([&](uint8_t blockTrack, uint8_t blockSector, const uint8_t*) {
        track = blockTrack;
        sector = blockSector;
    });
}

std::vector<uint8_t> CBMDirectory::listing() const {
    std::vector<uint8_t> text;
    char line[64];
    walk([&](uint8_t, uint8_t, const uint8_t* dirBlock) {
        for (size_t slot = 0; slot < 256; slot += kEntrySize) {
            const uint8_t* entry = dirBlock + slot;
            if (entry[2] == 0) continue;
            // The size shown is counted along the file's chain, not read from bytes 30-31 of the
            // entry. A chain that breaks off is listed with the blocks reached until then.
            size_t blocks = 0;
            const ChainEnd end =
                image.chains.walk(entry[3], entry[4], [&](uint8_t, uint8_t, const uint8_t*) { ++blocks; });
            image.chains.report(end, "file", entry[3], entry[4]);
            std::string name;
            for (int i = 5; i <= 20; ++i) name.push_back(entry[i] == kPadding ? ' ' : char(entry[i]));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            std::snprintf(line, sizeof line, "%3zu \"%s\" %s\r", blocks, name.c_str(), typeName(entry[2]));
            text.insert(text.end(), line, line + std::char_traits<char>::length(line));
        }
    });
    std::snprintf(line, sizeof line, "%3zu BLOCKS FREE.\r", size_t(image.bam.freeBlocks()));
    text.insert(text.end(), line, line + std::char_traits<char>::length(line));
    return text;
}

/*
 * Picks one program out of a T64 archive and hands out its bytes and addresses. Both loading calls
 * drop the old selection, then check the header, walk the directory, measure the entries and take
 * the first usable one of type 1. Measuring needs the complete directory, because a length depends
 * on where the next entry's data begins. The spans handed out point into the held file image, so
 * they must not be kept across another load.
 */
#include "board/T64.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "board/ProgramPlacement.h"

namespace {

uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool T64::readFile(const std::string& path, std::vector<uint8_t>& bytes) { return readWholeFile(path, bytes); }

bool T64::load(const std::string& path, VideoMode) {
    // Done before reading, so that a file that cannot be read does not leave the previous program
    // selected.
    forgetEntry();
    return readFile(path, fileImage_) && checkedFile(parseImage(), path);
}

bool T64::loadBytes(std::span<const uint8_t> bytes) {
    forgetEntry();
    forgetMessages();
    fileImage_.assign(bytes.begin(), bytes.end());
    return parseImage();
}

void T64::forgetEntry() {
    hasEntry_ = false;
    startAddress_ = endAddress_ = 0;
    dataOffset_ = 0;
    programLength_ = 0;
}

bool T64::parseImage() {
    if (!headerFits(fileImage_.size(), kHeaderSize)) return false;
    std::memcpy(header_.data(), fileImage_.data(), header_.size());
    if (!validateHeader()) return false;
    return selectEntry();
}

bool T64::validateHeader() {
    // Converters wrote several texts here; what they share is a leading "C64" and the word "tape".
    static constexpr std::string_view kSignatures[] = {"C64S tape image file", "C64S tape file", "C64 tape image file"};
    static constexpr size_t kSignatureField = 32;
    const auto matchesAt = [this](size_t offset, std::string_view text) {
        return offset + text.size() <= kHeaderSize &&
               std::memcmp(header_.data() + offset, text.data(), text.size()) == 0;
    };
    for (size_t offset = 0; offset <= 16; ++offset) {
        for (std::string_view text : kSignatures) {
            if (matchesAt(offset, text)) return true;
        }
    }
    if (matchesAt(0, "C64")) {
        // The word may start at bytes 3 to 28, in either case, so that its four letters stay
        // inside the 32-byte field.
        for (size_t i = 3; i + 4 <= kSignatureField; ++i) {
            const auto lower = [this, i](size_t k) { return char(std::tolower(header_[i + k])); };
            if (lower(0) == 't' && lower(1) == 'a' && lower(2) == 'p' && lower(3) == 'e') return true;
        }
    }
    return refuse("Error: Tape file is not a C64 tape!");
}

// The slot count is only an upper bound: the walk also stops where the lowest data offset seen so
// far begins, so a count that is too large cannot turn program bytes into directory entries.
std::vector<T64::Entry> T64::readDirectory(UnusableEntries& unusable) const {
    const size_t slots = readLE16(fileImage_.data() + 34);
    uint64_t lowestOffset = UINT64_MAX;
    std::vector<Entry> entries;
    for (size_t slot = 0; slot < slots; ++slot) {
        const size_t slotEnd = kDirectoryStart + (slot + 1) * kEntrySize;
        // With the lowest data at 1024 there is room for (1024 - 64) / 32 = 30 slots: slot 29 ends
        // at exactly 1024, slot 30 would end at 1056 and stops the walk.
        if (slotEnd > fileImage_.size() || slotEnd > lowestOffset) break;
        const uint8_t* raw = fileImage_.data() + slotEnd - kEntrySize;
        // A free slot is passed over without counting as unusable.
        if (raw[0] == 0) continue;
        const Entry entry{slot, raw[0], readLE16(raw + 2), readLE16(raw + 4), readLE32(raw + 8), 0};
        // Data must start behind its own slot and inside the file. A rejected offset does not
        // reach lowestOffset, so one bad entry cannot cut the walk short.
        if (entry.offset < slotEnd || entry.offset >= fileImage_.size()) {
            if (unusable.add(slot)) {
                unusable.first = "has its data outside the file (offset " + std::to_string(entry.offset) +
                                 ", file size " + std::to_string(fileImage_.size()) + " bytes)";
            }
            continue;
        }
        lowestOffset = std::min<uint64_t>(lowestOffset, entry.offset);
        entries.push_back(entry);
    }
    return entries;
}

// An entry's bytes run up to the next entry's data; the last one's up to the end of the file, or to
// its stored end address when that is plausible, since trailing padding would lengthen it. A stored
// end of $0000 is how sixteen bits write $10000: a program that ends with memory.
void T64::measureEntries(std::vector<Entry>& entries, UnusableEntries& unusable) const {
    static constexpr size_t kAddressSpace = 0x10000;
    std::vector<Entry*> byOffset;
    // These point into `entries`, which must not grow or be reordered while they are in use.
    for (auto& entry : entries) byOffset.push_back(&entry);
    // Stability keeps directory order among equal offsets, so the last of them gets the bytes:
    // with slots 0 and 1 at 1024 and slot 2 at 3072, slot 0 measures 0 and slot 1 measures 2048.
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    for (size_t k = 0; k < byOffset.size(); ++k) {
        Entry& entry = *byOffset[k];
        if (k + 1 < byOffset.size()) {
            entry.length = byOffset[k + 1]->offset - entry.offset;
            if (entry.length == 0) {
                if (unusable.add(entry.slot)) {
                    unusable.first = "shares its data offset with entry " + std::to_string(byOffset[k + 1]->slot) +
                                     ": it holds no bytes";
                }
            }
        } else {
            entry.length = fileImage_.size() - entry.offset;
            const size_t end = entry.storedEnd == 0 ? kAddressSpace : entry.storedEnd;
            // This wraps to a huge number when the end lies below the start; the test of start
            // against end on the next line keeps such a value out. A start of $0801 with a stored
            // end of $0000 gives 63487 bytes, used only if the file holds that many.
            const size_t stored = end - entry.start;
            if (entry.start < end && stored <= entry.length) entry.length = stored;
        }
        entry.length = std::min(entry.length, kAddressSpace);
    }
}

// However many entries are unusable, they make one line: their count and the first of them.
bool T64::selectEntry() {
    UnusableEntries unusable;
    auto entries = readDirectory(unusable);
    measureEntries(entries, unusable);
    const std::string summary = unusable.summary();
    for (const Entry& entry : entries) {
        // Entries of other types are skipped silently; they do not appear in the summary.
        if (entry.type != 1 || entry.length == 0) continue;
        startAddress_ = entry.start;
        // The cast wraps: $C000 plus $4000 bytes gives $0000.
        endAddress_ = uint16_t(entry.start + entry.length);
        dataOffset_ = entry.offset;
        programLength_ = entry.length;
        hasEntry_ = true;
        if (!summary.empty()) note("Warning: " + summary);
        return true;
    }
    return refuse("Error: No valid file entry in T64!" + (summary.empty() ? "" : " " + summary));
}

bool T64::UnusableEntries::add(size_t slot) {
    ++count;
    // firstSlot starts at SIZE_MAX, so the first entry added counts as the lowest. Measuring comes
    // after the directory walk and may still replace it with a lower slot.
    if (slot >= firstSlot) return false;
    firstSlot = slot;
    return true;
}

std::string T64::UnusableEntries::summary() const {
    if (count == 0) return {};
    const std::string slot = std::to_string(firstSlot);
    if (count == 1) return "T64 entry " + slot + " " + first + ".";
    return std::to_string(count) + " T64 entries are unusable; the first, entry " + slot + ", " + first + ".";
}

std::span<const uint8_t> T64::entryData() const {
    if (!hasEntry_ || dataOffset_ > fileImage_.size()) return {};
    return std::span<const uint8_t>(fileImage_).subspan(dataOffset_);
}

std::span<const uint8_t> T64::program() const {
    const std::span<const uint8_t> data = entryData();
    return data.first(std::min(programLength_, data.size()));
}

// With no entry selected this asks about zero bytes from address 0, which fit, so an empty answer
// does not prove there is a program; hasEntry does.
std::string T64::placementRefusal() const { return ProgramPlacement::refusal(startAddress_, program().size()); }

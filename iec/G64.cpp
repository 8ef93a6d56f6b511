/*
 * Reads, holds and writes G64 images, which store a 1541 disk as raw bytes for each half-track.
 * Loading checks the header, the offset and speed tables and every track before any of it becomes
 * the image's content. After that, track() hands out single half-tracks and storeTrack() replaces
 * them. Saving builds the complete file in memory from the same track list and then replaces the
 * file on disk. The list is empty until a load succeeds, and both storing and saving depend on it
 * being filled.
 */
#include "iec/G64.h"

#include <algorithm>
#include <iostream>

#include "diagnostics/SafeFileWrite.h"

namespace {

constexpr char kSignature[] = "GCR-1541";
// Eight signature bytes, the version, the slot count, and the longest track's length in two bytes.
constexpr size_t kHeaderSize = 12;
// Every slot of the largest file with the longest tracks; nothing larger is read into memory.
constexpr uint64_t kLargestFile = kHeaderSize + 8 * G64::kHalfTracks + G64::kHalfTracks * (2 + G64::kLongestTrack) + 65536;

// Low byte first, with no bounds check: the caller must know that four bytes exist at `at`.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

// Dropping the tracks means a refused image reads as empty and cannot be saved.
bool G64::refuseContent(const std::string& why, const std::string& source) {
    tracks.clear();
    return refuse("Not a usable G64 image: " + why, source);
}

bool G64::load(const std::string& path) {
    forgetError();
    tracks.clear();
    std::vector<uint8_t> file;
    const auto sizeProblem = [](uint64_t size) {
        return size <= kLargestFile ? std::string()
                                    : "Too large for a G64 image: " + std::to_string(size) +
                                          " bytes, where a G64 image has at most " + std::to_string(kLargestFile);
    };
    if (!readWholeFile(path, file, sizeProblem)) return false;
    return parseFrom(file, path);
}

// Fills a local list and moves it in at the end, so no half-read image is ever visible. The list
// has all kHalfTracks slots even when the file has fewer, which lets storeTrack() index any valid
// half-track.
bool G64::parseFrom(const std::vector<uint8_t>& file, const std::string& source) {
    forgetError();
    const auto refused = [&](const std::string& why) { return refuseContent(why, source); };
    if (file.size() < kHeaderSize || !std::equal(kSignature, kSignature + 8, file.begin())) {
        return refused("no GCR-1541 signature");
    }
    if (file[8] != 0) return refused("unknown G64 version " + std::to_string(file[8]));
    const size_t slots = file[9];
    if (slots == 0 || slots > size_t(kHalfTracks)) return refused("a 1541 has no " + std::to_string(slots) + " half-track slots");
    // Both tables must be complete before u32At() reads them. With 84 slots, offsets start at 12,
    // speeds at 348, and the tables end at 684.
    if (file.size() < kHeaderSize + 8 * slots) return refused("the track tables are cut short");
    std::vector<Track> read(static_cast<size_t>(kHalfTracks));
    for (size_t slot = 0; slot < slots; ++slot) {
        const uint32_t offset = u32At(file, kHeaderSize + 4 * slot);
        const uint32_t speed = u32At(file, kHeaderSize + 4 * slots + 4 * slot);
        // An offset of 0 marks a half-track without data; its slot stays empty.
        if (offset == 0) continue;
        // Widened to 64 bits so that an offset near the 32-bit limit cannot wrap round and pass
        // the test.
        if (uint64_t(offset) + 2 > file.size()) return refused("half-track " + std::to_string(slot) + " lies past the end");
        const size_t length = size_t(file[offset]) | size_t(file[offset + 1]) << 8;
        if (length > kLongestTrack || offset + 2 + length > file.size()) {
            return refused("half-track " + std::to_string(slot) + " is longer than the file or any track");
        }
        // A speed past 3 points at a per-byte map; the drive reads at the clock it selects anyway.
        if (speed > 3 && uint64_t(speed) + (length + 3) / 4 > file.size()) {
            return refused("the speed map of half-track " + std::to_string(slot) + " lies past the end");
        }
        Track& track = read[slot];
        track.bytes.assign(file.begin() + std::ptrdiff_t(offset) + 2, file.begin() + std::ptrdiff_t(offset + 2 + length));
        // The per-byte map itself is not kept: such a track gets zone 0, and that is what
        // serialize() writes for it.
        track.zone = speed <= 3 ? uint8_t(speed) : uint8_t(0);
    }
    tracks = std::move(read);
    // The tracks are the file's now (an image may be read into again: a drive's spare).
    modified = false;
    return true;
}

// Every stored track takes the room of the longest one, padded with zeros, while its own length
// prefix keeps the true size. A longest track of 7928 bytes (0x1EF8) puts 0xF8 and 0x1E into the
// header.
std::vector<uint8_t> G64::serialize() const {
    size_t largest = 0;
    for (const Track& track : tracks) largest = std::max(largest, track.bytes.size());
    const size_t slots = size_t(kHalfTracks);
    std::vector<uint8_t> file(kHeaderSize + 8 * slots, 0);
    std::copy(kSignature, kSignature + 8, file.begin());
    file[9] = uint8_t(slots);
    file[10] = uint8_t(largest);
    file[11] = uint8_t(largest >> 8);
    for (size_t slot = 0; slot < slots && slot < tracks.size(); ++slot) {
        const Track& track = tracks[slot];
        // Written before the empty test, so a slot without data still records its zone; its offset
        // stays 0.
        putU32(file, kHeaderSize + 4 * slots + 4 * slot, track.zone);
        if (track.bytes.empty()) continue;
        // The current file size is where the length prefix lands next, so the offset has to be
        // stored before anything is appended.
        putU32(file, kHeaderSize + 4 * slot, uint32_t(file.size()));
        file.push_back(uint8_t(track.bytes.size()));
        file.push_back(uint8_t(track.bytes.size() >> 8));
        file.insert(file.end(), track.bytes.begin(), track.bytes.end());
        file.resize(file.size() + (largest - track.bytes.size()), 0);
    }
    return file;
}

bool G64::save(const std::string& path) {
    if (tracks.empty()) return false;
    const std::vector<uint8_t> file = serialize();
    if (SafeFileWrite::replace(path, file.data(), file.size()) != SafeFileWrite::Outcome::Written) {
        std::cerr << "Failed to write the G64 image: " << path << "\n";
        return false;
    }
    return true;
}

// A half-track out of range, or any at all before a load, gives a shared empty track. A reference
// to a real one lasts only until the tracks are cleared or replaced.
const G64::Track& G64::track(int halfTrack) const {
    static const Track kNothing;
    if (halfTrack < 0 || size_t(halfTrack) >= tracks.size()) return kNothing;
    return tracks[size_t(halfTrack)];
}

void G64::storeTrack(int halfTrack, std::vector<uint8_t> bytes, uint8_t zone) {
    if (halfTrack < 0 || halfTrack >= kHalfTracks || tracks.empty()) return;
    // Cuts overlong data to the limit that parseFrom() enforces, so a saved image can be loaded
    // again.
    bytes.resize(std::min(bytes.size(), kLongestTrack));
    // Two bits keep the zone between 0 and 3; a larger value in the speed table would be read as
    // the offset of a map.
    tracks[size_t(halfTrack)] = {std::move(bytes), uint8_t(zone & 3)};
    modified = true;
}

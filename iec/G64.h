#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iec/Disk.h"

// A 1541 disk as a nibbler reads it: the GCR bits of each half-track (up to 84 positions, track 1 at
// position 0) as they pass under the head, with the density zone each was written in. There are no
// sectors here, so the host-side file operations are refused; the drive reads and writes the tracks
// as they are and a save writes them back in the same layout.
//
// The file: "GCR-1541", version 0, the number of half-track slots, the largest track size (u16),
// then per slot a u32 file offset of its track (0: nothing there) and a u32 speed entry (a zone 0-3,
// or the offset of a per-byte speed map), each track a u16 byte count and its bytes.
class G64 : public Disk {
public:
    static constexpr int kHalfTracks = 84;
    // Longer than any track a 1541 can write at its slowest clock on a slow-turning disk.
    static constexpr size_t kLongestTrack = 10000;

    struct Track {
        std::vector<uint8_t> bytes;  // MSB first; empty: unformatted
        uint8_t zone = 0;
    };

    // Reads and checks the whole file first; a malformed one is refused with the reason in error().
    bool load(const std::string& path) override;
    bool save(const std::string& path) override;
    // Parses a G64 held in memory; false, with the reason in error(), for anything that is not one.
    bool parse(const std::vector<uint8_t>& file) { return parseFrom(file, ""); }
    // The file a save writes.
    std::vector<uint8_t> serialize() const;

    // The half-track's bits (position 0 = track 1); an empty track past the slots the file has.
    const Track& track(int halfTrack) const;
    // Replaces a half-track with what the drive wrote there.
    void storeTrack(int halfTrack, std::vector<uint8_t> bytes, uint8_t zone);

    // No file system: every host operation is refused.
    std::vector<uint8_t> listDirectory() override { return {}; }
    std::vector<uint8_t> readFile(const std::string&) override { return {}; }
    bool writeFile(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool deleteFile(const std::string&) override { return false; }
    bool renameFile(const std::string&, const std::string&) override { return false; }
    bool copyFile(const std::string&, const std::string&) override { return false; }
    bool format(const std::string&, const std::string&) override { return false; }
    bool finalizeFormat() override { return false; }
    uint16_t sectorsPerTrack(uint8_t) const override { return 0; }
    bool validate() override { return !tracks.empty(); }
    bool allocateSector(uint8_t&, uint8_t&) override { return false; }
    void freeSector(uint8_t, uint8_t) override {}

private:
    // parse for bytes read from `source` (empty: from no file), which the refusal names.
    bool parseFrom(const std::vector<uint8_t>& file, const std::string& source);
    // Refuses the file for what it holds: no track is kept.
    bool refuseContent(const std::string& why, const std::string& source);

    std::vector<Track> tracks;
};

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/TapeImage.h"

// A T64 program archive. It plays no pulses: the datasette copies its first normal tape file
// straight into memory instead.
class T64 : public TapeImage {
public:
    static constexpr size_t kHeaderSize = 76;  // 64-byte header + the first 12 bytes of entry 0
    static constexpr size_t kDirectoryStart = 64;
    static constexpr size_t kEntrySize = 32;

    bool load(const std::string& path, VideoMode videoStandard) override;
    // The same as load, from a file's bytes already in memory.
    bool loadBytes(std::span<const uint8_t> bytes);
    void rewind() override {}
    void tick() override {}
    uint8_t level() const override { return 0; }
    TapeImageKind kind() const override { return TapeImageKind::T64; }
    bool readFile(const std::string& path, std::vector<uint8_t>& bytes) override;
    bool validateHeader() override;

    bool hasEntry() const { return hasEntry_; }
    uint16_t startAddress() const { return startAddress_; }
    // One past the program's last byte, start + length (the address wraps, $0000 meaning $10000).
    // Worked out from the data offsets, not taken from the entry: many files carry $C3C6 there.
    uint16_t endAddress() const { return endAddress_; }
    uint32_t dataOffset() const { return dataOffset_; }
    // Bytes of the selected program: up to the next entry's data or the end of the file, never more
    // than the file holds nor more than 65536.
    size_t programLength() const { return programLength_; }
    // The file's bytes from the selected entry's data offset to the end of the file.
    std::span<const uint8_t> entryData() const;
    // The selected program's bytes: what a load copies to startAddress().
    std::span<const uint8_t> program() const;
    // Empty when the program fits below the end of memory from its start; ProgramPlacement's
    // refusal otherwise.
    std::string placementRefusal() const;

private:
    struct Entry {
        size_t slot;
        uint8_t type;
        uint16_t start;
        uint16_t storedEnd;
        uint32_t offset;
        size_t length;
    };

    // Checks fileImage_, the whole file, and selects its program.
    bool parseImage();
    // The entries passed over: how many, and what is wrong with the one of the lowest slot (`first`,
    // written only for that one, however many there are).
    struct UnusableEntries {
        size_t count = 0;
        size_t firstSlot = SIZE_MAX;
        std::string first;

        // Counts an entry; true when it is the lowest slot so far, whose fault goes in `first`.
        bool add(size_t slot);
        // One sentence, empty when every entry was usable.
        std::string summary() const;
    };

    void forgetEntry();
    std::vector<Entry> readDirectory(UnusableEntries& unusable) const;
    void measureEntries(std::vector<Entry>& entries, UnusableEntries& unusable) const;
    bool selectEntry();

    std::vector<uint8_t> fileImage_;
    bool hasEntry_ = false;
    uint16_t startAddress_ = 0;
    uint16_t endAddress_ = 0;
    uint32_t dataOffset_ = 0;
    size_t programLength_ = 0;
    std::array<uint8_t, kHeaderSize> header_{};
};

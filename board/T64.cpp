#include "board/T64.h"

#include <cstring>
#include <iostream>
#include <string_view>

namespace {

uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool T64::readFile(const std::string& path, std::vector<uint8_t>& bytes) { return readWholeFile(path, bytes); }

bool T64::load(const std::string& path, VideoMode) {
    hasEntry_ = false;
    startAddress_ = endAddress_ = 0;
    dataOffset_ = 0;
    if (!readFile(path, fileImage_)) return false;
    if (fileImage_.size() < kHeaderSize) {
        reportError("Error: File too small to contain a valid header.");
        return false;
    }
    std::memcpy(header_.data(), fileImage_.data(), header_.size());
    if (!validateHeader()) return false;
    return selectEntry();
}

bool T64::validateHeader() {
    static constexpr std::string_view kLong = "C64S tape image file";
    static constexpr std::string_view kShort = "C64 tape image file";
    const auto matchesAt = [this](size_t offset, std::string_view text) {
        return std::memcmp(header_.data() + offset, text.data(), text.size()) == 0;
    };
    for (size_t offset = 0; offset <= 16; ++offset) {
        if (!matchesAt(offset, kLong) && !matchesAt(offset, kShort)) continue;
        const uint16_t version = readLE16(header_.data() + 32);
        if (version != 0x0100 && version != 0x0101 && version != 0x0200 && version != 0x2020) {
            reportError("Error: Invalid tape version!");
            return false;
        }
        return true;
    }
    reportError("Error: Tape file is not a C64 tape!");
    return false;
}

bool T64::selectEntry() {
    const uint16_t entries = readLE16(fileImage_.data() + 34);
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = kDirectoryStart + i * kEntrySize;
        if (at + kEntrySize > fileImage_.size()) break;
        const uint8_t* entry = fileImage_.data() + at;
        if (entry[0] != 1) continue;
        startAddress_ = readLE16(entry + 2);
        endAddress_ = readLE16(entry + 4);
        dataOffset_ = readLE32(entry + 8);
        // A program must come wholly from the file: a directory that points past its end is damaged.
        const uint64_t dataEnd = uint64_t(dataOffset_) + programLength();
        if (dataOffset_ > fileImage_.size() || dataEnd > fileImage_.size()) {
            reportError("Error: T64 entry data lies outside the file (offset " + std::to_string(dataOffset_) +
                        ", " + std::to_string(programLength()) + " bytes, file size " +
                        std::to_string(fileImage_.size()) + " bytes)!");
            startAddress_ = endAddress_ = 0;
            dataOffset_ = 0;
            return false;
        }
        hasEntry_ = true;
        return true;
    }
    std::cerr << "No valid file entry in T64!\n";
    return false;
}

std::span<const uint8_t> T64::entryData() const {
    if (!hasEntry_ || dataOffset_ > fileImage_.size()) return {};
    return std::span<const uint8_t>(fileImage_).subspan(dataOffset_);
}

/*
 * Parses a chunked, little-endian save state from a buffer through a single cursor. Loading
 * replaces the buffer and resets the cursor; readHeader comes next, then findNextChunk fills a
 * header whose payload is read between enterChunk and leaveChunk, or passed over with skipChunk.
 * Entered chunks form a stack of end offsets, and the top one bounds what canRead allows. The
 * typed reads ask canRead before they touch the buffer or move the cursor.
 */
#include "diagnostics/StateReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

#include "diagnostics/RegularFile.h"

bool StateReader::loadFile(const std::string& path) {
    if (!RegularFile::refusal("", path).empty()) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so this test turns away a failed seek as well as an empty file.
    if (size <= 0 || static_cast<uint64_t>(size) > maxFileSize) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in || in.gcount() != size) {
        return false;
    }
    // Only a complete read gets this far, so a failed load leaves the earlier buffer, cursor and
    // version in place.
    loadBuffer(std::move(bytes));
    return true;
}

void StateReader::loadBuffer(std::vector<uint8_t> bytes) {
    buffer_ = std::move(bytes);
    position_ = 0;
    version_ = 0;
    limits_.clear();
    truncated_ = false;
    refusal_.clear();
}

void StateReader::loadBytes(std::span<const uint8_t> bytes) {
    // Copied with memcpy, not assigned: an assignment moves the bytes with memmove, which the address
    // sanitizer's builds copy byte by byte.
    buffer_.resize(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    position_ = 0;
    version_ = 0;
    limits_.clear();
    truncated_ = false;
    refusal_.clear();
}

size_t StateReader::readLimit() const {
    return limits_.empty() ? buffer_.size() : std::min(limits_.back(), buffer_.size());
}

bool StateReader::canRead(size_t n) const {
    const size_t limit = readLimit();
    // Compared by subtraction, since position_ + n could wrap for a huge n; the first test keeps
    // the subtraction from going below zero. With a limit of 100 and the cursor at 96, n may be at
    // most 4.
    return position_ <= limit && n <= limit - position_;
}

// Checks no bounds: the caller must already know that four bytes follow offset. The lowest byte
// comes first, so 10 01 00 00 in hex gives 272.
uint32_t StateReader::peekU32(size_t offset) const {
    return static_cast<uint32_t>(buffer_[offset]) | static_cast<uint32_t>(buffer_[offset + 1]) << 8 |
           static_cast<uint32_t>(buffer_[offset + 2]) << 16 |
           static_cast<uint32_t>(buffer_[offset + 3]) << 24;
}

bool StateReader::readHeader() {
    if (!canRead(8)) {
        return false;
    }
    if (std::memcmp(buffer_.data() + position_, "C64S", 4) != 0) {
        return false;
    }
    version_ = peekU32(position_ + 4);
    position_ += 8;
    return true;
}

ChunkStatus StateReader::findNextChunk(ChunkHeader& header) {
    if (position_ >= readLimit()) {
        return ChunkStatus::End;
    }
    // One to seven stray bytes before the limit cannot hold a tag and a length, so they count as
    // truncation, not as an end.
    if (!canRead(8)) {
        truncated_ = true;
        return ChunkStatus::Truncated;
    }
    const uint32_t length = peekU32(position_ + 4);
    const size_t payloadOffset = position_ + 8;
    // With a limit of 100 and the cursor at 80, the payload starts at 88 and a length of up to 12
    // is accepted. On truncation the cursor stays in front of the chunk's tag.
    if (length > readLimit() - payloadOffset) {
        truncated_ = true;
        return ChunkStatus::Truncated;
    }
    std::memcpy(header.tag.data(), buffer_.data() + position_, 4);
    header.length = length;
    header.payloadOffset = payloadOffset;
    position_ = payloadOffset;
    return ChunkStatus::Found;
}

bool StateReader::nextChunk(ChunkHeader& header) {
    return findNextChunk(header) == ChunkStatus::Found;
}

void StateReader::enterChunk(const ChunkHeader& header) {
    // Cleared at the outermost level only, so entering a nested chunk does not erase a refusal
    // already made in the same top-level chunk.
    if (limits_.empty()) refusal_.clear();
    const size_t start = static_cast<size_t>(std::min<uint64_t>(header.payloadOffset, buffer_.size()));
    position_ = start;
    limits_.push_back(static_cast<size_t>(
        std::min<uint64_t>(header.payloadOffset + header.length, buffer_.size())));
}

void StateReader::leaveChunk(const ChunkHeader& header) {
    // Goes to the payload's end however much of it was read, so a reader that stopped early still
    // leaves the cursor at the following chunk.
    skipChunk(header);
    if (!limits_.empty()) {
        limits_.pop_back();
    }
}

void StateReader::skipChunk(const ChunkHeader& header) {
    position_ = static_cast<size_t>(
        std::min<uint64_t>(header.payloadOffset + header.length, buffer_.size()));
}

bool StateReader::readU8(uint8_t& value) {
    if (!canRead(1)) {
        return false;
    }
    value = buffer_[position_++];
    return true;
}

bool StateReader::readU16(uint16_t& value) {
    if (!canRead(2)) {
        return false;
    }
    value = static_cast<uint16_t>(buffer_[position_] | buffer_[position_ + 1] << 8);
    position_ += 2;
    return true;
}

bool StateReader::readU32(uint32_t& value) {
    if (!canRead(4)) {
        return false;
    }
    value = peekU32(position_);
    position_ += 4;
    return true;
}

bool StateReader::readI32(int32_t& value) {
    uint32_t raw = 0;
    if (!readU32(raw)) {
        return false;
    }
    value = static_cast<int32_t>(raw);
    return true;
}

bool StateReader::readBool(bool& value) {
    uint8_t raw = 0;
    if (!readU8(raw)) {
        return false;
    }
    value = raw != 0;
    return true;
}

bool StateReader::readDouble(double& value) {
    if (!canRead(8)) {
        return false;
    }
    const uint64_t low = peekU32(position_);
    const uint64_t high = peekU32(position_ + 4);
    value = std::bit_cast<double>(low | high << 32);
    position_ += 8;
    return true;
}

bool StateReader::readBytes(void* data, size_t n) {
    if (n == 0) {
        return true;
    }
    if (data == nullptr || !canRead(n)) {
        return false;
    }
    std::memcpy(data, buffer_.data() + position_, n);
    position_ += n;
    return true;
}

bool StateReader::peekCount(size_t elementSize, uint32_t& count) const {
    if (!canRead(4)) {
        return false;
    }
    count = peekU32(position_);
    // The count's own four bytes are included, as the cursor still stands on them: three elements
    // of two bytes need 10. Checking here keeps a corrupt count from causing a huge resize in the
    // callers.
    return canRead(uint64_t{4} + uint64_t{elementSize} * count);
}

bool StateReader::readString(std::string& text) {
    uint32_t count = 0;
    if (!peekCount(1, count)) {
        return false;
    }
    const auto* start = reinterpret_cast<const char*>(buffer_.data() + position_ + 4);
    text.assign(start, count);
    position_ += 4 + static_cast<size_t>(count);
    return true;
}

bool StateReader::readByteVector(std::vector<uint8_t>& bytes) {
    uint32_t count = 0;
    if (!peekCount(1, count)) {
        return false;
    }
    // As loadBytes: memcpy rather than an assignment's memmove.
    bytes.resize(count);
    if (count != 0) std::memcpy(bytes.data(), buffer_.data() + position_ + 4, count);
    position_ += 4 + static_cast<size_t>(count);
    return true;
}

bool StateReader::readU16Vector(std::vector<uint16_t>& values) {
    uint32_t count = 0;
    if (!peekCount(2, count)) {
        return false;
    }
    values.resize(count);
    size_t offset = position_ + 4;
    // On a little-endian host the stored bytes already match the memory layout and are copied
    // whole; other hosts build each value from its two bytes below.
    if constexpr (std::endian::native == std::endian::little) {
        if (count != 0) std::memcpy(values.data(), buffer_.data() + offset, 2 * size_t(count));
        position_ = offset + 2 * size_t(count);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i, offset += 2) {
        values[i] = static_cast<uint16_t>(buffer_[offset] | buffer_[offset + 1] << 8);
    }
    position_ = offset;
    return true;
}

bool StateReader::refuse(std::string_view field, int64_t value) {
    refusal_ = "its field ";
    refusal_ += field;
    refusal_ += " holds " + std::to_string(value) + ", out of range";
    return false;
}

bool StateReader::refuse(std::string_view field) {
    refusal_ = "its field ";
    refusal_ += field;
    refusal_ += " is out of range";
    return false;
}

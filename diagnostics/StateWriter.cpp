#include "diagnostics/StateWriter.h"

#include "diagnostics/SafeFileWrite.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

StateWriter::StateWriter(uint32_t version) : version_(version) {}

void StateWriter::clear() {
    buffer_.clear();
    chunkStack_.clear();
}

void StateWriter::beginFile() {
    clear();
    writeTag("C64S");
    writeU32(version_);
}

void StateWriter::beginChunk(std::string_view tag) {
    writeTag(tag);
    const size_t lengthOffset = buffer_.size();
    writeU32(0);
    chunkStack_.emplace_back(lengthOffset, buffer_.size());
}

void StateWriter::endChunk() {
    if (chunkStack_.empty()) {
        return;
    }
    const auto [lengthOffset, payloadStart] = chunkStack_.back();
    chunkStack_.pop_back();
    patchU32(lengthOffset, static_cast<uint32_t>(buffer_.size() - payloadStart));
}

void StateWriter::patchU32(size_t offset, uint32_t value) {
    if (offset > buffer_.size() || buffer_.size() - offset < 4) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        buffer_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void StateWriter::writeTag(std::string_view tag) {
    if (tag.empty()) {
        return;
    }
    // Tags are always four characters in the file; a shorter one is padded so the framing holds.
    for (size_t i = 0; i < 4; ++i) {
        buffer_.push_back(static_cast<uint8_t>(i < tag.size() ? tag[i] : ' '));
    }
}

void StateWriter::writeU8(uint8_t value) {
    buffer_.push_back(value);
}

void StateWriter::writeU16(uint16_t value) {
    buffer_.push_back(static_cast<uint8_t>(value));
    buffer_.push_back(static_cast<uint8_t>(value >> 8));
}

void StateWriter::writeU32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        buffer_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void StateWriter::writeI32(int32_t value) {
    writeU32(static_cast<uint32_t>(value));
}

void StateWriter::writeBool(bool value) {
    buffer_.push_back(value ? 1 : 0);
}

void StateWriter::writeDouble(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    writeU32(static_cast<uint32_t>(bits));
    writeU32(static_cast<uint32_t>(bits >> 32));
}

void StateWriter::writeBytes(const void* data, size_t n) {
    if (data == nullptr || n == 0) {
        return;
    }
    // Grown, then copied with memcpy: a range insert moves the bytes with memmove, which the address
    // sanitizer's builds copy byte by byte, and a save copies hundreds of kilobytes of memories.
    const size_t at = buffer_.size();
    buffer_.resize(at + n);
    std::memcpy(buffer_.data() + at, data, n);
}

void StateWriter::writeString(std::string_view text) {
    writeU32(static_cast<uint32_t>(text.size()));
    writeBytes(text.data(), text.size());
}

void StateWriter::writeByteVector(const std::vector<uint8_t>& bytes) {
    writeU32(static_cast<uint32_t>(bytes.size()));
    writeBytes(bytes.data(), bytes.size());
}

void StateWriter::writeU16Vector(const std::vector<uint16_t>& values) {
    writeU32(static_cast<uint32_t>(values.size()));
    // Grown once for the whole vector: the video chip's line tables hold hundreds of entries, and a
    // save is taken before every state load.
    size_t at = buffer_.size();
    buffer_.resize(at + 2 * values.size());
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(buffer_.data() + at, values.data(), 2 * values.size());
        return;
    }
    for (uint16_t value : values) {
        buffer_[at++] = static_cast<uint8_t>(value);
        buffer_[at++] = static_cast<uint8_t>(value >> 8);
    }
}

bool StateWriter::writeToFile(const std::string& path, std::string* why) const {
    std::string reason;
    const bool written = SafeFileWrite::replace(path, buffer_.data(), buffer_.size(), reason) == SafeFileWrite::Outcome::Written;
    if (why != nullptr) *why = reason;
    return written;
}

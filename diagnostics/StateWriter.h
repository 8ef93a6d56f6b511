#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Builds a whole save-state file in memory: the "C64S" header, then nested tagged chunks whose
// lengths are patched in when each chunk closes. All integers are little-endian.
class StateWriter {
public:
    explicit StateWriter(uint32_t version = 1);
    virtual ~StateWriter() = default;

    void clear();
    void beginFile();

    // Appends the tag (nothing for an empty tag) and a length placeholder; endChunk patches it.
    void beginChunk(std::string_view tag);
    void endChunk();
    void patchU32(size_t offset, uint32_t value);
    void writeTag(std::string_view tag);

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeI32(int32_t value);
    void writeBool(bool value);
    void writeDouble(double value);
    void writeBytes(const void* data, size_t n);
    void writeString(std::string_view text);
    void writeByteVector(const std::vector<uint8_t>& bytes);
    void writeU16Vector(const std::vector<uint16_t>& values);

    // Writes the buffer to a temporary file beside `path` and renames it over `path` only when the
    // whole file was written, so a failed save leaves the previous file intact.
    // `why`, when given, says why a write failed.
    bool writeToFile(const std::string& path, std::string* why = nullptr) const;

    const std::vector<uint8_t>& buffer() const { return buffer_; }
    uint32_t version() const { return version_; }
    size_t openChunks() const { return chunkStack_.size(); }

private:
    uint32_t version_;
    std::vector<uint8_t> buffer_;
    // {offset of the length field, offset of the payload's first byte}
    std::vector<std::pair<size_t, size_t>> chunkStack_;
};

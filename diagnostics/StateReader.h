#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/ChunkHeader.h"

// Outcome of looking for the next chunk: a clean end (the file or the entered chunk ends exactly
// here) is not the same as a chunk that is cut short or claims more bytes than there are.
enum class ChunkStatus : uint8_t {
    Found,
    End,
    Truncated,
};

// Reads a save-state file held wholly in memory. Every read is bounded by the end of the buffer and
// by the innermost entered chunk; a read that does not fit fails and leaves position and destination
// unchanged.
class StateReader {
public:
    StateReader() = default;
    virtual ~StateReader() = default;

    bool loadFile(const std::string& path);
    // Replaces the buffer with bytes already in memory (same effect as a successful loadFile).
    void loadBuffer(std::vector<uint8_t> bytes);
    // The same with a copy of the bytes, into the buffer this reader already holds.
    void loadBytes(std::span<const uint8_t> bytes);

    bool canRead(size_t n) const;
    bool readHeader();

    // False both at a clean end and on a truncated or corrupt chunk; truncated() tells them apart.
    bool nextChunk(ChunkHeader& header);
    ChunkStatus findNextChunk(ChunkHeader& header);
    // True once nextChunk has met a chunk header or payload that does not fit; cleared by loading.
    bool truncated() const { return truncated_; }

    void enterChunk(const ChunkHeader& header);
    void leaveChunk(const ChunkHeader& header);
    void skipChunk(const ChunkHeader& header);
    // Enters the chunk, runs `read` (true when the payload read well), and leaves the chunk whatever
    // `read` returned; gives back what `read` returned.
    template <typename Read>
    bool readChunk(const ChunkHeader& header, Read&& read) {
        enterChunk(header);
        const bool ok = read();
        leaveChunk(header);
        return ok;
    }

    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
    bool readBool(bool& value);
    bool readDouble(double& value);
    bool readBytes(void* data, size_t n);
    bool readString(std::string& text);
    bool readByteVector(std::vector<uint8_t>& bytes);
    bool readU16Vector(std::vector<uint16_t>& values);

    // A value read whole but outside the range the code that uses it assumes: the loader names the
    // field (and the value it held) and fails, and the load's message names it. Always false, so a
    // check is one statement: `if (count > kMax) return reader.refuse("count", count);`. Entering a
    // top-level chunk forgets the last refusal, so one names a field of the chunk being read.
    bool refuse(std::string_view field, int64_t value);
    // The same for a field of several words: "its field <name> is out of range".
    bool refuse(std::string_view field);
    // "its field <name> holds <value>, out of range" for the last refusal; empty when none.
    const std::string& refusal() const { return refusal_; }

    uint32_t version() const { return version_; }
    size_t position() const { return position_; }
    size_t size() const { return buffer_.size(); }
    size_t depth() const { return limits_.size(); }

    // Files larger than this are refused rather than read into memory.
    static constexpr uint64_t maxFileSize = uint64_t{256} * 1024 * 1024;

private:
    size_t readLimit() const;
    uint32_t peekU32(size_t offset) const;
    // Whether a u32 count and that many elements of `elementSize` bytes follow; reads nothing.
    bool peekCount(size_t elementSize, uint32_t& count) const;

    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
    uint32_t version_ = 0;
    std::vector<size_t> limits_;
    bool truncated_ = false;
    std::string refusal_;
};

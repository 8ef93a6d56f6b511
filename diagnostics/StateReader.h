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

    // A loader that finds a field out of range refuses its chunk through this, naming the field (and,
    // when "is out of range" does not say it, what is wrong with it); the message of the refused load
    // gives the first field named since the last clearRefusal(). Always false.
    bool refuse(std::string_view field, std::string_view problem = "is out of range");
    // The field and its problem as the message gives them ("the head's half-track is out of range");
    // empty when no loader named one.
    const std::string& refusal() const { return refusal_; }
    void clearRefusal() { refusal_.clear(); }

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

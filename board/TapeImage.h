#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vocabulary/VideoMode.h"

class StateWriter;
class StateReader;
struct ChunkHeader;

// What kind of medium sits in the datasette. The numeric values are reported to the media manager.
enum class TapeImageKind : uint8_t { TAP = 0, T64 = 1 };

// A tape image in the datasette: read once into memory by `load`, then replayed by the cassette one
// machine cycle at a time as the level of the read line.
class TapeImage {
public:
    virtual ~TapeImage() = default;

    // Never throws: a refused file returns false and error() says why.
    virtual bool load(const std::string& path, VideoMode videoStandard) = 0;
    virtual void rewind() = 0;
    virtual void tick() = 0;
    virtual uint8_t level() const = 0;  // 1 = high
    virtual TapeImageKind kind() const { return TapeImageKind::TAP; }
    virtual uint8_t version() const { return 0; }
    virtual uint64_t pulseIndex() const { return 0; }
    virtual uint64_t pulseCount() const { return 0; }
    // Machine cycles of the pulse `n` places after the current one; 0 past the end of the tape.
    virtual uint32_t pulseLength(uint64_t n) const;
    virtual uint32_t remainingCycles() const { return 0; }
    // How far the tape has played and how long it runs, in machine cycles; both 0 for an image that
    // plays no pulses.
    virtual uint64_t playedCycles() const { return 0; }
    virtual uint64_t lengthCycles() const { return 0; }
    virtual void saveState(StateWriter& writer) const;
    virtual bool loadState(const ChunkHeader& header, StateReader& reader);
    virtual bool readFile(const std::string& path, std::vector<uint8_t>& bytes) = 0;
    virtual bool validateHeader() = 0;

    // Why the last load refused the file, one line ("Error: ..." naming the file when the load had
    // its path); empty after a load that went well.
    const std::string& error() const { return error_; }
    // What the last load passed over in a file it took (unusable T64 entries, a TAP cut short inside
    // a long value), one line naming the file; empty when there was nothing.
    const std::string& notice() const { return notice_; }
    // The file the image was read from; empty for bytes that came from no file. The media record
    // names the deck's tape by it again when a request for another tape is refused.
    const std::string& file() const { return file_; }

    // A new, unloaded image chosen by the path's extension (".tap" or ".t64", any case); null for
    // any other path.
    static std::unique_ptr<TapeImage> create(const std::string& path);

protected:
    // Reads a whole tape file into `bytes`; shared by both formats. Clears error() and notice(), and
    // names the file in file().
    bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
    // Keeps why the file is refused (one reason per load: the first one stands); false, for the
    // caller to return.
    bool refuse(const std::string& message);
    // True when the file holds at least a header of `headerSize` bytes; else refused as empty or as
    // too short for its header.
    bool headerFits(size_t fileSize, size_t headerSize);
    // Keeps what the load passed over; a later note replaces an earlier one.
    void note(const std::string& message) { notice_ = message; }
    // The outcome of checking a file read from `path`: its error or notice then names the file.
    bool checkedFile(bool accepted, const std::string& path);
    void forgetMessages();

private:
    std::string error_;
    std::string notice_;
    std::string file_;
};

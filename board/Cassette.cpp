/*
 * Keeps the tape deck's state: the image, the PLAY key, the motor, the level CIA1 samples and the
 * sense line in the processor port. Reading a file and inserting it are separate steps, so a tape
 * is exchanged only once the new one has loaded whole. Saved state comes back chunk by chunk, the
 * deck's own here and others through the image, which must therefore be in the deck beforehand.
 */
#include "board/Cassette.h"

#include <exception>
#include <sstream>

#include "board/Memory.h"
#include "board/ProgramPlacement.h"
#include "board/T64.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// eject() opens the sense line through `memory`, so the Memory must outlive the deck or the
// pointer be cleared first.
Cassette::~Cassette() { eject(); }

void Cassette::setSense(bool closed) {
    if (memory) memory->port.cassetteSense = closed;
}

bool Cassette::loadTape(const std::string& path, VideoMode videoStandard) {
    std::unique_ptr<TapeImage> image = readTape(path, videoStandard);
    if (!image) return false;
    insert(std::move(image));
    return true;
}

std::unique_ptr<TapeImage> Cassette::readTape(const std::string& path, VideoMode videoStandard) {
    // Both texts are cleared first, so neither can speak of an earlier file.
    lastError_.clear();
    notice_.clear();
    std::unique_ptr<TapeImage> image = TapeImage::create(path);
    if (!image) {
        lastError_ = "Error: Unknown tape file type: " + path;
        return nullptr;
    }
    try {
        if (image->load(path, videoStandard)) {
            notice_ = image->notice();
            return image;
        }
        lastError_ = image->error();
    } catch (const std::exception& e) {
        // Out of memory on a huge file, for instance: a bad tape must never end the program.
        lastError_ = "Error: " + std::string(e.what()) + " (" + path + ")";
    }
    // Covers a load that failed without giving a reason, so a null result from here comes with a
    // message.
    if (lastError_.empty()) lastError_ = "Error: Unable to load tape! (" + path + ")";
    return nullptr;
}

// A null image leaves the deck empty. PLAY and the motor keep their state, so with both on the new
// tape runs from the next tick.
void Cassette::insert(std::unique_ptr<TapeImage> image) {
    tapeImage = std::move(image);
    loaded = tapeImage != nullptr;
    if (tapeImage) tapeImage->rewind();
    readLevel = 1;
}

void Cassette::play() {
    playPressed = true;
    setSense(true);
}

void Cassette::stop() {
    playPressed = false;
    // play() does not turn the motor back on; after a stop, motorOn() must be called again before
    // tick() moves the tape.
    motorRunning = false;
    setSense(false);
}

void Cassette::rewind() {
    if (tapeImage) tapeImage->rewind();
    readLevel = 1;
}

void Cassette::eject() {
    loaded = false;
    playPressed = false;
    motorRunning = false;
    readLevel = 1;
    setSense(false);
    tapeImage.reset();
}

TapeLoadResult Cassette::loadProgramToMemory(bool throughProcessor) {
    TapeLoadResult result;
    // These cases return with `ok` false and an empty refusal, which lets a caller tell "nothing
    // to load" from "does not fit". The kind test is also what makes the cast below valid.
    if (!tapeImage || tapeImage->kind() != TapeImageKind::T64 || !memory) return result;
    const auto& archive = static_cast<const T64&>(*tapeImage);
    if (!archive.hasEntry()) return result;
    result.refusal = archive.placementRefusal();
    if (!result.refusal.empty()) return result;
    result.startAddress = archive.startAddress();
    result.endAddress = archive.endAddress();
    ProgramPlacement::place(*memory, archive.startAddress(), archive.program(), throughProcessor);
    result.ok = true;
    return result;
}

// Writes the deck's chunk, then lets the image add its own. The field order must match
// loadState(), and a changed layout needs a new version number, since only 1 is accepted.
void Cassette::saveState(StateWriter& writer) const {
    writer.beginChunk("CASS");
    writer.writeU32(1);
    writer.writeBool(loaded);
    writer.writeBool(playPressed);
    writer.writeBool(motorRunning);
    writer.writeU8(readLevel);
    writer.endChunk();
    if (tapeImage) tapeImage->saveState(writer);
}

bool Cassette::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("CASS")) return tapeImage ? tapeImage->loadState(header, reader) : false;
    // The fields are read into locals, so a short or unknown chunk leaves the deck unchanged.
    bool newLoaded = false, newPlay = false, newMotor = false;
    uint8_t newLevel = 1;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        return reader.readU32(version) && version == 1 && reader.readBool(newLoaded) && reader.readBool(newPlay) &&
               reader.readBool(newMotor) && reader.readU8(newLevel);
    });
    if (!ok) return false;
    motorRunning = newMotor;
    // A state saved with a tape cannot claim one that the media manager failed to re-open.
    loaded = newLoaded && tapeImage != nullptr;
    readLevel = newLevel;
    playPressed = newPlay;
    // PLAY stays as it was saved, but the sense line closes only if there is a tape too.
    setSense(loaded && playPressed);
    return true;
}

std::string Cassette::describe(int count) const {
    if (!tapeImage) return "No tape image loaded.\n";
    std::ostringstream out;
    out << "Tape version: " << unsigned(tapeImage->version()) << "\n";
    out << "Current pulse index: " << tapeImage->pulseIndex() << " / " << tapeImage->pulseCount() << "\n";
    out << "Pulse Remaining: " << tapeImage->remainingCycles() << "\n";
    out << "Current level: " << (readLevel ? "High" : "Low") << "\n";
    for (int i = 0; i < count; ++i) {
        const uint32_t length = tapeImage->pulseLength(static_cast<uint64_t>(i));
        // A length of zero ends the list, so fewer than `count` pulses may be shown.
        if (length == 0) break;
        out << " +" << i << ": " << length << " cycles";
        if (length > 1000000) out << " (gap)";
        out << "\n";
    }
    return out.str();
}

/*
 * Marks a save state with the name of the program that wrote it, and explains why a state from
 * another program is refused. write puts the name in a "PROG" chunk, and refusal reads it back and
 * compares it. refusalByLayout covers files without that chunk by the size of their "CIA1" chunk.
 * Both answer with an empty string when they have no objection.
 */
#include "machine/StateOrigin.h"

#include <algorithm>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "machine/ProgramRevision.h"

namespace {

// A name from the file is shown, but only as printable text of a sensible length.
std::string printable(const std::string& name) {
    std::string text = name.substr(0, 40);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return text;
}

}  // namespace

void StateOrigin::write(StateWriter& writer) {
    writer.beginChunk("PROG");
    writer.writeU32(kVersion);
    writer.writeString(ProgramRevision::kProgram);
    writer.endChunk();
}

std::string StateOrigin::writtenBy(const std::string& program) {
    return "the file was written by " + printable(program) + ", not " + ProgramRevision::kProgram +
           " (the two programs' states are not interchangeable)";
}

std::string StateOrigin::refusal(StateReader& reader, const std::vector<ChunkHeader>& chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const ChunkHeader& c) { return c.tagIs("PROG"); });
    if (chunk == chunks.end()) return {};
    // Version 0 counts as a failed read.
    uint32_t version = 0;
    std::string program;
    // A later version may add fields after the name.
    const bool read = reader.readChunk(*chunk, [&] { return reader.readU32(version) && version >= 1 && reader.readString(program); });
    // Names the position 8 bytes before the payload: a payload at 40 is reported as offset 32.
    if (!read) return "the PROG chunk at offset " + std::to_string(chunk->payloadOffset - 8) + " could not be read";
    return program == ProgramRevision::kProgram ? std::string() : writtenBy(program);
}

std::string StateOrigin::refusalByLayout(const std::vector<ChunkHeader>& chunks) {
    const bool named = std::any_of(chunks.begin(), chunks.end(), [](const ChunkHeader& c) { return c.tagIs("PROG"); });
    const auto cia1 = std::find_if(chunks.begin(), chunks.end(), [](const ChunkHeader& c) { return c.tagIs("CIA1"); });
    // A "PROG" chunk settles the question by name, so size is weighed only without one.
    if (named || cia1 == chunks.end()) return {};
    for (const Layout& layout : kLayouts) {
        // In the program named "emulator", a 25-byte chunk passes over the 32-byte entry and
        // matches "emulator-early", which is then named as the writer.
        if (layout.cia1Payload == cia1->length && std::string(layout.program) != ProgramRevision::kProgram)
            return writtenBy(layout.program);
    }
    return {};
}

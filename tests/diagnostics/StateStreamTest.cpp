/*
 * Checks the chunked state format from both sides: what StateWriter produces is compared with
 * bytes written out by hand, and StateReader is run over those same bytes, so a mistake shared by
 * both classes would still show. A file is an 8-byte header with magic and version, then chunks
 * made of a 4-byte tag, a 4-byte payload length and the payload, which may hold further chunks.
 * Reading goes from readHeader() to nextChunk(), then either skipChunk() or enterChunk(), the
 * reads and leaveChunk(). Later tests shorten or alter the bytes, and the last two go through the
 * file system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small nested file: OUTR { u32, INNR { u16, u8, bool }, string }, then an empty EMPT chunk.
StateWriter nestedFile() {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("OUTR");
    writer.writeU32(0x01020304);
    writer.beginChunk("INNR");
    writer.writeU16(0xBEEF);
    writer.writeU8(0x7F);
    writer.writeBool(true);
    // endChunk() closes the innermost open chunk and fills in its length; until then the length
    // field holds 0, as the "chunk never ended" case below shows.
    writer.endChunk();
    writer.writeString("ab");
    writer.endChunk();
    writer.beginChunk("EMPT");
    writer.endChunk();
    return writer;
}

// The outer length is 4 for the u32, 8 + 4 for the inner chunk with its header and 4 + 2 for the
// string, 22 in all. The outer header starts at offset 8, its payload at 16 and the empty chunk at
// 38, for a total of 46 bytes. The truncation tests cut at fixed offsets in this layout, so a
// change here must be carried over to them.
const Bytes nestedFileBytes = {
    0x43, 0x36, 0x34, 0x53, 0x01, 0x00, 0x00, 0x00,  // "C64S", version 1
    'O',  'U',  'T',  'R',  0x16, 0x00, 0x00, 0x00,  // outer chunk, 22 payload bytes
    0x04, 0x03, 0x02, 0x01,                          // u32
    'I',  'N',  'N',  'R',  0x04, 0x00, 0x00, 0x00,  // inner chunk, 4 payload bytes
    0xEF, 0xBE, 0x7F, 0x01,                          // u16, u8, bool
    0x02, 0x00, 0x00, 0x00, 'a',  'b',               // string
    'E',  'M',  'P',  'T',  0x00, 0x00, 0x00, 0x00,  // empty chunk
};

// Bytes a writer appends for one primitive, after the file header.
Bytes encode(const std::function<void(StateWriter&)>& write) {
    // beginFile() is not called, so the buffer holds nothing but what the callback writes.
    StateWriter writer(1);
    write(writer);
    return writer.buffer();
}

// A reader positioned inside an entered chunk whose payload is `payload`, followed by more file
// bytes that the chunk's bound must hide.
StateReader readerInsideChunk(const Bytes& payload, ChunkHeader& header) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TEST");
    writer.writeBytes(payload.data(), payload.size());
    writer.endChunk();
    writer.beginChunk("NEXT");
    // These bytes lie directly behind the payload's chunk. A read that checked against the end of
    // the file instead of the end of the chunk would find enough of them and wrongly succeed.
    writer.writeU32(0xFFFFFFFF);
    writer.writeU32(0xFFFFFFFF);
    writer.endChunk();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a reader.
    EXPECT_TRUE(reader.readHeader());
    EXPECT_TRUE(reader.nextChunk(header));
    // The caller gets a reader standing at the first payload byte, offset 16.
    reader.enterChunk(header);
    return reader;
}

}  // namespace

TEST(StateWriter, NestedFileIsFramedByteForByte) {
    EXPECT_EQ(nestedFile().buffer(), nestedFileBytes);
}

TEST(StateWriter, PrimitivesAreLittleEndian) {
    struct Case {
        const char* name;
        std::function<void(StateWriter&)> write;
        Bytes expected;
    };
    // Some expected bytes worked out: -2 is 0xFFFFFFFE, so its low byte FE comes first; 1.0 has
    // the bit pattern 0x3FF0000000000000, so six zero bytes precede F0 3F. The count in front of a
    // vector is in elements, so two u16 values are preceded by 2 and not 4.
    const std::vector<Case> cases = {
        {"u16", [](StateWriter& w) { w.writeU16(0x1234); }, {0x34, 0x12}},
        {"u32", [](StateWriter& w) { w.writeU32(0xDEADBEEF); }, {0xEF, 0xBE, 0xAD, 0xDE}},
        {"i32", [](StateWriter& w) { w.writeI32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"bool", [](StateWriter& w) { w.writeBool(true); w.writeBool(false); }, {0x01, 0x00}},
        {"double 1.0", [](StateWriter& w) { w.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"empty string", [](StateWriter& w) { w.writeString(""); }, {0, 0, 0, 0}},
        {"byte vector", [](StateWriter& w) { w.writeByteVector({9, 8}); }, {2, 0, 0, 0, 9, 8}},
        {"u16 vector", [](StateWriter& w) { w.writeU16Vector({0x0102, 0xA0B0}); },
         {2, 0, 0, 0, 0x02, 0x01, 0xB0, 0xA0}},
        {"raw bytes", [](StateWriter& w) { w.writeBytes("xyz", 3); }, {'x', 'y', 'z'}},
        {"null raw bytes", [](StateWriter& w) { w.writeBytes(nullptr, 4); }, {}},
        {"untagged chunk", [](StateWriter& w) { w.beginChunk(""); w.writeU8(5); w.endChunk(); },
         {1, 0, 0, 0, 5}},
        {"chunk never ended", [](StateWriter& w) { w.beginChunk("OPEN"); w.writeU8(5); },
         {'O', 'P', 'E', 'N', 0, 0, 0, 0, 5}},
        {"endChunk without a chunk", [](StateWriter& w) { w.writeU8(1); w.endChunk(); }, {1}},
        {"patch past the end", [](StateWriter& w) { w.writeU16(0); w.patchU32(0, 7); }, {0, 0}},
    };
    // Misuse is covered as well and must not fail hard: a null source writes nothing, an unmatched
    // endChunk() is ignored, and a patch that needs four bytes where only two exist changes
    // nothing. An empty tag leaves out the tag field, so such a chunk begins with its length.
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.write), c.expected) << c.name;
    }
}

TEST(StateReader, ReadsTheNestedFileBack) {
    StateReader reader;
    reader.loadBuffer(nestedFileBytes);
    ASSERT_TRUE(reader.readHeader());
    EXPECT_EQ(reader.version(), 1u);

    ChunkHeader outer;
    ASSERT_TRUE(reader.nextChunk(outer));
    EXPECT_TRUE(outer.tagIs("OUTR"));
    EXPECT_EQ(outer.length, 22u);
    // Payload offsets count from the start of the file: 8 bytes of file header plus 8 of chunk
    // header.
    EXPECT_EQ(outer.payloadOffset, 16u);
    reader.enterChunk(outer);
    uint32_t word = 0;
    ASSERT_TRUE(reader.readU32(word));
    EXPECT_EQ(word, 0x01020304u);

    ChunkHeader inner;
    // The inner chunk is looked for at the current position, so the u32 in front of it has to be
    // read first.
    ASSERT_TRUE(reader.nextChunk(inner));
    EXPECT_EQ(inner.tagText(), "INNR");
    reader.enterChunk(inner);
    uint16_t half = 0;
    uint8_t byte = 0;
    bool flag = false;
    EXPECT_TRUE(reader.readU16(half));
    EXPECT_TRUE(reader.readU8(byte));
    EXPECT_TRUE(reader.readBool(flag));
    EXPECT_EQ(half, 0xBEEF);
    EXPECT_EQ(byte, 0x7F);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(reader.readU8(byte)) << "the inner chunk ends here although the file goes on";
    // Leaving the inner chunk brings back the outer chunk's bound, without which the string behind
    // it could not be read.
    reader.leaveChunk(inner);

    std::string text;
    ASSERT_TRUE(reader.readString(text));
    EXPECT_EQ(text, "ab");
    ChunkHeader none;
    // The empty chunk still follows in the file, but the outer bound hides it. Ending exactly at
    // that bound is a clean end, so truncated() stays false.
    EXPECT_FALSE(reader.nextChunk(none)) << "nothing left inside the outer chunk";
    EXPECT_FALSE(reader.truncated());
    reader.leaveChunk(outer);

    ChunkHeader empty;
    ASSERT_TRUE(reader.nextChunk(empty));
    EXPECT_TRUE(empty.tagIs("EMPT"));
    EXPECT_EQ(empty.length, 0u);
    // A chunk of length 0 can be entered and left like any other; it just has nothing to read.
    reader.enterChunk(empty);
    EXPECT_FALSE(reader.readU8(byte));
    reader.leaveChunk(empty);

    EXPECT_EQ(reader.findNextChunk(none), ChunkStatus::End);
    EXPECT_FALSE(reader.truncated());
    // Each enterChunk() was matched by a leaveChunk(), so no chunk is left open.
    EXPECT_EQ(reader.depth(), 0u);
}

TEST(StateReader, LeaveChunkSkipsWhatTheComponentDidNotRead) {
    StateReader reader;
    reader.loadBuffer(nestedFileBytes);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader outer;
    ASSERT_TRUE(reader.nextChunk(outer));
    reader.enterChunk(outer);
    // Nothing was read, so leaving has to jump over the whole payload, from offset 16 to 16 + 22 =
    // 38, where the next chunk begins.
    reader.leaveChunk(outer);
    ChunkHeader next;
    ASSERT_TRUE(reader.nextChunk(next));
    EXPECT_TRUE(next.tagIs("EMPT"));

    // Loading again starts the same reader over from the beginning. This time the chunk is skipped
    // without being entered, and the next one found must be the same.
    reader.loadBuffer(nestedFileBytes);
    ASSERT_TRUE(reader.readHeader());
    ASSERT_TRUE(reader.nextChunk(outer));
    reader.skipChunk(outer);
    ASSERT_TRUE(reader.nextChunk(next));
    EXPECT_TRUE(next.tagIs("EMPT"));
}

TEST(StateReader, PrimitivesRoundTrip) {
    // There is no file header and no chunk here: the primitives are read straight from the start
    // of the buffer, bounded only by its end, in the order they were written.
    StateWriter writer(1);
    writer.writeI32(std::numeric_limits<int32_t>::min());
    writer.writeDouble(-0.1);
    writer.writeU8(0x02);  // read back as a bool: any non-zero byte is true
    writer.writeByteVector({});
    writer.writeU16Vector({1, 0xFFFF});
    writer.writeString("hello");
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    int32_t signedValue = 0;
    double real = 0;
    bool flag = false;
    // Filled beforehand, as is the text below, to show that a successful read replaces the old
    // contents rather than adding to them; the empty vector must clear these three bytes.
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::vector<uint16_t> halves;
    std::string text = "old";
    ASSERT_TRUE(reader.readI32(signedValue));
    ASSERT_TRUE(reader.readDouble(real));
    ASSERT_TRUE(reader.readBool(flag));
    ASSERT_TRUE(reader.readByteVector(bytes));
    ASSERT_TRUE(reader.readU16Vector(halves));
    ASSERT_TRUE(reader.readString(text));
    EXPECT_EQ(signedValue, std::numeric_limits<int32_t>::min());
    // Exact comparison is right for this double, because its bits are stored and restored without
    // any conversion to text.
    EXPECT_EQ(real, -0.1);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(halves, (std::vector<uint16_t>{1, 0xFFFF}));
    EXPECT_EQ(text, "hello");
    // All bytes must be used up, so each read took exactly as many as its write produced.
    EXPECT_EQ(reader.position(), reader.size());
}

// Every bounded read, given a chunk one byte too short, fails and leaves position and destination
// as they were, even though the file holds more bytes after the chunk.
TEST(StateReader, EveryReadFailsOnAShortChunkWithoutConsuming) {
    struct Case {
        const char* name;
        Bytes payload;  // one byte short of what the read needs
        // Returns true when the read failed and the destination kept its starting value. Those
        // values are not zero, so a read that cleared its destination before failing would be
        // noticed.
        std::function<bool(StateReader&)> readAndKeepSentinel;
    };
    // In the body cases the 4-byte count itself is complete and only the data behind it is short.
    // The read must then also give back the count it has already passed, or the position check
    // below fails.
    const std::vector<Case> cases = {
        {"u8", {}, [](StateReader& r) { uint8_t v = 0xAA; return !r.readU8(v) && v == 0xAA; }},
        {"u16", {1}, [](StateReader& r) { uint16_t v = 0xAAAA; return !r.readU16(v) && v == 0xAAAA; }},
        {"u32", {1, 2, 3}, [](StateReader& r) { uint32_t v = 7; return !r.readU32(v) && v == 7; }},
        {"i32", {1, 2, 3}, [](StateReader& r) { int32_t v = -7; return !r.readI32(v) && v == -7; }},
        {"bool", {}, [](StateReader& r) { bool v = true; return !r.readBool(v) && v; }},
        {"double", {1, 2, 3, 4, 5, 6, 7},
         [](StateReader& r) { double v = 2.5; return !r.readDouble(v) && v == 2.5; }},
        {"bytes", {1, 2},
         [](StateReader& r) {
             uint8_t v[3] = {9, 9, 9};
             return !r.readBytes(v, 3) && v[0] == 9 && v[2] == 9;
         }},
        {"string count", {1, 0, 0},
         [](StateReader& r) { std::string v = "keep"; return !r.readString(v) && v == "keep"; }},
        {"string body", {3, 0, 0, 0, 'a', 'b'},
         [](StateReader& r) { std::string v = "keep"; return !r.readString(v) && v == "keep"; }},
        {"byte vector body", {3, 0, 0, 0, 1, 2},
         [](StateReader& r) {
             std::vector<uint8_t> v = {5};
             return !r.readByteVector(v) && v == std::vector<uint8_t>{5};
         }},
        {"byte vector with a huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1},
         [](StateReader& r) {
             // The count claims 4294967295 elements while a single byte is left in the chunk.
             std::vector<uint8_t> v = {5};
             return !r.readByteVector(v) && v == std::vector<uint8_t>{5};
         }},
        {"u16 vector body", {2, 0, 0, 0, 1, 2, 3},
         [](StateReader& r) {
             // Two elements need 4 bytes and 3 are left.
             std::vector<uint16_t> v = {5};
             return !r.readU16Vector(v) && v == std::vector<uint16_t>{5};
         }},
        {"u16 vector count that overflows 32 bits when doubled", {0x00, 0x00, 0x00, 0x80, 1, 2},
         [](StateReader& r) {
             // The count is 0x80000000. Doubled in 32 bits it wraps to 0, and a length check on
             // that result would pass although only 2 bytes are left, so the size has to be worked
             // out in a wider type or by division.
             std::vector<uint16_t> v = {5};
             return !r.readU16Vector(v) && v == std::vector<uint16_t>{5};
         }},
    };
    for (const auto& c : cases) {
        ChunkHeader header;
        StateReader reader = readerInsideChunk(c.payload, header);
        // Taken after entering the chunk, so it marks the first payload byte.
        const size_t before = reader.position();
        EXPECT_TRUE(c.readAndKeepSentinel(reader)) << c.name;
        EXPECT_EQ(reader.position(), before) << c.name;
    }
}

TEST(StateReader, ReadBytesEdgeCases) {
    ChunkHeader header;
    StateReader reader = readerInsideChunk({1, 2}, header);
    // A null destination is accepted for zero bytes and refused for one. The refusal must not use
    // up anything, since the read of both bytes below still has to succeed.
    EXPECT_TRUE(reader.readBytes(nullptr, 0));
    EXPECT_FALSE(reader.readBytes(nullptr, 1));
    uint8_t two[2] = {};
    EXPECT_TRUE(reader.readBytes(two, 2));
    EXPECT_EQ(two[1], 2);
}

TEST(StateReader, HeaderChecksMagicOnlyAndAcceptsAnyVersion) {
    // Uses a fresh reader for each call, so no version carries over from an earlier header.
    const auto header = [](Bytes bytes) {
        StateReader reader;
        reader.loadBuffer(std::move(bytes));
        const bool ok = reader.readHeader();
        return std::make_pair(ok, reader.version());
    };
    // Both ends of the 32-bit range are accepted, so a caller that supports only certain versions
    // has to check version() itself.
    EXPECT_EQ(header({'C', '6', '4', 'S', 0, 0, 0, 0}), std::make_pair(true, 0u));
    EXPECT_EQ(header({'C', '6', '4', 'S', 0xFF, 0xFF, 0xFF, 0xFF}), std::make_pair(true, 0xFFFFFFFFu));
    // The magic is case-sensitive, and a header of 7 bytes is one short. Only the success flag is
    // compared, so nothing is fixed here about the version after a failure.
    EXPECT_FALSE(header({'C', '6', '4', 's', 1, 0, 0, 0}).first);
    EXPECT_FALSE(header({'C', '6', '4', 'S', 1, 0, 0}).first);
}

// A clean end and a damaged chunk both end the chunk loop, but only the damage sets truncated(),
// and the failed look-ahead leaves the position where it was.
TEST(StateReader, TellsACleanEndFromATruncatedChunk) {
    struct Case {
        const char* name;
        size_t keep;  // bytes of the nested file kept
        ChunkStatus expected;
    };
    // A cut at 8 leaves just the file header, with no sign of a further chunk. At 13, only 5 of
    // the 8 chunk header bytes are there. At 30, the header is whole and claims 22 bytes, but 30 -
    // 16 = 14 of them are present.
    const std::vector<Case> cases = {
        {"whole file", nestedFileBytes.size(), ChunkStatus::Found},
        {"header only", 8, ChunkStatus::End},
        {"part of a chunk header", 13, ChunkStatus::Truncated},
        {"payload cut short", 30, ChunkStatus::Truncated},
    };
    for (const auto& c : cases) {
        StateReader reader;
        reader.loadBuffer(Bytes(nestedFileBytes.begin(), nestedFileBytes.begin() + c.keep));
        ASSERT_TRUE(reader.readHeader()) << c.name;
        ChunkHeader header;
        EXPECT_EQ(reader.findNextChunk(header), c.expected) << c.name;
        EXPECT_EQ(reader.truncated(), c.expected == ChunkStatus::Truncated) << c.name;
        if (c.expected != ChunkStatus::Found) {
            EXPECT_EQ(reader.position(), 8u) << c.name;
        }
    }

    // The last chunk of a file loses its final bytes: the chunks before it still read, then the
    // loop ends with the distinction.
    StateReader reader;
    // Removing one byte leaves the empty chunk with 7 of its 8 header bytes. It counts as
    // truncated even though it has no payload to lose.
    reader.loadBuffer(Bytes(nestedFileBytes.begin(), nestedFileBytes.end() - 1));
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    int chunks = 0;
    while (reader.nextChunk(header)) {
        reader.skipChunk(header);
        ++chunks;
    }
    EXPECT_EQ(chunks, 1);
    // nextChunk() returns false for both kinds of ending, so a loop like this one has to ask
    // truncated() afterwards to tell them apart.
    EXPECT_TRUE(reader.truncated());
}

TEST(StateReader, InnerChunkMayNotRunPastItsEnclosingChunk) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("OUTR");
    writer.beginChunk("INNR");
    writer.writeU32(1);
    writer.endChunk();
    writer.endChunk();
    writer.beginChunk("NEXT");
    writer.writeU32(2);
    writer.endChunk();
    Bytes bytes = writer.buffer();
    // Offset 12 is the low byte of the outer length, behind 8 bytes of file header and a 4-byte
    // tag. The outer payload now ends at 16 + 8 = 24, which leaves room for the inner header
    // alone, while the inner payload runs to 28. Those bytes do exist in the file, so only a check
    // against the enclosing chunk can catch this.
    bytes[12] = 8;  // outer length 12 -> 8: the inner header now claims bytes beyond it
    StateReader reader;
    reader.loadBuffer(bytes);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader outer;
    ASSERT_TRUE(reader.nextChunk(outer));
    reader.enterChunk(outer);
    ChunkHeader inner;
    EXPECT_EQ(reader.findNextChunk(inner), ChunkStatus::Truncated);
}

TEST(StateFiles, SaveAndLoadThroughTheFileSystem) {
    ScratchDir dir;
    const std::string path = dir.file("state.c64s");
    ASSERT_TRUE(nestedFile().writeToFile(path));
    // The temporary file used for saving must be gone after a successful save.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    StateReader reader;
    ASSERT_TRUE(reader.loadFile(path));
    EXPECT_EQ(reader.size(), nestedFileBytes.size());
    EXPECT_TRUE(reader.readHeader());

    // A failed load keeps the previous buffer.
    writeWholeFile(dir.file("empty"), "");
    // An empty file counts as a failed load, just like a missing one.
    EXPECT_FALSE(reader.loadFile(dir.file("empty")));
    EXPECT_FALSE(reader.loadFile(dir.file("missing")));
    EXPECT_EQ(reader.size(), nestedFileBytes.size());
}

TEST(StateFiles, FailedSaveLeavesThePreviousFileIntact) {
    ScratchDir dir;
    const std::string path = dir.file("state.c64s");
    ASSERT_TRUE(nestedFile().writeToFile(path));

    // A directory where the temporary file would go makes the next save fail before the target is
    // touched.
    std::filesystem::create_directory(path + ".tmp");
    // This writer holds only the 8-byte file header, so its output cannot be mistaken for the 46
    // bytes saved before.
    StateWriter other(1);
    other.beginFile();
    EXPECT_FALSE(other.writeToFile(path));
    const std::string kept = readWholeFile(path);
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), nestedFileBytes);

    // A save into a directory that does not exist fails cleanly.
    EXPECT_FALSE(other.writeToFile(dir.file("no/such/dir/state.c64s")));

    // Replacing a good file with a new one works once the obstacle is gone.
    std::filesystem::remove(path + ".tmp");
    // The same writer is used again, so the failed saves must not have disturbed its buffer. The
    // size of 8 below shows that the old file was replaced whole, with none of its longer content
    // left behind.
    ASSERT_TRUE(other.writeToFile(path));
    EXPECT_EQ(readWholeFile(path).size(), 8u);
}

/*
 * Checks that tape images are created by file extension and that TAP files load, decode, play and
 * save their state correctly. Most tests build the file's bytes in memory, load them through a
 * temporary file and then look only at the public side of the image: its pulses, level, position
 * and messages. Playback is driven one tick at a time, so the expected numbers are exact tick
 * counts. The state tests pass chunks through a writer and a reader, which must see them in the
 * same order. The last test plays a real tape to its end as a check on the small cases.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/T64.h"
#include "board/TAP.h"
#include "board/TapeImage.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/support/TestData.h"

namespace {

std::vector<uint32_t> cyclesOf(const TAP& tap) {
    std::vector<uint32_t> out;
    for (const auto& pulse : tap.pulses()) out.push_back(pulse.cycles);
    return out;
}

// Loads a TAP from bytes; returns the load result and its one message (the refusal, or the notice
// of a tape taken) without the file's name that ends it. The image prints nothing itself.
struct TapLoad {
    bool ok;
    std::string messages;
};

TapLoad loadTap(TAP& tap, const std::vector<uint8_t>& bytes, VideoMode mode = VideoMode::PAL) {
    // The file is deleted when this function returns, yet callers go on to tick and inspect the
    // tape, so the image must keep everything it needs in memory after loading.
    TempTapeFile file(bytes, ".tap");
    // Only one standard error capture can be open at a time in GoogleTest, so each one is closed
    // right after the load and before any other starts.
    testing::internal::CaptureStderr();
    const bool ok = tap.load(file.path(), mode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string message = ok ? tap.notice() : tap.error();
    const std::string named = " (" + file.path() + ")";
    // A load with nothing to report leaves the message empty, and then there is no file name to
    // check or cut off.
    if (!message.empty()) {
        EXPECT_TRUE(message.ends_with(named)) << message;
        // The smaller of the two sizes is taken so that a message shorter than the name becomes
        // empty instead of wrapping the unsigned subtraction round to a huge length.
        message.resize(message.size() - std::min(message.size(), named.size()));
    }
    return {ok, message};
}

// Ticks the tape `ticks` times; returns the (1-based) ticks after which its level read low.
std::vector<int> ticksWithLowLevel(TAP& tap, int ticks) {
    // Counting starts from wherever the tape stands, so callers that need ticks from the start
    // rewind first. The level is read after the tick, so an edge made by tick 101 is listed as
    // 101.
    std::vector<int> low;
    for (int t = 1; t <= ticks; ++t) {
        tap.tick();
        if (tap.level() == 0) low.push_back(t);
    }
    return low;
}

}  // namespace

TEST(TapeImageCreate, ChoosesTheFormatByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        bool made;
        // Compared only when an image was made; in the refused rows it just fills the field.
        TapeImageKind kind;
    };
    const Case cases[] = {
        {"game.tap", true, TapeImageKind::TAP},   {"GAME.TAP", true, TapeImageKind::TAP},
        {"dir/x.T64", true, TapeImageKind::T64},  {"x.t64", true, TapeImageKind::T64},
        {"game.tap.gz", false, TapeImageKind::TAP}, {"tap", false, TapeImageKind::TAP},
        {"", false, TapeImageKind::TAP},
    };
    // None of these files is written first: the choice rests on the path alone. Only the last
    // extension counts, so "game.tap.gz" gives no image, and neither does "tap", which has no dot.
    for (const auto& c : cases) {
        const auto image = TapeImage::create(c.path);
        EXPECT_EQ(image != nullptr, c.made) << c.path;
        if (image) {
            EXPECT_EQ(image->kind(), c.kind) << c.path;
        }
    }
}

TEST(TAPLoad, RefusesBadFilesWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The offsets are those makeTap lays out: version at 12, platform at 13, video at 14 and the
    // data size at 16 to 19, low byte first. Each copy has one field altered, so the message shows
    // which check refused it.
    auto badSize = makeTap(1, {0x30, 0x30});
    badSize[16] = 1;  // one less than the 2 data bytes
    auto badPlatform = makeTap(1, {0x30});
    badPlatform[13] = 6;
    auto badVideo = makeTap(1, {0x30});
    badVideo[14] = 4;
    const Case cases[] = {
        {"shorter than the header", {'C', '6', '4'}, "Error: File too small to contain a valid header."},
        {"empty file", {}, "Error: The tape image is empty."},
        {"bad signature", makeTap(1, {0x30}, 0, "C64-TAPE-RAX"), "Error: Tape file is not a C64 or C16 tape!"},
        {"version 3", makeTap(3, {0x30}), "Error: The tape raw version is invalid!"},
        {"data size", badSize, "Error: Declared data size (1 bytes) does not match actual data size (2 bytes)!"},
        {"platform", badPlatform, "Error: The platform is invalid!"},
        {"video", badVideo, "Error: The video standard is invalid!"},
        // A tape of no pulse at all says what it holds instead.
        {"header only", makeTap(1, {}), "Error: The tape holds no pulses: no data follows its header!"},
        {"one zero-length value", makeTap(1, longValue(0)), "Error: The tape holds no pulses, only 1 zero-length value!"},
        {"zero-length values", makeTap(1, concat({longValue(0), longValue(0), longValue(0)})),
         "Error: The tape holds no pulses, only 3 zero-length values!"},
        {"zero-length half-waves", makeTap(2, concat({longValue(0), longValue(0)})),
         "Error: The tape holds no pulses, only 2 zero-length values!"},
        {"a cut long value", makeTap(1, {0x00, 0x10}),
         "Error: The tape holds no pulses, only 2 bytes ending inside a long value!"},
        {"zero-length values and a cut one", makeTap(1, concat({longValue(0), {0x00}})),
         "Error: The tape holds no pulses, only 1 zero-length value and 1 byte ending inside a long value!"},
    };
    for (const auto& c : cases) {
        // A new image for each case, so no message or pulse of an earlier load can make a later
        // case pass.
        TAP tap;
        const auto result = loadTap(tap, c.bytes);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.messages, c.message) << c.what;
    }
}

// These loads don't go through loadTap, because their messages carry the path inside the sentence
// and not in brackets at the end, which loadTap insists on.
TEST(TAPLoad, MissingFileReportsOpenFailure) {
    TAP tap;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tap.load("/nonexistent/brinvale/none.tap", VideoMode::PAL));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tap.error(), "Error: Failed to open TAPE file: /nonexistent/brinvale/none.tap");

    // A directory named like a tape opens on some systems but never reads as one.
    const auto directory = std::filesystem::temp_directory_path() / ("brinvale-dir-" + std::to_string(::getpid()) + ".tap");
    // The process number in the name keeps test processes running at the same time from meeting in
    // one directory.
    std::filesystem::create_directory(directory);
    EXPECT_FALSE(tap.load(directory.string(), VideoMode::PAL));
    EXPECT_EQ(tap.error(), "Error: Tape file " + directory.string() + " is a directory");
    std::filesystem::remove(directory);
}

TEST(TAPLoad, AcceptsC16Signature) {
    TAP c16;
    EXPECT_TRUE(loadTap(c16, makeTap(1, {0x30}, 0, "C16-TAPE-RAW")).ok);
}

// A short value counts 8 cycles per unit: 0x30 is 48, so 48 × 8 = 384. When the tape's standard
// differs from the machine's, the length is scaled by the ratio of the clocks, about 1.038, and
// rounded to the nearest cycle: 384 × 1.038 = 398.6 gives 399 on NTSC, and the other way 768 /
// 1.038 = 739.9 gives 740 on PAL.
TEST(TAPDecode, ConvertsValuesToMachineCycles) {
    struct Case {
        const char* what;
        uint8_t version;
        uint8_t video;
        VideoMode machine;
        std::vector<uint8_t> data;
        std::vector<uint32_t> cycles;
    };
    // In version 2 two values are added into one pulse: 0x10 and 0x20 give 128 + 256 = 384, and
    // 0x10 with a long value of 300 gives 128 + 300 = 428. A half-wave left over at the end still
    // counts as a pulse of its own.
    const Case cases[] = {
        {"v1 short value on PAL", 1, 0, VideoMode::PAL, {0x30}, {384}},
        {"v1 short value on NTSC", 1, 0, VideoMode::NTSC, {0x30}, {399}},
        // A long value counts exact cycles, not multiples of 8.
        {"v1 long value is exact", 1, 0, VideoMode::PAL, longValue(1), {1}},
        {"v1 long value one second", 1, 0, VideoMode::PAL, longValue(1000000), {1000000}},
        {"v1 long value on NTSC", 1, 0, VideoMode::NTSC, longValue(1000), {1038}},
        {"v1 zero long value is no pulse", 1, 0, VideoMode::PAL, concat({longValue(0), {0x30}}), {384}},
        // A version-0 zero byte is one overflow wave of 256 × 8 cycles and takes one byte.
        {"v0 overflow", 0, 0, VideoMode::PAL, {0x00, 0x30, 0x00}, {2048, 384, 2048}},
        // Version 2: half-waves, a pulse per pair.
        {"v2 pairs", 2, 0, VideoMode::PAL, {0x10, 0x20, 0x18, 0x18}, {384, 384}},
        {"v2 long half-wave", 2, 0, VideoMode::PAL, concat({{0x10}, longValue(300)}), {428}},
        {"v2 unpaired last half-wave", 2, 0, VideoMode::PAL, {0x10, 0x20, 0x30}, {384, 384}},
        {"v2 NTSC tape on NTSC machine", 2, 1, VideoMode::NTSC, {0x18, 0x18}, {384}},
        {"v2 NTSC tape on PAL machine", 2, 1, VideoMode::PAL, {0x30, 0x30}, {740}},
        // The video byte counts only for version 2.
        {"v1 ignores the video byte", 1, 1, VideoMode::PAL, {0x30}, {384}},
    };
    for (const auto& c : cases) {
        TAP tap;
        ASSERT_TRUE(loadTap(tap, makeTap(c.version, c.data, c.video), c.machine).ok) << c.what;
        EXPECT_EQ(cyclesOf(tap), c.cycles) << c.what;
        EXPECT_EQ(tap.version(), c.version) << c.what;
    }
}

// The zero byte announces three more bytes but only two follow. The zero byte itself is among the
// 3 ignored. The load still succeeds because a whole pulse came before; with none it would be
// refused.
TEST(TAPDecode, TruncatedLongValueEndsDecodingWithAWarning) {
    TAP tap;
    const auto result = loadTap(tap, makeTap(1, {0x30, 0x00, 0x01, 0x02}));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(cyclesOf(tap), std::vector<uint32_t>{384});
    EXPECT_EQ(result.messages, "Warning: Tape data ends inside a long pulse; 3 trailing bytes ignored.");
}

// The limit is strict: exactly 1000000 cycles is still an ordinary pulse, one more makes a gap.
TEST(TAPDecode, GapsAreLongerThanOneMillionCycles) {
    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, concat({longValue(1000000), longValue(1000001)}))).ok);
    ASSERT_EQ(tap.pulses().size(), 2u);
    EXPECT_FALSE(tap.pulses()[0].isGap);
    EXPECT_TRUE(tap.pulses()[1].isGap);
}

// A pulse of N cycles ends on tick N + 1, and the level then stays low for that one reading. The
// 100-cycle pulse gives tick 101; one tick ends the low phase, 200 count the next pulse and one
// more ends it, so 101 + 1 + 200 + 1 = 303. The last pulse ends at tick 605 without an edge, well
// within the 700.
TEST(TAPPlayback, EdgesFallAtTheEndOfEachPulse) {
    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, concat({longValue(100), longValue(200), longValue(300)}))).ok);
    tap.rewind();
    const std::vector<int> lowTicks = ticksWithLowLevel(tap, 700);
    EXPECT_EQ(lowTicks, (std::vector<int>{101, 303}));
    EXPECT_EQ(tap.pulseIndex(), 3u);
    EXPECT_EQ(tap.pulseLength(0), 0u);
}

TEST(TAPPlayback, GapEndShowsNoEdgeAndStartsTheNextPulseAtOnce) {
    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, concat({longValue(1000001), longValue(10), longValue(10)}))).ok);
    tap.rewind();
    // With no edge there is no low tick to add after the gap: 1000002 + 10 + 1 = 1000013. The last
    // pulse runs out at tick 1000025 and stays silent, so 1000030 ticks cover the whole tape.
    const std::vector<int> lowTicks = ticksWithLowLevel(tap, 1000030);
    // The gap ends at tick 1000002 without an edge; the 10-cycle pulse then ends at tick 1000013.
    EXPECT_EQ(lowTicks, std::vector<int>{1000013});
}

// The argument is an offset from the current pulse, not an index into the tape. An offset past the
// last pulse gives 0.
TEST(TAPPlayback, PulseLengthLooksAheadFromTheCurrentPulse) {
    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, {0x10, 0x20, 0x30})).ok);
    EXPECT_EQ(tap.pulseCount(), 3u);
    EXPECT_EQ(tap.pulseLength(0), 128u);
    EXPECT_EQ(tap.pulseLength(2), 384u);
    EXPECT_EQ(tap.pulseLength(3), 0u);
    EXPECT_EQ(tap.remainingCycles(), 128u);
    // 128 ticks count the first pulse, tick 129 makes the edge and tick 130 ends the low phase, so
    // offset 0 now means the second pulse, 0x20 × 8 = 256.
    for (int i = 0; i < 130; ++i) tap.tick();
    EXPECT_EQ(tap.pulseIndex(), 1u);
    EXPECT_EQ(tap.pulseLength(0), 256u);
    tap.rewind();
    EXPECT_EQ(tap.pulseIndex(), 0u);
    EXPECT_EQ(tap.remainingCycles(), 128u);
    EXPECT_EQ(tap.level(), 1);
}

// The position the datasette's status shows: cycles played of the tape's whole length, through
// playing, a rewind, a state put back into a fresh image and the end of the tape.
TEST(TAPPlayback, PlayedCyclesFollowThePlayRewindAndLoadedState) {
    const std::vector<uint8_t> bytes = makeTap(1, {0x10, 0x20, 0x30});  // 128, 256 and 384 cycles
    TAP tap;
    ASSERT_TRUE(loadTap(tap, bytes).ok);
    EXPECT_EQ(tap.lengthCycles(), 768u);
    EXPECT_EQ(tap.playedCycles(), 0u);
    for (int i = 0; i < 100; ++i) tap.tick();
    EXPECT_EQ(tap.playedCycles(), 100u);
    for (int i = 0; i < 200; ++i) tap.tick();  // past the first edge, into the second pulse
    ASSERT_EQ(tap.pulseIndex(), 1u);
    const uint64_t played = tap.playedCycles();
    // The two ticks spent on the edge are not tape time: after 300 ticks, 170 cycles of the second
    // pulse have run and 86 are left, so 128 + 170 = 298 cycles are played.
    EXPECT_EQ(played, 128u + (256u - tap.remainingCycles()));

    StateWriter writer(1);
    writer.beginFile();
    tap.saveState(writer);
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    // The saved chunk holds only a place on the tape, not its pulses, so the same bytes must be
    // loaded before the state is put back.
    TAP restored;
    ASSERT_TRUE(loadTap(restored, bytes).ok);
    ASSERT_TRUE(restored.loadState(header, reader));
    EXPECT_EQ(restored.playedCycles(), played);

    tap.rewind();
    EXPECT_EQ(tap.playedCycles(), 0u);
    // The tape needs 768 cycles and 5 ticks for pulse ends and low phases, so 2000 ticks run well
    // past its end, where the count must stop at the full length.
    for (int i = 0; i < 2000; ++i) tap.tick();
    EXPECT_EQ(tap.playedCycles(), tap.lengthCycles());
}

// The place is saved in the low phase of an edge, where every saved field matters, and must play
// on from there. Chunks written by hand then probe the limit of each field in turn.
TEST(TAPState, ChunkRoundTripsAndRefusesAPlaceOffItsTape) {
    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, {0x10, 0x20, 0x30})).ok);
    for (int i = 0; i < 129; ++i) tap.tick();  // first edge: low phase running
    ASSERT_EQ(tap.level(), 0);

    // Index, cycles left, low countdown, level, low pulse cycles.
    struct Place {
        const char* name;
        // May equal the pulse count, which means played out, but not exceed it.
        uint32_t index;
        // At most the length of the pulse at the index, and 0 once played out.
        uint32_t remaining;
        // Ticks left of the low phase, at most lowCycles.
        uint8_t countdown;
        // Only 1 is taken; the cases refuse both 0 and 2.
        uint8_t lowCycles;
        const char* field;  // empty: taken
    };
    // The tape has 3 pulses, so index 3 is its end and 4 is the first bad one. Pulse 1 lasts 0x20
    // × 8 = 256 cycles, so 257 left is one too many.
    const Place places[] = {
        {"played out", 3, 0, 1, 1, ""},
        {"a pulse past the end", 4, 0, 0, 1, "pulse index"},
        {"far past the end", 99, 5, 1, 1, "pulse index"},
        {"more cycles left than the pulse has", 1, 0x20 * 8 + 1, 0, 1, "remaining cycles"},
        {"cycles left once played out", 3, 1, 0, 1, "remaining cycles"},
        {"no low pulse", 0, 0, 0, 0, "low pulse cycles"},
        {"a low pulse of two cycles", 0, 0, 0, 2, "low pulse cycles"},
        {"a countdown past the low pulse", 0, 0, 2, 1, "low countdown"},
    };
    StateWriter writer(1);
    writer.beginFile();
    // The real state goes first and the places follow in table order; the reading below depends on
    // that order.
    tap.saveState(writer);
    for (const Place& place : places) {
        writer.beginChunk("TAP0");
        writer.writeU32(place.index);
        writer.writeU32(place.remaining);
        writer.writeU8(place.countdown);
        writer.writeBool(true);
        writer.writeU8(place.lowCycles);
        writer.endChunk();
    }
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;

    TAP restored;
    ASSERT_TRUE(loadTap(restored, makeTap(1, {0x10, 0x20, 0x30})).ok);
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(restored.loadState(header, reader));
    EXPECT_EQ(restored.pulseIndex(), tap.pulseIndex());
    EXPECT_EQ(restored.remainingCycles(), tap.remainingCycles());
    EXPECT_EQ(restored.playedCycles(), tap.playedCycles());
    EXPECT_EQ(restored.level(), 0);
    // The single low tick was under way when saved, so one tick must bring the level back up.
    restored.tick();
    EXPECT_EQ(restored.level(), 1);

    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // Finding the next chunk also shows that the load before it, even a refused one, left the
        // reader at the end of its own chunk.
        ASSERT_TRUE(reader.nextChunk(header));
        // Noted before the load, since a refused chunk must change nothing. The accepted first row
        // moves the tape to its end, so the refusals after it are checked against that place.
        const uint64_t index = restored.pulseIndex();
        const uint32_t remaining = restored.remainingCycles();
        const bool taken = restored.loadState(header, reader);
        const std::string refusal = reader.refusal();
        if (std::string(place.field).empty()) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(restored.pulseIndex(), place.index);
            EXPECT_EQ(restored.playedCycles(), restored.lengthCycles());
            continue;
        }
        EXPECT_FALSE(taken);
        // The refusal must name the field at fault, so a chunk turned down for another reason
        // fails here.
        EXPECT_NE(refusal.find(place.field), std::string::npos) << refusal;
        EXPECT_EQ(restored.pulseIndex(), index);
        EXPECT_EQ(restored.remainingCycles(), remaining);
    }
}

// The three chunks are read in turn: a foreign tag, a payload that stops after the index, and one
// of full size given to an image with no tape loaded.
TEST(TAPState, RefusesOtherTagsShortChunksAndEmptyImages) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("CASS");
    writer.endChunk();
    writer.beginChunk("TAP0");
    writer.writeU32(0);
    writer.endChunk();
    writer.beginChunk("TAP0");
    // Eleven bytes match the full payload, two 32-bit values and three single bytes, so its length
    // is no ground for refusing it.
    for (int i = 0; i < 11; ++i) writer.writeU8(1);
    writer.endChunk();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;

    TAP tap;
    ASSERT_TRUE(loadTap(tap, makeTap(1, {0x10})).ok);
    ASSERT_TRUE(reader.nextChunk(header));
    EXPECT_FALSE(tap.loadState(header, reader));
    // A foreign tag is refused without consuming the chunk, so the caller has to step over it.
    reader.skipChunk(header);
    ASSERT_TRUE(reader.nextChunk(header));
    EXPECT_FALSE(tap.loadState(header, reader));
    ASSERT_TRUE(reader.nextChunk(header));  // the short chunk was left properly
    TAP empty;
    EXPECT_FALSE(empty.loadState(header, reader));
}

TEST(TAPTestTape, NormalSpeedTapeLoadsAndPlaysToTheEnd) {
    const std::string path = TestData::path("media/testtape-c64-pal-normal.tap");
    ASSERT_TRUE(std::filesystem::exists(path)) << "test tape not found: " << path;
    TAP tap;
    ASSERT_TRUE(tap.load(path, VideoMode::PAL));
    const auto cycles = cyclesOf(tap);
    // 69398 data bytes: one long value (4 bytes) among 69394 short ones.
    EXPECT_EQ(cycles.size(), 69395u);
    EXPECT_EQ(std::accumulate(cycles.begin(), cycles.end(), uint64_t{0}), 29660818u);  // about 30 s on PAL
    EXPECT_EQ(cycles.front(), 376u);  // lead-in of $2F bytes

    tap.rewind();
    uint64_t ticks = 0, fallingEdges = 0;
    uint8_t previous = tap.level();
    // The index reaches the pulse count only when the last pulse has run out, so the count of
    // ticks includes that pulse's end tick.
    while (tap.pulseIndex() < tap.pulseCount()) {
        tap.tick();
        ++ticks;
        if (previous == 1 && tap.level() == 0) ++fallingEdges;
        previous = tap.level();
    }
    // Every pulse but the last ends in an edge; each edge adds its end tick and one low tick.
    EXPECT_EQ(fallingEdges, 69394u);
    EXPECT_EQ(ticks, 29660818u + 69395u + 69394u);

    TAP ntsc;
    ASSERT_TRUE(ntsc.load(path, VideoMode::NTSC));
    const auto ntscCycles = cyclesOf(ntsc);
    // Each pulse is rounded by itself, so this sum is not the PAL total scaled in one go, which
    // would be about 30.79 million: a 376-cycle pulse becomes 390.3 and is kept as 390.
    EXPECT_EQ(std::accumulate(ntscCycles.begin(), ntscCycles.end(), uint64_t{0}), 30775375u);
}

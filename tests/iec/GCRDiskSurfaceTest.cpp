#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/CBMErrorBytes.h"
#include "iec/D64.h"
#include "iec/D71.h"
#include "iec/DiskFactory.h"
#include "iec/G64.h"
#include "iec/GCRCodec.h"
#include "iec/GCRDiskSurface.h"
#include "iec/GCRHeadPort.h"
#include "tests/support/TestData.h"

namespace {

std::string testDisk() { return TestData::path("media/testdisk.d64"); }

// A phase change, and the time the head needs to follow it.
void stepAndWait(GCRDiskSurface& surface, uint8_t from, uint8_t to) {
    surface.stepHead(from, to);
    surface.advance(GCRDiskSurface::kHalfTrackCycles);
}

// The test's own GCR reading: five disk bytes to four data bytes, false on a byte that is no code.
bool decodeGroup(const uint8_t* in, uint8_t* out) {
    static const int codes[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 8,  0,  1,  -1, 12, 4,  5,
                                  -1, -1, 2,  3,  -1, 15, 6,  7,  -1, 9,  10, 11, -1, 13, 14, -1};
    uint64_t bits = 0;
    for (int i = 0; i < 5; ++i) bits = bits << 8 | in[i];
    for (int i = 0; i < 4; ++i) {
        const int high = codes[(bits >> (35 - 10 * i)) & 31];
        const int low = codes[(bits >> (30 - 10 * i)) & 31];
        if (high < 0 || low < 0) return false;
        out[i] = uint8_t(high << 4 | low);
    }
    return true;
}

// A decoded block of `count` plain bytes at a byte index (five disk bytes per four).
// A block may run on over the ring's end.
std::vector<uint8_t> plainAt(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    std::vector<uint8_t> plain(count + 4);
    for (size_t g = 0; g * 4 < count; ++g) {
        uint8_t group[5];
        for (size_t i = 0; i < 5; ++i) group[i] = bytes[(at + 5 * g + i) % bytes.size()];
        if (5 * g + 5 > bytes.size() || !decodeGroup(group, &plain[4 * g])) return {};
    }
    plain.resize(count);
    return plain;
}

// The test's own reading of a track's bytes: the byte index after each run of $FF bytes at least
// two long (the DOS writes its syncs byte-aligned), in track order from sector 0's header block
// (or from the first block where no header says sector 0).
std::vector<size_t> blockStarts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> starts;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0xFF && bytes[(i + n - 1) % n] == 0xFF && bytes[(i + n - 2) % n] == 0xFF) starts.push_back(i);
    }
    for (size_t b = 0; b < starts.size(); ++b) {
        const std::vector<uint8_t> header = plainAt(bytes, starts[b], 8);
        if (header.size() == 8 && header[0] == 0x08 && header[2] == 0) {
            std::rotate(starts.begin(), starts.begin() + ptrdiff_t(b), starts.end());
            break;
        }
    }
    return starts;
}

// Puts bytes onto the ring from a byte index on, running on over its end.
void placeOnRing(std::vector<uint8_t>& ring, size_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) ring[(at + i) % ring.size()] = bytes[i];
}

// Records what the surface hands the controller, with the bit cell each event came in; supplies
// the byte to write.
struct HeadProbe : GCRHeadPort {
    void diskByteArrived(uint8_t value) override {
        bytes.push_back(value);
        byteCells.push_back(*cells);
    }
    void syncChanged(bool found) override { (found ? syncStarts : syncEnds).push_back(*cells); }
    void signalWriteReady() override { ++writeReadies; }
    void clearByteReady() override {}
    uint8_t writeData() const override { return output; }
    const uint64_t* cells = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> byteCells;
    std::vector<uint64_t> syncStarts;
    std::vector<uint64_t> syncEnds;
    int writeReadies = 0;
    uint8_t output = 0;
};

// A surface turning under a probe; passCells runs it one bit cell at a time and counts them.
struct Turning {
    Turning() {
        head.cells = &cells;
        surface.attach(&head);
        surface.diskPresent = true;
        surface.motorRunning = true;
        surface.halfTrack = 0;
        surface.trackIndex = 0;
    }
    void passCells(uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            ++cells;
            surface.passBit();
        }
    }
    HeadProbe head;
    GCRDiskSurface surface;
    uint64_t cells = 0;
};

// A G64 file whose half-track 0 (track 1) holds `bytes`.
std::vector<uint8_t> nibbleFile(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> file = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, 84, uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    file.resize(12 + 8 * 84, 0);
    const uint32_t offset = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[12 + size_t(i)] = uint8_t(offset >> (8 * i));
    file[12 + 4 * 84] = 3;
    file.push_back(uint8_t(bytes.size()));
    file.push_back(uint8_t(bytes.size() >> 8));
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

TEST(GCRDiskSurface, ATrackIsFormattedAsTheDosFormatsItInOneTurnOfItsZone) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    GCRDiskSurface surface;
    surface.setImage(&image);
    for (int track = 1; track <= 35; ++track) {
        GCRDiskSurface::Track built;
        surface.buildTrack(track, built);
        const int sectors = track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17;
        const uint8_t zone = GCRDiskSurface::zoneOfTrack(track);
        ASSERT_EQ(built.bytes.size(), GCRDiskSurface::kBytesPerTurn[zone]) << track;
        const std::vector<size_t> starts = blockStarts(built.bytes);
        ASSERT_EQ(starts.size(), size_t(2 * sectors)) << track;
        std::vector<size_t> headerAt(size_t(sectors), 0);
        for (size_t b = 0; b < starts.size(); b += 2) {
            const std::vector<uint8_t> header = plainAt(built.bytes, starts[b], 8);
            ASSERT_EQ(header.size(), 8u) << track;
            EXPECT_EQ(header[0], 0x08);
            const int sector = header[2];
            ASSERT_LT(sector, sectors);
            headerAt[size_t(sector)] = starts[b];
            EXPECT_EQ(header[3], track);
            EXPECT_EQ(header[1], header[2] ^ header[3] ^ header[4] ^ header[5]);
            EXPECT_EQ((starts[b + 1] + built.bytes.size() - starts[b]) % built.bytes.size(), 10u + 9u + 5u) << "header, the nine-byte gap, a five-byte sync";
            const std::vector<uint8_t> data = plainAt(built.bytes, starts[b + 1], 260);
            ASSERT_EQ(data.size(), 260u);
            EXPECT_EQ(data[0], 0x07);
            const std::vector<uint8_t> expected = image.readSector(uint8_t(track), uint8_t(sector));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + 1)) << track << "/" << sector;
            uint8_t checksum = 0;
            for (int i = 1; i <= 256; ++i) checksum ^= data[size_t(i)];
            EXPECT_EQ(data[257], checksum);
        }
        // Sectors in order round the track, evenly spaced but for the longer gap before sector 0.
        const size_t length = built.bytes.size();
        const auto apart = [&](size_t from, size_t to) { return (to + length - from) % length; };
        const size_t spacing = apart(headerAt[0], headerAt[1]);
        for (int s = 1; s < sectors; ++s) EXPECT_EQ(apart(headerAt[size_t(s - 1)], headerAt[size_t(s)]), spacing) << track;
        EXPECT_GT(apart(headerAt[size_t(sectors - 1)], headerAt[0]), spacing) << track;
        EXPECT_GE(spacing, 354u + 4u) << "a tail gap of at least four bytes";
    }
}

// The DOS writes each track from where its erase of forty pages of sync ended, and a 1541 has no
// index hole: sector 0 of the next track lies what those pages leave over whole turns further on.
// The same sectors of neighbouring tracks are never side by side, so a loader that steps and reads
// on sees other sectors first (the skew measurement's "tracks are not aligned").
TEST(GCRDiskSurface, SectorZeroMovesOnFromTrackToTrackByTheDosEraseLeftOver) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    GCRDiskSurface surface;
    surface.setImage(&image);
    double previous = 0.0;
    for (int track = 1; track <= 35; ++track) {
        GCRDiskSurface::Track built;
        surface.buildTrack(track, built);
        const std::vector<size_t> starts = blockStarts(built.bytes);
        ASSERT_FALSE(starts.empty());
        size_t sectorZero = built.bytes.size();
        for (size_t b = 0; b < starts.size(); b += 2) {
            const std::vector<uint8_t> header = plainAt(built.bytes, starts[b], 8);
            if (header.size() == 8 && header[2] == 0) sectorZero = starts[b];
        }
        ASSERT_LT(sectorZero, built.bytes.size()) << track;
        // The header block starts after the five sync bytes that the angle names.
        const double angle = double((sectorZero + built.bytes.size() - 5) % built.bytes.size()) / double(built.bytes.size());
        if (track == 1) {
            EXPECT_NEAR(angle, 0.0, 1e-3);
        } else {
            const double turn = GCRDiskSurface::kBytesPerTurn[GCRDiskSurface::zoneOfTrack(track)];
            const double leftOver = std::fmod(10240.0, turn) / turn;
            const double moved = std::fmod(angle - previous + 1.0, 1.0);
            EXPECT_NEAR(moved, leftOver, 1e-3) << track;
            EXPECT_GT(moved, 0.3) << track;
            EXPECT_LT(moved, 0.7) << track;
        }
        previous = angle;
    }
}

TEST(GCRDiskSurface, TheDiskTurnsAt300RpmWithTheBitCellOfItsZone) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    // Per zone: a track of it, and the drive cycles of one turn (16 MHz / (16 - zone) / 4 per bit).
    const std::pair<int, uint32_t> zones[] = {{1, 199992}, {18, 199976}, {25, 199980}, {31, 200000}};
    for (const auto& [track, turn] : zones) {
        Turning turning;
        turning.surface.setImage(&image);
        turning.surface.halfTrack = 2 * (track - 1);
        turning.surface.trackIndex = track - 1;
        turning.surface.density = GCRDiskSurface::zoneOfTrack(track);
        turning.surface.advance(1000);
        const uint32_t start = turning.surface.bitPosition;
        const uint32_t length = turning.surface.currentTrack()->length();
        turning.surface.advance(turn / 2);
        EXPECT_NEAR(double((turning.surface.bitPosition + length - start) % length), length / 2.0, 1.0) << track;
        turning.surface.advance(turn - turn / 2);
        EXPECT_EQ(turning.surface.bitPosition, start) << track << ": " << 60e6 / turn << " rpm";
        EXPECT_EQ(turning.surface.cellClock, 1000u * 16 % GCRDiskSurface::cellTicks(turning.surface.density)) << track;
    }
    EXPECT_EQ(GCRDiskSurface::cellTicks(3), 52u);  // 3.25 us
    EXPECT_EQ(GCRDiskSurface::cellTicks(0), 64u);  // 4 us
}

TEST(GCRDiskSurface, TenOnesAreASyncAndTheZeroEndingItStartsTheNextByte) {
    // Nine 1 bits (no sync), then 0101 0010, then twelve 1 bits and a byte that is not aligned to
    // the track's bytes: 0101 1010 0, then zeros.
    // bits: 0 111111111 0 01010010 111111111111 010110100 ...
    const std::vector<uint8_t> bits = {0b01111111, 0b11001010, 0b01011111, 0b11111110, 0b10110100,
                                       0x00,       0x00,       0x00};
    G64 disk;
    ASSERT_TRUE(disk.parse(nibbleFile(bits))) << disk.error();
    Turning turning;
    turning.surface.setImage(nullptr, &disk);
    turning.passCells(8 * 8);
    // Before any sync the counter runs from the first cell: bytes end at cells 8, 16, 24.
    ASSERT_GE(turning.head.bytes.size(), 3u);
    EXPECT_EQ(turning.head.byteCells[0], 8u);
    EXPECT_EQ(turning.head.bytes[0], 0b01111111);
    ASSERT_EQ(turning.head.syncStarts.size(), 1u) << "nine 1 bits are no sync";
    EXPECT_EQ(turning.head.syncStarts[0], 19u + 10u) << "the tenth 1 bit of the run";
    ASSERT_EQ(turning.head.syncEnds.size(), 1u);
    EXPECT_EQ(turning.head.syncEnds[0], 19u + 12u + 1u) << "the first 0 bit";
    // No byte completes within the sync; the first one after it holds the 0 that ended it.
    const auto after = std::find(turning.head.byteCells.begin(), turning.head.byteCells.end(), 32u + 7u);
    ASSERT_NE(after, turning.head.byteCells.end());
    EXPECT_EQ(turning.head.bytes[size_t(after - turning.head.byteCells.begin())], 0b01011010);
    for (uint64_t cell : turning.head.byteCells) EXPECT_FALSE(cell > 24 && cell < 39) << cell;
}

TEST(GCRDiskSurface, QuietCyclesEndJustBeforeTheNextByteInEveryZone) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    for (uint8_t density = 0; density < 4; ++density) {
        Turning turning;
        turning.surface.setImage(&image);
        turning.surface.density = density;
        for (int round = 0; round < 300; ++round) {
            turning.surface.advance(uint32_t(round % 7));
            const size_t before = turning.head.bytes.size();
            const uint32_t quiet = turning.surface.quietCycles();
            turning.surface.advance(quiet);
            ASSERT_EQ(turning.head.bytes.size(), before) << int(density) << " round " << round;
            // In a sync the counter is held, so the byte may come later; otherwise in the next cycle.
            if (turning.surface.syncFound || turning.surface.onesRun >= 8) continue;
            turning.surface.advance(1);
            ASSERT_EQ(turning.head.bytes.size(), before + 1) << int(density) << " round " << round;
        }
    }
}

TEST(GCRDiskSurface, WriteModeShiftsPortAOntoTheTrackEveryEighthCell) {
    G64 disk;
    ASSERT_TRUE(disk.parse(nibbleFile(std::vector<uint8_t>(100, 0x55)))) << disk.error();
    Turning turning;
    turning.surface.setImage(nullptr, &disk);
    turning.passCells(3);  // the write logic keeps the read side's bit count
    turning.surface.setWriteMode(true);
    turning.head.output = 0xFF;
    turning.passCells(5);  // the byte in progress ends: $FF is taken
    EXPECT_EQ(turning.head.writeReadies, 1);
    turning.passCells(8 * 2);
    turning.head.output = 0x52;
    turning.passCells(8 * 2);
    turning.surface.setWriteMode(false);
    EXPECT_EQ(turning.head.writeReadies, 5);
    const std::vector<uint8_t>& track = turning.surface.currentTrack()->bytes;
    EXPECT_TRUE(turning.surface.currentTrack()->dirty);
    // The five cells after the switch shifted out what the write register held (nothing), then
    // three bytes of $FF and one of $52: from cell 8 on the bytes are aligned.
    EXPECT_EQ(track[0] & 0xE0, 0x40) << "three cells read, not written";
    EXPECT_EQ(track[0] & 0x1F, 0x00);
    EXPECT_EQ((std::vector<uint8_t>(track.begin() + 1, track.begin() + 5)),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x52}));
    EXPECT_EQ(track[5], 0x55) << "read mode writes nothing";
    // The flush puts the written bits into the G64, which a save writes as it holds them.
    turning.surface.flushDirtyTracks();
    EXPECT_TRUE(disk.modified);
    EXPECT_EQ(disk.track(0).bytes, track);
    G64 reread;
    ASSERT_TRUE(reread.parse(disk.serialize())) << reread.error();
    EXPECT_EQ(reread.track(0).bytes, track);
}

TEST(GCRDiskSurface, WrittenSectorsReachTheImageAndDamagedOnesDoNot) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    GCRDiskSurface surface;
    surface.setImage(&image);
    surface.diskPresent = true;
    surface.motorRunning = true;
    surface.passBit();  // loads track 18
    GCRDiskSurface::Track& track = const_cast<GCRDiskSurface::Track&>(*surface.currentTrack());
    const std::vector<size_t> starts = blockStarts(track.bytes);
    std::vector<uint8_t> plain(260, 0);
    plain[0] = 0x07;
    for (int i = 1; i <= 256; ++i) plain[size_t(i)] = uint8_t(i * 3);
    uint8_t checksum = 0;
    for (int i = 1; i <= 256; ++i) checksum ^= plain[size_t(i)];
    plain[257] = checksum;
    std::vector<uint8_t> coded;
    GCRCodec::encode(plain.data(), plain.size(), coded);
    placeOnRing(track.bytes, starts[2 * 3 + 1], coded);
    plain[257] ^= 1;
    coded.clear();
    GCRCodec::encode(plain.data(), plain.size(), coded);
    placeOnRing(track.bytes, starts[2 * 4 + 1], coded);
    track.dirty = true;
    const std::vector<uint8_t> before4 = image.readSector(18, 4);
    surface.flushDirtyTracks();
    EXPECT_EQ(image.readSector(18, 3), std::vector<uint8_t>(plain.begin() + 1, plain.begin() + 257));
    EXPECT_EQ(image.readSector(18, 4), before4) << "a wrong checksum keeps the old sector";
    EXPECT_FALSE(track.dirty);
}

TEST(GCRDiskSurface, ErrorBytesBecomeTheFaultsTheyStandFor) {
    ScratchDir dir;
    D64 blank;
    ASSERT_TRUE(blank.format("ERRORS", "ab"));
    std::vector<uint8_t> file = blank.rawImage();
    file.resize(174848 + 683, 0x01);
    // Track 1, sector s carries the error byte of the table; every other block reads well.
    struct Case {
        uint8_t code;
        const char* meaning;
    };
    const Case cases[] = {{0x01, "none"}, {0x02, "20"}, {0x03, "21"}, {0x04, "22"}, {0x05, "23"}, {0x09, "27"}, {0x0B, "29"}};
    for (size_t s = 0; s < std::size(cases); ++s) file[174848 + s] = cases[s].code;
    for (size_t s = 0; s < std::size(cases); ++s) file[size_t(256 * s + 7)] = uint8_t(0xA0 + s);  // each block its own bytes
    const std::string path = dir.file("errors.d64");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    D64 image;
    ASSERT_TRUE(image.load(path));
    GCRDiskSurface surface;
    surface.setImage(&image);
    GCRDiskSurface::Track built;
    surface.buildTrack(1, built);
    ASSERT_EQ(built.bytes.size(), GCRDiskSurface::kBytesPerTurn[3]);
    // Each sector is 354 disk bytes and a tail gap long: find sector s by its place.
    const size_t spacing = (7692 - 21 * 354) / 21 + 354;
    for (size_t s = 0; s < std::size(cases); ++s) {
        const size_t at = s * spacing;
        const uint8_t code = cases[s].code;
        SCOPED_TRACE(cases[s].meaning);
        const bool synced = built.bytes[at] == 0xFF && built.bytes[at + 24] == 0xFF;
        EXPECT_EQ(synced, code != 0x03) << "a sector without sync";
        const std::vector<uint8_t> header = plainAt(built.bytes, at + 5, 8);
        ASSERT_EQ(header.size(), 8u);
        EXPECT_EQ(header[0] == 0x08, code != 0x02) << "the header's mark";
        EXPECT_EQ(header[1] == (header[2] ^ header[3] ^ header[4] ^ header[5]), code != 0x09) << "the header's checksum";
        EXPECT_EQ(header[5] == 'A' && header[4] == 'B', code != 0x0B) << "the disk ID";
        EXPECT_EQ(header[2], s);
        const std::vector<uint8_t> data = plainAt(built.bytes, at + 29, 260);
        ASSERT_EQ(data.size(), 260u);
        EXPECT_EQ(data[0] == 0x07, code != 0x04) << "the data block's mark";
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; ++i) checksum ^= data[size_t(i)];
        EXPECT_EQ(data[257] == checksum, code != 0x05) << "the data checksum";
        EXPECT_EQ(data[8], 0xA0 + s) << "the data itself is there to read";
    }
    EXPECT_EQ(CBMErrorBytes::of(image, 1, 0), 0x01);
    EXPECT_EQ(CBMErrorBytes::of(image, 2, 0), 0x01);
    EXPECT_EQ(CBMErrorBytes::of(blank, 1, 1), 0x00) << "an image without error bytes";
}

TEST(GCRDiskSurface, TheHeadReachesTrack42AndHalfTracksOfABlockImageAreBlank) {
    ScratchDir dir;
    std::vector<uint8_t> file(205312, 0);
    D64 formatted;
    ASSERT_TRUE(formatted.format("FORTY TWO", "42"));
    std::copy(formatted.rawImage().begin(), formatted.rawImage().end(), file.begin());
    file[200960 + 256 * 16 + 5] = 0x42;  // track 42, sector 16
    const std::string path = dir.file("long.d64");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    D64 image;
    ASSERT_TRUE(image.load(path));
    GCRDiskSurface surface;
    surface.setImage(&image);
    surface.diskPresent = true;
    surface.motorRunning = true;
    for (int i = 0; i < 200; ++i) stepAndWait(surface, uint8_t(i), uint8_t(i + 1));
    EXPECT_EQ(surface.halfTrack, 83);
    stepAndWait(surface, 1, 0);
    EXPECT_EQ(surface.trackIndex, 41);
    surface.passBit();
    std::vector<uint8_t> data;
    ASSERT_TRUE(GCRDiskSurface::readSectorFromTrack(*surface.currentTrack(), 42, 16, data));
    EXPECT_EQ(data[5], 0x42);
    EXPECT_EQ(surface.currentTrack()->bytes.size(), 6250u);
    // Between two tracks a D64 holds nothing: no flux, so 0 bits and no sync, for a turn of the zone.
    stepAndWait(surface, 0, 3);
    surface.passBit();
    const std::vector<uint8_t>& between = surface.currentTrack()->bytes;
    EXPECT_EQ(between.size(), 6250u);
    EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](uint8_t b) { return b == 0; }));
    // A 35-track image has nothing past track 35 either.
    D64 short35;
    ASSERT_TRUE(short35.load(testDisk()));
    GCRDiskSurface::Track past;
    GCRDiskSurface other;
    other.setImage(&short35);
    other.buildTrack(36, past);
    EXPECT_EQ(past.bytes.size(), 6250u);
    EXPECT_TRUE(std::all_of(past.bytes.begin(), past.bytes.end(), [](uint8_t b) { return b == 0; }));
}

// The head travels a half-track per kHalfTrackCycles towards the nearest place of the energized
// phase: phases run round faster than that leave it where it stood (drive-emu-check steps four half
// tracks out with 256-512 cycles a phase and finds its sector on the same track), held long
// enough they move it; two quick steps the same way take it the whole way.
TEST(GCRDiskSurface, TheHeadFollowsOnlyPhasesHeldLongEnough) {
    struct Case {
        const char* what;
        std::vector<uint8_t> phases;  // from phase 0
        uint32_t hold;                // drive cycles each phase is held
        int moved;                    // half-tracks, once the head is at rest
        int farthest;                 // the largest distance from the start on the way
    };
    const Case cases[] = {
        {"four quick steps out, round the phases", {3, 2, 1, 0}, 400, 0, 1},
        {"the same, 512 cycles a phase", {3, 2, 1, 0}, 512, 0, 2},
        {"four steps held long enough", {3, 2, 1, 0}, GCRDiskSurface::kHalfTrackCycles, -4, 4},
        {"two quick steps in", {1, 2}, 500, 2, 2},
        {"a phase two away, at rest", {2}, 5000, 0, 0},
    };
    for (const Case& c : cases) {
        GCRDiskSurface surface;
        surface.halfTrack = 34;
        uint8_t phase = 0;
        int farthest = 0;
        for (uint8_t next : c.phases) {
            surface.stepHead(phase, next);
            phase = next;
            for (uint32_t t = 0; t < c.hold; ++t) {
                surface.advance(1);
                farthest = std::max(farthest, std::abs(surface.halfTrack - 34));
            }
        }
        surface.advance(10 * GCRDiskSurface::kHalfTrackCycles);
        farthest = std::max(farthest, std::abs(surface.halfTrack - 34));
        EXPECT_FALSE(surface.headMoving()) << c.what;
        EXPECT_EQ(surface.halfTrack - 34, c.moved) << c.what;
        EXPECT_EQ(surface.trackIndex, surface.halfTrack / 2) << c.what;
        EXPECT_EQ(farthest, c.farthest) << c.what;
    }
}

TEST(GCRDiskSurface, AStepKeepsTheAngleOfTheTurningDisk) {
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    GCRDiskSurface surface;
    surface.setImage(&image);
    surface.diskPresent = true;
    surface.motorRunning = true;
    surface.halfTrack = 32;  // track 17, zone 3
    surface.trackIndex = 16;
    surface.passBit();
    surface.bitPosition = 7692 * 8 / 4;  // a quarter turn
    surface.motorRunning = false;        // the head travels while the disk stands
    stepAndWait(surface, 0, 1);
    stepAndWait(surface, 1, 2);  // track 18, zone 2
    surface.motorRunning = true;
    surface.passBit();
    EXPECT_EQ(surface.currentTrack()->bytes.size(), 7142u);
    EXPECT_NEAR(double(surface.bitPosition), 7142.0 * 8 / 4, 2.0);
}

// On side 1 of a double-sided disk the head's track T is image track T + 35: a sector rewritten in
// the bits there reaches track 53 of the D71 and leaves track 18 alone.
TEST(GCRDiskSurface, SideOneWritesReachTheImagesUpperTracks) {
    ScratchDir dir;
    const std::string path = dir.file("two.d71");
    ASSERT_TRUE(DiskFactory().createBlankImage(path, DiskImageType::D71, "TWO SIDES", "71") != nullptr);
    D71 image;
    ASSERT_TRUE(image.load(path));
    GCRDiskSurface surface(2);
    surface.setImage(&image);
    surface.doubleSided = true;
    surface.diskPresent = true;
    surface.motorRunning = true;
    surface.setSide(1);
    surface.passBit();  // loads the head's track 18 of side 1
    GCRDiskSurface::Track& track = const_cast<GCRDiskSurface::Track&>(*surface.currentTrack());
    std::vector<uint8_t> plain(260, 0);
    plain[0] = 0x07;
    uint8_t checksum = 0;
    for (int i = 1; i <= 256; ++i) {
        plain[size_t(i)] = uint8_t(i * 5 + 1);
        checksum ^= plain[size_t(i)];
    }
    plain[257] = checksum;
    std::vector<uint8_t> coded;
    GCRCodec::encode(plain.data(), plain.size(), coded);
    placeOnRing(track.bytes, blockStarts(track.bytes)[2 * 3 + 1], coded);
    track.dirty = true;
    const std::vector<uint8_t> lower = image.readSector(18, 3);
    surface.flushDirtyTracks();
    EXPECT_EQ(image.readSector(53, 3), std::vector<uint8_t>(plain.begin() + 1, plain.begin() + 257));
    EXPECT_EQ(image.readSector(18, 3), lower);
}

TEST(G64, MalformedFilesAreRefusedWithAReason) {
    std::vector<uint8_t> good = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, 2, 8, 0};
    good.resize(12 + 16, 0);
    good[12] = 28;  // half-track 0 at offset 28
    good.insert(good.end(), {8, 0, 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0x52, 0x55});
    G64 accepted;
    ASSERT_TRUE(accepted.parse(good)) << accepted.error();
    EXPECT_EQ(accepted.track(0).bytes.size(), 8u);
    EXPECT_TRUE(accepted.track(1).bytes.empty());
    EXPECT_TRUE(accepted.track(83).bytes.empty());
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cutTo;
    };
    const Case cases[] = {
        {"signature", 0, 'X', 0},           {"version", 8, 1, 0},         {"no slots", 9, 0, 0},
        {"too many slots", 9, 85, 0},       {"offset past the end", 13, 1, 0},
        {"track past the end", 28, 200, 0}, {"speed map past the end", 20, 200, 0},
        {"cut in the tables", 0, 0, 20},    {"cut before the header ends", 0, 0, 5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.cutTo != 0) {
            bad.resize(c.cutTo);
        } else {
            bad[c.at] = c.value;
        }
        G64 refused;
        EXPECT_FALSE(refused.parse(bad)) << c.what;
        EXPECT_FALSE(refused.error().empty()) << c.what;
        EXPECT_TRUE(refused.track(0).bytes.empty()) << c.what;
    }
}

}  // namespace

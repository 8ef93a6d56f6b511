#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/D64.h"
#include "iec/D71.h"
#include "iec/DiskFactory.h"
#include "iec/GCRCodec.h"
#include "iec/GCRDiskSurface.h"
#include "iec/GCRHeadPort.h"

namespace {

const std::string kTestDisk = std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64";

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

// Records what the surface hands the controller; supplies the byte to write.
struct HeadProbe : GCRHeadPort {
    void diskByteArrived(uint8_t value, bool isSync) override {
        if (!isSync) bytes.push_back(value);
        syncs += isSync;
    }
    void signalWriteReady() override { ++writeReadies; }
    void clearByteReady() override {}
    uint8_t writeData() const override { return output; }
    std::vector<uint8_t> bytes;
    int syncs = 0;
    int writeReadies = 0;
    uint8_t output = 0;
};

struct MountedSurface {
    MountedSurface() {
        EXPECT_TRUE(image.load(kTestDisk));
        surface.attach(&head);
        surface.setImage(&image);
        surface.diskPresent = true;
        surface.motorRunning = true;
    }
    D64 image;
    HeadProbe head;
    GCRDiskSurface surface;
};

TEST(GCRDiskSurface, EveryTrackOfTheTestDiskCarriesItsHeadersAndSectors) {
    MountedSurface mounted;
    for (int track = 1; track <= 35; ++track) {
        GCRDiskSurface::Track built;
        mounted.surface.buildTrack(track, built);
        const int sectors = track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17;
        ASSERT_EQ(int(built.bytes.size()), 192 + 373 * sectors) << track;
        int found = 0;
        for (size_t i = 1; i + 10 < built.bytes.size(); ++i) {
            if (!built.sync[i - 1] || built.sync[i]) continue;  // the first byte after a sync mark
            uint8_t block[8];
            if (!decodeGroup(&built.bytes[i], block) || !decodeGroup(&built.bytes[i + 5], block + 4)) continue;
            if (block[0] != 0x08) continue;
            const int sector = block[2];
            EXPECT_EQ(block[3], track);
            EXPECT_EQ(block[5], '0');
            EXPECT_EQ(block[4], '0');
            EXPECT_EQ(block[1], block[2] ^ block[3] ^ block[4] ^ block[5]);
            // The data block after the next sync: $07, the sector's bytes, their XOR.
            size_t d = i + 10;
            while (d < built.bytes.size() && !built.sync[d]) ++d;
            while (d < built.bytes.size() && built.sync[d]) ++d;
            ASSERT_LE(d + 325, built.bytes.size());
            std::vector<uint8_t> data(260);
            for (int g = 0; g < 65; ++g) ASSERT_TRUE(decodeGroup(&built.bytes[d + 5 * g], &data[4 * g]));
            EXPECT_EQ(data[0], 0x07);
            const std::vector<uint8_t> expected = mounted.image.readSector(uint8_t(track), uint8_t(sector));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + 1)) << track << "/" << sector;
            uint8_t checksum = 0;
            for (int b = 1; b <= 256; ++b) checksum ^= data[size_t(b)];
            EXPECT_EQ(data[257], checksum);
            ++found;
        }
        EXPECT_EQ(found, sectors) << track;
    }
}

TEST(GCRDiskSurface, TurnsOneBytePerPeriodOfTheDensityZone) {
    MountedSurface mounted;
    mounted.surface.density = 3;
    mounted.surface.advance(26 * 100);
    EXPECT_EQ(mounted.head.bytes.size() + size_t(mounted.head.syncs), 100u);
    mounted.surface.density = 0;
    mounted.surface.advance(32 * 10 - 1);
    EXPECT_EQ(mounted.head.bytes.size() + size_t(mounted.head.syncs), 109u);
    mounted.surface.motorRunning = false;
    mounted.surface.advance(10000);
    EXPECT_EQ(mounted.head.bytes.size() + size_t(mounted.head.syncs), 109u) << "no turning with the motor off";
}

TEST(GCRDiskSurface, WriteModeTurnsASingleStoreIntoASyncRun) {
    MountedSurface mounted;
    GCRDiskSurface& surface = mounted.surface;
    surface.advance(26 * 10);  // into the $55 lead-in
    // As the DOS writes a sync: one $FF store, five byte-ready waits; then the first data byte is
    // stored after the next byte-ready.
    surface.setWriteMode(true);
    mounted.head.output = 0xFF;
    surface.writeByte(0xFF, 0xFF);
    surface.advance(26 * 5);
    surface.advance(26);
    mounted.head.output = 0x52;
    surface.writeByte(0x52, 0xFF);
    surface.advance(26);
    surface.setWriteMode(false);
    const GCRDiskSurface::Track& track = *surface.currentTrack();
    const std::vector<uint8_t> run(track.bytes.begin() + 10, track.bytes.begin() + 17);
    EXPECT_EQ(run, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0x52}));
    EXPECT_EQ(track.sync[10], 0) << "the first $FF of a run follows a $55";
    EXPECT_EQ(track.sync[11] + track.sync[12] + track.sync[13] + track.sync[14], 4);
    EXPECT_EQ(track.sync[15], 0);
    EXPECT_EQ(mounted.head.writeReadies, 7);

    // A byte stored while port A is not all outputs is ignored.
    surface.setWriteMode(true);
    surface.advance(26);
    surface.writeByte(0x11, 0x0F);
    EXPECT_EQ(track.bytes[17], 0x52);
}

TEST(GCRDiskSurface, WrittenSectorsReachTheImageAndDamagedOnesDoNot) {
    MountedSurface mounted;
    GCRDiskSurface& surface = mounted.surface;
    surface.advance(26);  // loads track 18
    GCRDiskSurface::Track& track = const_cast<GCRDiskSurface::Track&>(*surface.currentTrack());
    // Sector 3's data block: rebuild it with new bytes, and break sector 4's checksum.
    auto dataStart = [&](int sector) { return size_t(64 + 373 * sector + 10 + 10 + 9 + 10); };
    std::vector<uint8_t> plain(260, 0);
    plain[0] = 0x07;
    for (int i = 1; i <= 256; ++i) plain[size_t(i)] = uint8_t(i * 3);
    uint8_t checksum = 0;
    for (int i = 1; i <= 256; ++i) checksum ^= plain[size_t(i)];
    plain[257] = checksum;
    std::vector<uint8_t> coded;
    GCRCodec::encode(plain.data(), plain.size(), coded);
    std::copy(coded.begin(), coded.end(), track.bytes.begin() + ptrdiff_t(dataStart(3)));
    plain[257] ^= 1;
    coded.clear();
    GCRCodec::encode(plain.data(), plain.size(), coded);
    std::copy(coded.begin(), coded.end(), track.bytes.begin() + ptrdiff_t(dataStart(4)));
    track.dirty = true;
    const std::vector<uint8_t> before4 = mounted.image.readSector(18, 4);
    surface.flushDirtyTracks();
    EXPECT_EQ(mounted.image.readSector(18, 3), std::vector<uint8_t>(plain.begin() + 1, plain.begin() + 257));
    EXPECT_EQ(mounted.image.readSector(18, 4), before4) << "a wrong checksum keeps the old sector";
    EXPECT_FALSE(track.dirty);
}

// On side 1 of a double-sided disk the head's track T is image track T + 35: a sector rewritten in
// the GCR bytes there reaches track 53 of the D71 and leaves track 18 alone.
TEST(GCRDiskSurface, SideOneWritesReachTheImagesUpperTracks) {
    ScratchDir dir;
    const std::string path = dir.file("two.d71");
    ASSERT_TRUE(DiskFactory().createBlankImage(path, DiskImageType::D71, "TWO SIDES", "71") != nullptr);
    D71 image;
    ASSERT_TRUE(image.load(path));
    HeadProbe head;
    GCRDiskSurface surface(2);
    surface.attach(&head);
    surface.setImage(&image);
    surface.doubleSided = true;
    surface.diskPresent = true;
    surface.motorRunning = true;
    surface.setSide(1);
    surface.advance(26);  // loads the head's track 18 of side 1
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
    std::copy(coded.begin(), coded.end(), track.bytes.begin() + ptrdiff_t(64 + 373 * 3 + 10 + 10 + 9 + 10));
    track.dirty = true;
    const std::vector<uint8_t> lower = image.readSector(18, 3);
    surface.flushDirtyTracks();
    EXPECT_EQ(image.readSector(53, 3), std::vector<uint8_t>(plain.begin() + 1, plain.begin() + 257));
    EXPECT_EQ(image.readSector(18, 3), lower);
}

TEST(GCRDiskSurface, StepsBeforeTheNextByteNeverFileOneTracksBytesAsAnothers) {
    MountedSurface mounted;
    GCRDiskSurface& surface = mounted.surface;
    surface.advance(26);  // track 18 loaded
    surface.setWriteMode(true);
    mounted.head.output = 0xAB;
    surface.advance(26);  // one written byte on track 18
    surface.setWriteMode(false);
    surface.stepHead(0, 1);
    surface.stepHead(1, 2);  // two half-steps, no byte passed: now over track 19
    surface.setWriteMode(true);
    surface.writeByte(0xCD, 0xFF);  // no byte period on the new track yet: nothing lands
    surface.setWriteMode(false);
    surface.advance(26);
    EXPECT_EQ(surface.trackIndex, 18);
    EXPECT_EQ(surface.currentTrack()->bytes.size(), 7279u);
    GCRDiskSurface::Track track19;
    surface.buildTrack(19, track19);
    EXPECT_EQ(surface.currentTrack()->bytes, track19.bytes) << "track 19 holds its own bytes";
}

TEST(GCRDiskSurface, TrackLengthsByZone) {
    const std::pair<int, int> cases[] = {{21, 8025}, {19, 7279}, {18, 6906}, {17, 6533}};
    for (const auto& [sectors, length] : cases) EXPECT_EQ(GCRDiskSurface::trackLength(sectors), length);
}

TEST(GCRDiskSurface, ShortHeaderBlockStillGivesAnId) {
    D64 image;
    ASSERT_TRUE(image.format("x", "xy"));
    image.writeSector(18, 0, std::vector<uint8_t>(10, 0));  // 18/0 without ID bytes
    GCRDiskSurface surface;
    surface.setImage(&image);
    surface.diskPresent = true;
    GCRDiskSurface::Track built;
    surface.buildTrack(1, built);
    uint8_t header[8];
    ASSERT_TRUE(decodeGroup(&built.bytes[74], header));
    ASSERT_TRUE(decodeGroup(&built.bytes[79], header + 4));
    EXPECT_EQ(header[4], 0);
    EXPECT_EQ(header[5], 0);
    EXPECT_EQ(header[1], 1) << "checksum of track 1, sector 0, ID 0 0";
}

}  // namespace

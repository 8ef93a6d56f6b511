/*
 * Checks the 1581 drive from its disk image up to the menu: where sector requests land, which are
 * refused, how files are laid out, what the ports and interrupt line show, and what a state chunk
 * restores. Each fixture test gets a fresh drive without a disk, and calls it directly or reaches
 * its chips through the memory map, the CIA at $4000 and the controller at $6000. The geometry and
 * file tests work on D81 objects alone. The final test boots a whole machine to follow a notice
 * from the drive to the menu. The drive keeps its side between requests, so a direct writeSector
 * uses whatever side was set last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "iec/D1581.h"
#include "iec/D81.h"
#include "iec/IECBUS.h"
#include "tests/early/EarlyDriveSupport.h"
#include "tests/iec/CheckedMountSupport.h"

// The earlier 1581 and its D81 geometry: 160 track-sides of ten 512-byte sectors, a request (track t,
// side s, sector n) being track-side t + 1 + 80 * s, sector n; writes never reach the file.

namespace {

// The first byte of image sector n is 11 * n mod 256, and each following byte adds 5. Sector 1193
// (track-side 120, sector 3) therefore starts with 13123 mod 256 = 67. Sectors 256 apart carry the
// same bytes, so new cases should pick sectors whose numbers differ mod 256.
uint8_t tagAt(size_t offset) { return uint8_t((offset >> 9) * 11 + (offset & 0x1FF) * 5); }

// 819200 bytes are 160 track-sides of 10 * 512 bytes. A test that needs two images at once passes
// a second name, otherwise the second file would overwrite the first.
std::string taggedDisk(const ScratchDir& dir, const std::string& name = "tagged.d81") {
    std::vector<uint8_t> bytes(819200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = tagAt(i);
    const std::string path = dir.file(name);
    writeFileBytes(path, bytes);
    return path;
}

// A BAM in the earlier blocks 40/1 and 40/2 with every sector free but the first four of track 40,
// and the directory's first block at 40/3 ending its chain.
void freeAllButTheDirectoryStart(D81& image) {
    // Each of the two blocks has 40 six-byte entries starting at byte 16: a free count, then a
    // bitmap with a set bit for a free sector. Ten free sectors are 0xFF, 0x03. The other bitmap
    // bytes are not written here, so the image must have been zero-filled by format first.
    for (uint8_t half = 1; half <= 2; ++half) {
        uint8_t* bam = image.block(40, half);
        for (unsigned track = 0; track < 40; ++track) {
            uint8_t* entry = bam + 16 + 6 * track;
            // Entry 39 of the first block is track 40. Its 0xF0 clears bits 0 to 3 for the sectors
            // already in use, which with the two bits of 0x03 leaves sectors 4 to 9, hence the
            // count of 6.
            const bool directoryTrack = half == 1 && track == 39;
            entry[0] = directoryTrack ? 6 : 10;
            entry[1] = directoryTrack ? 0xF0 : 0xFF;
            entry[2] = 0x03;
        }
    }
    // Only the second link byte is set. The first one, the next track, has to be zero already,
    // because that zero is what ends the chain.
    image.block(40, 3)[1] = 0xFF;
}

// No bus is attached here; the test that needs one attaches its own and detaches it before the
// end.
struct Early1581 : ::testing::Test {
    Early1581() : drive(8, spinningDriveRom(dir)) {}

    // Reads through the drive and leaves its side and status changed, which callers rely on. An
    // empty result means the request was refused. The 0xEE filling makes bytes the drive failed to
    // deliver show up in a comparison.
    std::vector<uint8_t> sectorAt(uint8_t track, uint8_t sector, uint8_t side) {
        drive.side = side;
        std::vector<uint8_t> buffer(512, 0xEE);
        if (!drive.readSector(track, sector, buffer.data(), uint16_t(buffer.size()))) buffer.clear();
        return buffer;
    }
    static std::vector<uint8_t> fileSector(const std::vector<uint8_t>& image, size_t offset) {
        return std::vector<uint8_t>(image.begin() + ptrdiff_t(offset), image.begin() + ptrdiff_t(offset + 512));
    }
    // The four cycles let the drive run after a test has changed the device number or the disk,
    // before port A is sampled.
    uint8_t portA() {
        drive.tick(4);
        return drive.memoryMap().read(0x4000);
    }

    // Must stay declared before the drive: the drive's constructor argument is a ROM created in
    // this directory, and members are initialised in declaration order.
    ScratchDir dir;
    D1581 drive;
};

TEST_F(Early1581, RequestsMapOntoTrackSidesAndSectors) {
    const std::string disk = taggedDisk(dir);
    ASSERT_TRUE(drive.loadDisk(disk));
    const std::vector<uint8_t> image = fileBytesOf(disk);
    struct Case {
        uint8_t track, side, sector;
        size_t offset;
    };
    // Offsets follow from (track-side - 1) * 5120 + sector * 512, with sectors counted from 0.
    // Track 39 on side 1 is track-side 39 + 1 + 80 = 120, so sector 3 begins at 119 * 5120 + 1536
    // = 610816.
    const Case cases[] = {
        {39, 1, 3, 119 * 5120 + 3 * 512},  // track-side 120
        {0, 0, 0, 0},                      // the first 512 bytes of the image
        {0, 1, 0, 80 * 5120},
        {79, 0, 9, 79 * 5120 + 9 * 512},
        {79, 1, 9, 819200 - 512},  // the last 512 bytes
        {12, 0, 5, 12 * 5120 + 5 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << int(c.track) << " side " << int(c.side) << " sector " << int(c.sector));
        EXPECT_EQ(sectorAt(c.track, c.sector, c.side), fileSector(image, c.offset));
        EXPECT_EQ(drive.status, D1581::kStatusDone);
        // The drive reports the track as requested, 39 in the first case, and not the track-side
        // 120 it was mapped to.
        EXPECT_EQ(drive.currentTrack(), c.track);
        EXPECT_EQ(drive.currentSector(), c.sector);
    }
}

// The mount after a load takes the image the load read and checked, not the file a second time.
TEST_F(Early1581, TheMountTakesTheImageItsLoadJustChecked) {
    const std::string disk = taggedDisk(dir);
    auto checked = std::make_unique<D81>();
    ASSERT_TRUE(checked->load(disk));
    // No file named gone.d81 is created, so a mount that went back to the path instead of taking
    // the checked image would find nothing to read.
    expectTheMountTakesTheCheckedImage(drive, std::move(checked), dir.file("gone.d81"));

    ASSERT_TRUE(drive.loadDisk(disk));
    // The checked image is used up by the mount. One left behind could be mistaken for the
    // contents of a later disk.
    EXPECT_EQ(drive.checkedImage, nullptr);
    EXPECT_EQ(sectorAt(0, 0, 0), fileSector(fileBytesOf(disk), 0));
}

TEST_F(Early1581, RequestsTheImageCannotServeReportTheirStatus) {
    struct Case {
        const char* name;
        uint8_t track, side, sector;
        int32_t status;
    };
    // Track 80 on side 1 gives 80 + 1 + 80 = 161, one past the end. Track 175 gives 256, which
    // wraps to 0 in eight bits and must be refused as well, since track-sides count from 1.
    const Case cases[] = {
        {"sector 10", 0, 0, 10, D1581::kStatusNoData},
        {"sector 255", 3, 1, 255, D1581::kStatusNoData},
        {"track-side 161", 80, 1, 0, D1581::kStatusNoData},
        {"track-side 0 (wrapped)", 175, 1, 0, D1581::kStatusNoData},
    };
    EXPECT_TRUE(sectorAt(1, 1, 0).empty());
    EXPECT_EQ(drive.status, D1581::kStatusNoDisk) << "no disk";
    ASSERT_TRUE(drive.loadDisk(taggedDisk(dir)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to success, so that the status seen afterwards comes from this request and not
        // from the one before it.
        drive.status = D1581::kStatusDone;
        EXPECT_TRUE(sectorAt(c.track, c.sector, c.side).empty());
        EXPECT_EQ(drive.status, c.status);
    }
    std::vector<uint8_t> data(512, 1);
    // Relies on side 1 being left over from the last case, which makes this track-side 161. On
    // side 0 the same call would mean track-side 81, which exists.
    EXPECT_FALSE(drive.writeSector(80, 0, data.data(), 512));
    EXPECT_EQ(drive.status, D1581::kStatusNoData);
}

TEST_F(Early1581, GeometryOfTheEarlierImage) {
    D81 fresh;
    // format works on bytes that a load has brought in; it does not create them. That is why the
    // file tests load a tagged disk before they format it.
    EXPECT_FALSE(fresh.format("BLANK", "81")) << "nothing laid out: a fresh image cannot be formatted";
    EXPECT_TRUE(fresh.imageData.empty());

    D81 loaded;
    ASSERT_TRUE(loaded.load(taggedDisk(dir)));
    EXPECT_EQ(loaded.sectorSize(), 512);
    EXPECT_EQ(loaded.trackCount(), 160);
    // The offset table is indexed from 0 while tracks count from 1, so entry 159 belongs to track
    // 160.
    EXPECT_EQ(loaded.trackOffsets[159], 159u * 5120);
    EXPECT_EQ(loaded.sectorsPerTrack(160), 10);
    // The two values just outside 1 to 160. Both must throw instead of giving a count for a track
    // that does not exist.
    for (uint8_t bad : {uint8_t(0), uint8_t(161)}) {
        try {
            loaded.sectorsPerTrack(bad);
            ADD_FAILURE() << "track " << int(bad) << " accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "D81: track out of range");
        }
    }
    EXPECT_EQ(loaded.readSector(120, 3).size(), 512u);
    EXPECT_TRUE(loaded.format("BLANK", "81"));
    EXPECT_EQ(loaded.imageData, std::vector<uint8_t>(819200, 0)) << "formatting only zero-fills";

    D81 truncated;
    const std::string shortFile = dir.file("short.d81");
    // One byte short of the full size is enough to be refused, so an image is not loaded in part.
    writeFileBytes(shortFile, std::vector<uint8_t>(819199, 0));
    EXPECT_FALSE(truncated.load(shortFile));
}

// The file operations keep the DOS's steps over the earlier geometry: files from track 39 on, one
// sector after the other, and a directory that grows over the sectors of its own track 40 (3-9 of
// ten, so 56 entries). A formatted image, all zeros, has no free block at all.
TEST_F(Early1581, FilesAreLaidOverTheEarlierGeometry) {
    D81 image;
    ASSERT_TRUE(image.load(taggedDisk(dir)));
    ASSERT_TRUE(image.format("BLANK", "81"));
    // Kept to show that a refused write leaves the whole image alone, BAM and directory included.
    const std::vector<uint8_t> zeros = image.imageData;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.writeFile("x", {1, 2, 3}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Disk: 72, DISK FULL: not enough free blocks for 'x'\n");
    EXPECT_EQ(image.imageData, zeros);

    freeAllButTheDirectoryStart(image);
    // Seven directory sectors of eight entries each hold exactly these 56 files. Their content is
    // one byte, the file's own number, so reading f55 back shows that the last entry points to the
    // right data.
    for (int i = 0; i < 56; ++i) ASSERT_TRUE(image.writeFile("f" + std::to_string(i), {uint8_t(i)})) << i;
    std::vector<int> directory;
    image.chains.walk(40, 3, [&](uint8_t, uint8_t sector, const uint8_t*) { directory.push_back(sector); });
    EXPECT_EQ(directory, (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
    const uint8_t* first = image.block(40, 3);
    // Bytes 2 to 4 of the block belong to its first entry: 0x82 is a closed program file, and 39
    // and 0 are the track and sector where its data begins.
    EXPECT_EQ(std::vector<uint8_t>(first + 2, first + 5), (std::vector<uint8_t>{0x82, 39, 0}));
    EXPECT_EQ(image.readFile("f55"), std::vector<uint8_t>{55});
    const std::vector<uint8_t> full = image.imageData;
    testing::internal::CaptureStderr();
    // Data blocks are still free at this point; only the directory is full. The message therefore
    // differs from the one above, and the blocks for the file must not stay allocated.
    EXPECT_FALSE(image.writeFile("f56", {56}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Disk: 72, DISK FULL: the directory has no free entry for 'f56'\n");
    EXPECT_EQ(image.imageData, full);
}

// The file operations check the earlier image against its BAM as they do any image's: a directory
// chain into the BAM block, or a file block the BAM marks free, refuses every write and changes
// nothing.
TEST_F(Early1581, DamagedEarlierImagesAreNotWrittenTo) {
    D81 pristine;
    ASSERT_TRUE(pristine.load(taggedDisk(dir)));
    ASSERT_TRUE(pristine.format("BLANK", "81"));
    freeAllButTheDirectoryStart(pristine);
    // Long enough to run past its first block, so that the second case below finds block 39/1 in
    // use and can mark it free.
    ASSERT_TRUE(pristine.writeFile("kept", std::vector<uint8_t>(1200, 7)));
    struct Case {
        const char* name;
        std::function<void(D81&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"directory chain into the BAM",
         [](D81& image) {
             // Points the link of the first directory block at 40/1, the first BAM block, so
             // following the directory would lead into the BAM.
             image.block(40, 3)[0] = 40;
             image.block(40, 3)[1] = 1;
         },
         "Disk: the image is not written to: the directory and the BAM share block 40/1\n"},
        {"file block marked free",
         [](D81& image) {
             // Entry 38 is track 39, the + 1 skips its free count, and bit 1 stands for sector 1.
             // The count itself is left as it was.
             image.block(40, 1)[16 + 6 * 38 + 1] |= 0x02;
         },
         "Disk: the image is not written to: block 39/1 of the file 'KEPT' is marked free in the BAM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D81 image;
        // The load is needed for the geometry, since a fresh D81 has none laid out. Its bytes are
        // then replaced by those of the prepared image, so each case starts from the same state.
        ASSERT_TRUE(image.load(taggedDisk(dir)));
        image.imageData = pristine.imageData;
        c.damage(image);
        const std::vector<uint8_t> damaged = image.imageData;
        // Cleared after the damage is done, so that a set flag at the end could only come from one
        // of the refused operations.
        image.modified = false;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image.writeFile("new", {1, 2, 3}));
        EXPECT_FALSE(image.deleteFile("kept"));
        EXPECT_FALSE(image.renameFile("kept", "other"));
        EXPECT_FALSE(image.copyFile("kept", "copy"));
        const std::string err = testing::internal::GetCapturedStderr();
        // Each of the four operations checks the image for itself and reports the same damage
        // once, hence the message four times.
        EXPECT_EQ(err, std::string(c.message) + c.message + c.message + c.message);
        EXPECT_EQ(image.imageData, damaged);
        EXPECT_FALSE(image.modified);
    }
}

// Intended for this revision: the drive's writes live only in memory, so no user file is ever
// rewritten in its layout.
TEST_F(Early1581, WrittenSectorsAreNeverSaved) {
    const std::string disk = taggedDisk(dir);
    const std::vector<uint8_t> original = fileBytesOf(disk);
    ASSERT_TRUE(drive.loadDisk(disk));
    std::vector<uint8_t> data(512, 0x77);
    // writeSector takes no side argument. With side 1, track 4 becomes track-side 85, so the
    // sector lies at 84 * 5120 + 2 * 512, the offset compared after the re-mount.
    drive.side = 1;
    ASSERT_TRUE(drive.writeSector(4, 2, data.data(), 512));
    EXPECT_EQ(sectorAt(4, 2, 1), data) << "the drive reads its own write back";
    drive.flushDisk();
    EXPECT_EQ(fileBytesOf(disk), original);
    drive.ejectDisk();
    EXPECT_FALSE(drive.hasDisk());
    EXPECT_EQ(fileBytesOf(disk), original);
    ASSERT_TRUE(drive.loadDisk(disk));
    EXPECT_EQ(sectorAt(4, 2, 1), fileSector(original, 84 * 5120 + 2 * 512)) << "re-mounted: the old contents";

    drive.writeProtected = true;
    // Just a marker value: if it is still there after the refused write, the status was not
    // touched.
    drive.status = 7;
    EXPECT_FALSE(drive.writeSector(4, 2, data.data(), 512));
    EXPECT_EQ(drive.status, 7) << "a protected disk leaves the status alone";
}

// Since the writes are lost, the user hears of it: at the first write to a disk, when it is taken
// out or replaced, and when the machine stops (a flush), each once, on standard error and for the
// menu through takeNotice.
TEST_F(Early1581, TheUserIsToldThatWrittenSectorsAreNotSaved) {
    const std::string disk = taggedDisk(dir);
    const std::string other = taggedDisk(dir, "other.d81");
    const std::string told = "changes to '" + disk + "' are not saved by this drive";
    std::vector<uint8_t> data(512, 0x77);
    // Returns what a step printed on standard error. An ASSERT that fails inside a step leaves
    // only that step, so the capture is still ended and the test goes on.
    auto quietly = [](const std::function<void()>& step) {
        testing::internal::CaptureStderr();
        step();
        return testing::internal::GetCapturedStderr();
    };

    ASSERT_TRUE(drive.loadDisk(disk));
    EXPECT_EQ(quietly([&] { drive.flushDisk(); }), "") << "nothing written, nothing to say";
    EXPECT_EQ(quietly([&] { ASSERT_TRUE(drive.writeSector(4, 2, data.data(), 512)); }), told + "\n");
    EXPECT_EQ(drive.takeNotice(), told);
    // Taking a notice also clears it, so the menu shows it once.
    EXPECT_EQ(drive.takeNotice(), "");
    EXPECT_EQ(quietly([&] { ASSERT_TRUE(drive.writeSector(4, 3, data.data(), 512)); }), "") << "only the first write";
    EXPECT_EQ(quietly([&] { drive.flushDisk(); }), told + "\n") << "the machine stops";
    EXPECT_EQ(quietly([&] { drive.flushDisk(); }), "") << "said once per stop";
    // The eject speaks although the first write and the flush already did; each occasion has its
    // own message.
    EXPECT_EQ(quietly([&] { drive.ejectDisk(); }), told + "\n");
    EXPECT_EQ(drive.takeNotice(), told);

    // A new mount starts unwritten, even for the same file, so the earlier write no longer counts.
    ASSERT_TRUE(drive.loadDisk(disk));
    EXPECT_EQ(quietly([&] { drive.ejectDisk(); }), "") << "a disk never written";
    EXPECT_EQ(drive.takeNotice(), "");

    ASSERT_TRUE(drive.loadDisk(disk));
    quietly([&] { drive.writeSector(0, 0, data.data(), 512); });
    // The message names the disk that goes out, not the one coming in. The new disk then has a
    // first write of its own, reported under its own name.
    EXPECT_EQ(quietly([&] { ASSERT_TRUE(drive.loadDisk(other)); }), told + "\n") << "a disk replaced";
    EXPECT_EQ(quietly([&] { ASSERT_TRUE(drive.writeSector(0, 0, data.data(), 512)); }),
              "changes to '" + other + "' are not saved by this drive\n");

    drive.writeProtected = true;
    drive.takeNotice();
    // Protection set after the write does not hide the loss: what counts is that the disk was
    // written, not whether it could be written now.
    EXPECT_EQ(quietly([&] { drive.ejectDisk(); }), "changes to '" + other + "' are not saved by this drive\n");
    ASSERT_TRUE(drive.loadDisk(disk));
    drive.writeProtected = true;
    EXPECT_EQ(quietly([&] { EXPECT_FALSE(drive.writeSector(0, 0, data.data(), 512)); }), "") << "a refused write";
}

TEST_F(Early1581, PortAReadsTheSwitchesAndTheDisk) {
    const std::string disk = taggedDisk(dir);
    struct Case {
        int device;
        bool disk;
        uint8_t pins;
    };
    // Bits 4 and 3 show the device switches: 9 pulls bit 4 low, 10 bit 3, 11 both. Without a disk
    // bits 7 and 1 go low as well, so device 11 reads 0xE7 & 0x7D = 0x65. Device 30 reads like
    // device 8; its number is not simply cut down to two bits, which would give 0xF7.
    const Case cases[] = {{8, true, 0xFF}, {8, false, 0x7D}, {9, true, 0xEF},
                          {10, true, 0xF7}, {11, true, 0xE7}, {11, false, 0x65}, {30, true, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << (c.disk ? " with" : " without") << " a disk");
        drive.deviceNumber = c.device;
        if (c.disk) ASSERT_TRUE(drive.loadDisk(disk));
        else drive.ejectDisk();
        EXPECT_EQ(portA(), c.pins);
    }
}

TEST_F(Early1581, PortWritesDriveMotorSideAndLamps) {
    D1581Memory& map = drive.memoryMap();
    // Makes bits 0, 2, 5 and 6 outputs: side, motor, activity lamp and power lamp. Motor and lamps
    // are on when their bit is low, so 0x21 starts the motor and 0x44 stops it.
    map.write(0x4002, 0x65);
    map.write(0x4000, 0x21);  // motor on, side 1, activity lamp off, power lamp on
    EXPECT_TRUE(drive.isMotorOn());
    EXPECT_EQ(drive.side, 1);
    EXPECT_FALSE(drive.activityLamp);
    EXPECT_TRUE(drive.powerLamp);
    map.write(0x4000, 0x44);
    EXPECT_FALSE(drive.isMotorOn());
    EXPECT_EQ(drive.side, 0);
    EXPECT_TRUE(drive.activityLamp);
    EXPECT_FALSE(drive.powerLamp);
    std::vector<IndicatorLampView> lamps;
    drive.indicators(lamps);
    ASSERT_EQ(lamps.size(), 2u);
    // The power lamp comes first in the list and the activity lamp second, matching the state left
    // by 0x44.
    EXPECT_FALSE(lamps[0].on);
    EXPECT_TRUE(lamps[1].on);
    map.write(0x4002, 0x00);
    // Bit 5 is set here, which would put the activity lamp out if the pin were still an output. It
    // stays lit because the direction register is now 0.
    map.write(0x4000, 0x25);
    EXPECT_FALSE(drive.isMotorOn()) << "without direction bits nothing follows";
    EXPECT_TRUE(drive.activityLamp);
}

TEST_F(Early1581, PortBCarriesTheBusLinesAndWriteProtection) {
    IECBUS bus;
    bus.attach(8, &drive);
    drive.reset();
    D1581Memory& map = drive.memoryMap();
    drive.tick(4);
    // Bit 6 is high while the disk is not protected. The inputs in bit 7 (ATN), bit 2 (CLK) and
    // bit 0 (DATA) read 0 for a released line and 1 for an asserted one.
    EXPECT_EQ(map.read(0x4001), 0x7A) << "all lines released";
    bus.setC64Atn(false);
    // No tick comes between the change and the read: ATN reaches port B and raises the FLAG
    // interrupt at once.
    EXPECT_EQ(map.read(0x4001), 0xFA);
    EXPECT_EQ(map.read(0x400D) & DriveCIA::kFlag, DriveCIA::kFlag) << "FLAG on the ATN assertion";
    bus.setC64Clk(false);
    bus.setC64Data(false);
    drive.writeProtected = true;
    drive.tick(4);
    // From 0xFA, CLK and DATA add bits 2 and 0, giving 0xFF, and protection takes bit 6 away,
    // giving 0xBF.
    EXPECT_EQ(map.read(0x4001), 0xBF);

    // Port B outputs: DATA from PB1, CLK from PB3, the ATN acknowledge on PB4 while ATN is asserted.
    bus.setC64Clk(true);
    bus.setC64Data(true);
    map.write(0x4003, 0x1A);
    map.write(0x4001, 0x10);
    EXPECT_TRUE(drive.dataOut) << "ATN acknowledged";
    bus.setC64Atn(true);
    // The same value as before, now with ATN released. The acknowledge bit alone no longer pulls
    // DATA, so the output depends on both the bit and the line.
    map.write(0x4001, 0x10);
    EXPECT_FALSE(drive.dataOut);
    map.write(0x4001, 0x0A);
    EXPECT_TRUE(drive.dataOut);
    EXPECT_TRUE(drive.clkOut);
    EXPECT_FALSE(bus.dataLevel);
    bus.detach(8);
}

TEST_F(Early1581, DisplayedSectorLatchesWhenTheLampTurnsOn) {
    ASSERT_TRUE(drive.loadDisk(taggedDisk(dir)));
    D1581Memory& map = drive.memoryMap();
    // The port value goes in before the direction, so PA5 is already high when it becomes an
    // output. In the other order the lamp could light for a moment and latch a sector too early.
    map.write(0x4000, 0x20);
    map.write(0x4002, 0x20);  // the activity lamp (PA5, lit when low) alone, off
    sectorAt(30, 4, 0);
    // sectorAt bypasses the controller, so its track register, from which the displayed track is
    // taken, has to be set by hand.
    map.fdc.track = 30;
    drive.tick(2);
    EXPECT_EQ(drive.shownSector, 0) << "lamp off: nothing shown changes";
    map.write(0x4000, 0x00);  // lamp on
    drive.tick(2);
    EXPECT_EQ(drive.shownTrack, 30);
    EXPECT_EQ(drive.shownSector, 4);
    sectorAt(31, 7, 0);
    map.fdc.track = 31;
    drive.tick(2);
    EXPECT_EQ(drive.shownTrack, 31) << "the track follows the controller while lit";
    EXPECT_EQ(drive.shownSector, 4) << "the sector was taken when the lamp came on";
    // Off and on again, because only the change to lit takes over the sector. The last request was
    // for sector 7, which now replaces 4.
    map.write(0x4000, 0x20);
    drive.tick(2);
    map.write(0x4000, 0x00);
    drive.tick(2);
    EXPECT_EQ(drive.shownSector, 7);
    EXPECT_EQ(drive.track(), 32) << "the menu counts tracks from 1";
}

TEST_F(Early1581, ControllerAndCiaInterruptTheProcessor) {
    D1581Memory& map = drive.memoryMap();
    // A Force Interrupt command raises the controller's interrupt. Reading the status at the same
    // address takes it back.
    map.write(0x6000, 0xD0);
    drive.tick(2);
    EXPECT_TRUE(drive.interruptLine().active);
    map.read(0x6000);
    drive.tick(2);
    EXPECT_FALSE(drive.interruptLine().active);
    map.write(0x4004, 3);
    map.write(0x4005, 0);
    map.write(0x400D, 0x81);
    // Starts timer A in one-shot mode. With latch 3 it underflows on the fourth cycle, so two
    // cycles are too few and the next four are enough.
    map.write(0x400E, 0x09);
    drive.tick(2);
    EXPECT_FALSE(drive.interruptLine().active);
    drive.tick(4);
    EXPECT_TRUE(drive.interruptLine().active);
    map.read(0x400D);
    // Reading the CIA's interrupt register drops the line without another tick.
    EXPECT_FALSE(drive.interruptLine().active);
}

// The drive lets its chips catch up in steps; an underflow still reaches the processor's interrupt
// input on its own cycle, whatever the steps the bus hands the drive.
TEST_F(Early1581, TimerUnderflowArrivesOnItsCycle) {
    for (uint16_t latch : {uint16_t(3), uint16_t(50), uint16_t(1000)}) {
        for (uint32_t step : {1u, 3u, 7u, 64u}) {
            SCOPED_TRACE(testing::Message() << "latch " << latch << " in steps of " << step);
            // One drive serves all twelve combinations. The reset clears what the previous
            // one-shot run left in the CIA.
            drive.reset();
            drive.tick(10);
            D1581Memory& map = drive.memoryMap();
            map.write(0x4004, uint8_t(latch));
            map.write(0x4005, uint8_t(latch >> 8));
            map.write(0x400D, 0x81);
            map.write(0x400E, 0x09);
            uint32_t ran = 0;
            while (ran < latch) {
                // The last step is cut so that exactly as many cycles as the latch have run. Latch
                // 50 in steps of 7 gives seven full steps and one of a single cycle. The counter
                // then stands at 0, and the underflow is due on the next cycle.
                const uint32_t n = std::min<uint32_t>(step, latch - ran);
                drive.tick(n);
                ran += n;
            }
            EXPECT_FALSE(drive.interruptLine().active);
            EXPECT_EQ(map.cia.timerACounter, 0);
            drive.tick(1);
            EXPECT_TRUE(drive.interruptLine().active);
        }
    }
}

TEST_F(Early1581, StateChunkRoundTripsAndRefusesWhole) {
    ASSERT_TRUE(drive.loadDisk(taggedDisk(dir)));
    D1581Memory& map = drive.memoryMap();
    map.write(0x4002, 0x65);
    // With these direction bits, 0x01 selects side 1 and runs the motor, so the saved side differs
    // from the 0 written in other tests.
    map.write(0x4000, 0x01);
    map.write(0x0123, 0x5A);
    map.write(0x6001, 40);
    map.write(0x6000, 0x80);
    // Leaves the drive in the middle of a bus exchange, so the chunk has to carry the secondary
    // address state too.
    drive.onListen();
    drive.onSecondaryAddress(15);
    drive.tick(300);
    const std::vector<uint8_t> saved = driveChunk(drive);

    D1581 other(8, spinningDriveRom(dir));
    ASSERT_TRUE(other.loadDisk(taggedDisk(dir, "second.d81")));
    ASSERT_TRUE(loadDriveChunk(other, saved));
    EXPECT_EQ(driveChunk(other).size(), saved.size());
    EXPECT_EQ(other.memoryMap().ram[0x123], 0x5A);
    EXPECT_EQ(other.memoryMap().fdc.track, 40);
    EXPECT_EQ(other.side, 1);
    EXPECT_TRUE(other.secondaryReceived);
    EXPECT_EQ(other.mountedImagePath(), dir.file("second.d81")) << "the image is not reopened from the chunk";

    // The controller's sector length (533 bytes from the end of the chunk, before the interrupt
    // line's byte) set to 0: refused last.
    std::vector<uint8_t> broken = saved;
    // Both bytes of the length are cleared. Because it stands so near the end, everything before
    // it has been read by the time the refusal comes, and none of that may be kept.
    broken[broken.size() - 533] = 0;
    broken[broken.size() - 532] = 0;
    const std::vector<uint8_t> before = driveChunk(other);
    EXPECT_FALSE(loadDriveChunk(other, broken));
    EXPECT_EQ(driveChunk(other), before) << "a refused chunk leaves the drive as it was";
}

}  // namespace

#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"
#include "tests/machine/MachineTestSupport.h"

namespace {

// The menu hears it too: the first write shows in the pass's status, and so does the eject.
TEST(Early1581Menu, TheMenuIsToldThatWrittenSectorsAreNotSaved) {
    ScratchDir dir;
    const std::string rom = spinningDriveRom(dir);
    const std::string disk = taggedDisk(dir);
    const std::string told = "changes to '" + disk + "' are not saved by this drive";
    BootedMachine machine("PAL", [&rom](Computer& c) { c.set1581Rom(rom); });
    MachineComponents& c = machine.parts();
    // Attaching the disk also puts a drive into slot 8. The cast below confirms that it is a 1581,
    // and shows the media manager's last message if not.
    c.mediaManager->disks.attachDisk(8, 3, disk);
    auto* drive = dynamic_cast<D1581*>(c.drives[8].get());
    ASSERT_NE(drive, nullptr) << c.mediaManager->lastMessage;
    std::vector<uint8_t> data(512, 0x77);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(drive->writeSector(1, 1, data.data(), 512));
    // One pass of the bridge collects the drive's notice for the snapshot. The next pass starts
    // without it, which is why the message is gone after the second call.
    c.uiBridge->processCommands();
    EXPECT_EQ(c.uiBridge->buildSnapshot().failureMessages, std::vector<std::string>{told});
    c.uiBridge->processCommands();
    EXPECT_TRUE(c.uiBridge->buildSnapshot().failureMessages.empty()) << "told once";

    UiAction eject = UiAction::of(UiActionKind::EjectDisk);
    eject.drive = 8;
    c.emulatorUI->postAction(eject);
    // The eject empties the slot and ends the drive, so the local drive pointer must not be used
    // from here on. The notice has to be collected before the drive goes.
    c.uiBridge->processCommands();
    EXPECT_EQ(c.uiBridge->buildSnapshot().failureMessages, std::vector<std::string>{told});
    EXPECT_EQ(c.drives[8], nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n" + told + "\n");
}

}  // namespace

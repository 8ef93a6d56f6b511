/*
 * Tests the sector store behind an IDE64 drive, from the file on disk to the sectors in memory. An
 * image is loaded from a file or created blank, then read and written by whole sectors; a loaded
 * one writes through to its file, while a blank one has no file until it is saved. Much of the
 * checking is about failure: a refused load, save or write must leave the device and the files on
 * disk as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cartridge/IDE64TestImage.h"

namespace {

TEST(IDE64ImageDevice, FileSizesAndTheirGeometry) {
    // The refusal text is empty by default because an accepted load must leave no error behind.
    struct Case {
        const char* name;
        uint64_t bytes;
        bool accepted;
        uint16_t cylinders;
        const char* refusal = "";
    };
    // A cylinder is 16 * 63 = 1008 sectors, so 2016 sectors make 2, while a lone sector still
    // counts as 1. The cap of 2097152 sectors is 1 GiB, and the last case is one sector over it.
    const Case cases[] = {
        {"empty file", 0, false, 0, "The image is empty"},
        {"1000 bytes, not whole sectors", 1000, false, 0, "The image is 1000 bytes, not whole 512-byte sectors"},
        {"one sector", 512, true, 1},
        {"1008 sectors", 1008 * 512, true, 1},
        {"2016 sectors", 2016 * 512, true, 2},
        {"one sector above the cap", (uint64_t{IDE64ImageDevice::kMaxSectors} + 1) * 512, false, 0,
         "The image has 2097153 sectors, more than the 2097152 an image may have"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path. Truncating drops the previous case's bytes, and the inner
        // block closes the stream before the file is resized.
        const std::string path = dir.file("disk.hdd");
        { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
        std::filesystem::resize_file(path, c.bytes);  // sparse: the capped size costs no disk
        IDE64ImageDevice device;
        EXPECT_EQ(device.loadFromFile(path, false), c.accepted);
        EXPECT_EQ(device.error(), c.refusal);
        EXPECT_EQ(device.isValid(), c.accepted);
        EXPECT_EQ(device.reportedCylinders(), c.cylinders);
        EXPECT_EQ(device.sectorCount(), c.accepted ? c.bytes / 512 : 0);
        EXPECT_EQ(device.imagePath(), c.accepted ? path : "");
        if (c.accepted) {
            EXPECT_EQ(device.reportedHeads(), 16);
            EXPECT_EQ(device.reportedSectorsPerTrack(), 63);
        }
    }
}

// Whole cylinders of 1008 sectors, at least 1 for an image that has any sector and at most 65535.
// 65535 * 1008 = 66059280, so one sector less gives 65534. 66060288 would be 65536 cylinders,
// which 16 bits cannot hold, and stays at 65535.
TEST(IDE64ImageDevice, CylinderRule) {
    const std::pair<uint32_t, uint16_t> cases[] = {
        {0, 0}, {1, 1}, {1007, 1}, {1008, 1}, {2015, 1}, {2016, 2}, {66059279, 65534}, {66060287, 65535},
        {66060288, 65535}, {0xFFFFFFFF, 65535},
    };
    for (const auto& [sectors, cylinders] : cases) {
        EXPECT_EQ(IDE64ImageDevice::cylindersFor(sectors), cylinders) << sectors << " sectors";
    }
}

TEST(IDE64ImageDevice, RefusedLoadKeepsTheAttachedImage) {
    ScratchDir dir;
    const std::string good = dir.file("good.hdd");
    writeIde64Image(good, 4);
    writeWholeFile(dir.file("bad.hdd"), std::string(1000, 'x'));
    IDE64ImageDevice device;
    // Loaded read-only while the later attempts ask for write access, so the flag checked at the
    // end shows that a failed load does not change it either.
    ASSERT_TRUE(device.loadFromFile(good, true));
    EXPECT_FALSE(device.loadFromFile(dir.file("bad.hdd"), false));
    EXPECT_FALSE(device.loadFromFile(dir.file("missing.hdd"), false));
    EXPECT_EQ(device.error(), "Cannot read the image: No such file or directory");
    // A folder exists but is no image, so it gets its own message. The error text follows the
    // latest attempt even though the attached image stays.
    EXPECT_FALSE(device.loadFromFile(dir.path().string(), false));
    EXPECT_EQ(device.error(), "The image is not a regular file");
    EXPECT_EQ(device.sectorCount(), 4u);
    EXPECT_TRUE(device.isReadOnly());
    EXPECT_EQ(device.imagePath(), good);
}

TEST(IDE64ImageDevice, SectorAccessBounds) {
    IDE64ImageDevice device;
    // The $33 filling differs from the blank's $5A, so the last comparison shows that the read
    // really filled the buffer.
    std::vector<uint8_t> sector(512, 0x33);
    EXPECT_EQ(device.sectorSize(), 512);
    EXPECT_FALSE(device.readSector(0, sector.data(), 512));
    ASSERT_TRUE(device.createBlank(8, 0x5A));
    // Eight sectors are numbered 0 to 7, so 8 is the first one outside. A length other than 512 or
    // a null buffer is refused even for a sector that exists.
    EXPECT_FALSE(device.readSector(8, sector.data(), 512));
    EXPECT_FALSE(device.readSector(0, sector.data(), 256));
    EXPECT_FALSE(device.readSector(0, nullptr, 512));
    EXPECT_FALSE(device.writeSector(8, sector.data(), 512));
    EXPECT_FALSE(device.writeSector(0, sector.data(), 256));
    ASSERT_TRUE(device.readSector(7, sector.data(), 512));
    EXPECT_EQ(sector, std::vector<uint8_t>(512, 0x5A));
}

TEST(IDE64ImageDevice, BlankImageStaysInMemoryUntilSaved) {
    ScratchDir dir;
    IDE64ImageDevice device;
    EXPECT_FALSE(device.createBlank(0, 0));
    EXPECT_FALSE(device.createBlank(IDE64ImageDevice::kMaxSectors + 1, 0));
    // 65536 sectors * 512 bytes = 33554432, the file size checked after the save.
    ASSERT_TRUE(device.createBlank(65536, 0));
    EXPECT_TRUE(device.isValid());
    EXPECT_TRUE(device.isDirty());
    // A blank image has no file to flush to, and it counts as dirty from the start because it
    // exists only in memory.
    EXPECT_FALSE(device.flush());
    const std::vector<uint8_t> sector(512, 0x77);
    ASSERT_TRUE(device.writeSector(1, sector.data(), 512));
    // A failed save must neither clear the dirty flag nor take over the path, or the unsaved
    // sectors would pass for saved.
    EXPECT_FALSE(device.saveToFile(dir.file("missing-folder/disk.hdd")));
    EXPECT_TRUE(device.isDirty());
    EXPECT_EQ(device.imagePath(), "");

    const std::string path = dir.file("disk.hdd");
    // A successful save makes this path the device's own file.
    ASSERT_TRUE(device.saveToFile(path));
    EXPECT_FALSE(device.isDirty());
    EXPECT_EQ(device.imagePath(), path);
    const std::string file = readWholeFile(path);
    ASSERT_EQ(file.size(), 33554432u);
    // Sector 1 fills bytes 512 to 1023 with $77; from 1024 on the blank's zeros must be untouched.
    EXPECT_EQ(file.substr(512, 512), std::string(512, '\x77'));
    EXPECT_EQ(file.find_first_not_of('\0', 1024), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(IDE64ImageDevice, FailedSaveLeavesTheExistingFile) {
    ScratchDir dir;
    const std::string path = dir.file("disk.hdd");
    const std::string original = writeIde64Image(path, 2);
    // A folder under the temporary name blocks the save before the existing image is touched.
    std::filesystem::create_directory(path + ".tmp");  // the save cannot write its temporary file
    IDE64ImageDevice device;
    ASSERT_TRUE(device.createBlank(4, 0x99));
    EXPECT_FALSE(device.saveToFile(path));
    EXPECT_EQ(readWholeFile(path), original);
    EXPECT_TRUE(device.isDirty());
}

TEST(IDE64ImageDevice, WriteThroughReachesTheFileBeforeMemory) {
    ScratchDir dir;
    const std::string path = dir.file("disk.hdd");
    std::string expected = writeIde64Image(path, 16);
    IDE64ImageDevice device;
    ASSERT_TRUE(device.loadFromFile(path, false));
    const std::vector<uint8_t> sector(512, 0xC3);
    // The sector is in the file as soon as the call returns, with no flush, so the device stays
    // clean.
    ASSERT_TRUE(device.writeSector(9, sector.data(), 512));
    expected.replace(9 * 512, 512, std::string(512, '\xC3'));
    EXPECT_EQ(readWholeFile(path), expected);
    EXPECT_FALSE(device.isDirty());

    // The path names another file now (the device's own renamed away, another renamed into its
    // place): the sector goes into no file the device did not read.
    std::filesystem::rename(path, dir.file("away.hdd"));
    const std::string theirs = writeIde64Image(dir.file("theirs.hdd"), 16);
    std::filesystem::rename(dir.file("theirs.hdd"), path);
    // The file now at the path has the same size as the device's own, so neither name nor size can
    // tell them apart; the device must recognise the file itself. Neither file may change.
    EXPECT_FALSE(device.writeSector(4, sector.data(), 512));
    EXPECT_EQ(readWholeFile(path), theirs);
    EXPECT_EQ(readWholeFile(dir.file("away.hdd")), expected);

    std::filesystem::remove(path);
    const std::vector<uint8_t> other(512, 0x3C);
    // With the file gone the write must fail, not create a new file holding one sector.
    EXPECT_FALSE(device.writeSector(2, other.data(), 512));
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<uint8_t> back(512);
    // Sector 2 still reads as loaded: memory takes a sector only once the file has it, so the two
    // cannot drift apart after a failed write.
    ASSERT_TRUE(device.readSector(2, back.data(), 512));
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(back[i], ide64Pattern(2, i));
}

TEST(IDE64ImageDevice, ReadOnlyAndClear) {
    ScratchDir dir;
    const std::string path = dir.file("disk.hdd");
    const std::string original = writeIde64Image(path, 2);
    IDE64ImageDevice device;
    ASSERT_TRUE(device.loadFromFile(path, true));
    const std::vector<uint8_t> sector(512, 1);
    EXPECT_FALSE(device.writeSector(0, sector.data(), 512));
    // Nothing is waiting to be written, so flush succeeds even on a read-only image.
    EXPECT_TRUE(device.flush());
    EXPECT_EQ(readWholeFile(path), original);
    const IDE64DeviceInfo info = device.describe();
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(info.readOnly);
    EXPECT_EQ(info.sectorCount, 2u);

    // Clearing also drops the read-only flag and the path, which would otherwise outlast the image
    // they belong to.
    device.clear();
    EXPECT_FALSE(device.isValid());
    EXPECT_FALSE(device.isReadOnly());
    EXPECT_EQ(device.sectorCount(), 0u);
    EXPECT_EQ(device.reportedCylinders(), 0);
    EXPECT_EQ(device.imagePath(), "");
}

}  // namespace

/*
 * Checks the disk image classes from the bytes up: which file sizes load, where blocks lie, what a
 * blank disk holds, how files and the directory are laid out, and how damaged images behave.
 * Expected values are mostly literal block numbers and bytes, and ImageFile reads saved files with
 * its own arithmetic, so the classes are not checked against themselves. Tests work on images in
 * memory or in a ScratchDir; the shared test disk is loaded or copied but not written. Messages
 * are compared word for word in many places, so a change of wording in the image classes shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/D64.h"
#include "iec/D71.h"
#include "iec/D81.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "tests/support/TestData.h"

namespace {

std::string testDisk() { return TestData::path("media/testdisk.d64"); }

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The test's own reading of an image file: the 1541 zone layout (or 40 sectors for a D81), the
// byte offset of a block, and the chain of a file.
struct ImageFile {
    explicit ImageFile(const std::string& path, bool d81 = false) : d81(d81) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static unsigned zone(unsigned track) {
        // Track 36 and up fold back onto 1 and up, which suits a D71, whose second side repeats
        // the first: track 53 counts as 18 and has 19 sectors. A D64 longer than 35 tracks does
        // not follow this rule, and none is read by block here.
        const unsigned t = track > 35 ? track - 35 : track;
        return t < 18 ? 21 : t < 25 ? 19 : t < 31 ? 18 : 17;
    }
    // Adds up the sectors of the tracks before this one. Block 35/16 of a D64 has 666 blocks in
    // front of its track, so it starts at (666 + 16) * 256 = 174592, the last 256 bytes of a
    // 174848-byte image.
    size_t offset(unsigned track, unsigned sector) const {
        size_t blocks = 0;
        for (unsigned t = 1; t < track; ++t) blocks += d81 ? 40 : zone(t);
        return (blocks + sector) * 256;
    }
    // Does no range check; the tests compare the size of `bytes` first and stop if it is wrong.
    const uint8_t* block(unsigned track, unsigned sector) const { return bytes.data() + offset(track, sector); }
    std::vector<uint8_t> bytes;
    bool d81;
};

// Runs `body` with standard error captured and gives back what was written.
template <typename Body>
std::string stderrOf(Body&& body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(DiskImages, FileSizesDecideFormatAndTrackCount) {
    ScratchDir dir;
    struct Case {
        DiskImageType type;
        size_t size;
        unsigned tracks;  // 0 = refused
    };
    // Sizes come in pairs: the blocks alone, then the blocks with one error byte each. 683 blocks
    // give 174848 bytes and 174848 + 683 = 175531; 768 give 196608 and 197376. The D81 has no
    // second form, so 819200 + 3200 = 822400 is refused, as is a D64 one byte short.
    const Case cases[] = {
        {DiskImageType::D64, 174848, 35}, {DiskImageType::D64, 175531, 35}, {DiskImageType::D64, 196608, 40},
        {DiskImageType::D64, 197376, 40}, {DiskImageType::D64, 205312, 42}, {DiskImageType::D64, 206114, 42},
        {DiskImageType::D64, 174847, 0},  {DiskImageType::D64, 0, 0},       {DiskImageType::D71, 349696, 70},
        {DiskImageType::D71, 351062, 70}, {DiskImageType::D71, 393216, 80}, {DiskImageType::D71, 394752, 80},
        {DiskImageType::D71, 174848, 0},  {DiskImageType::D81, 819200, 80}, {DiskImageType::D81, 822400, 0},
    };
    for (const Case& c : cases) {
        // The same name serves all cases, since writeBytes() cuts the old file off. It has no
        // extension, so the format comes from the case's type alone.
        const std::string path = dir.file("image");
        writeBytes(path, std::vector<uint8_t>(c.size, 0));
        auto image = DiskFactory::makeImage(c.type);
        bool loaded = false;
        // The image prints nothing: whoever asked for the disk reports its refusal once.
        EXPECT_EQ(stderrOf([&] { loaded = image->load(path); }), "");
        EXPECT_EQ(loaded, c.tracks != 0) << c.size;
        if (loaded) {
            EXPECT_EQ(image->trackCount(), c.tracks) << c.size;
            EXPECT_EQ(image->error(), "");
        } else {
            const std::string format = c.type == DiskImageType::D64 ? "D64" : c.type == DiskImageType::D71 ? "D71" : "D81";
            const std::string said = c.size == 0 ? "Error: The disk image is empty"
                                                 : "Error: Wrong size for a " + format + " image: " + std::to_string(c.size) +
                                                       " bytes, where a " + format + " image has ";
            // rfind with position 0 asks whether the message starts with `said`. The list of
            // allowed sizes that follows is left out here and is spelled out in full for the D81
            // and the D64 further down.
            EXPECT_EQ(image->error().rfind(said, 0), 0u) << image->error();
            EXPECT_TRUE(image->error().ends_with(" (" + path + ")")) << image->error();
        }
    }
    D81 d81;
    writeBytes(dir.file("small.d81"), std::vector<uint8_t>(174848, 0));
    EXPECT_FALSE(d81.load(dir.file("small.d81")));
    EXPECT_EQ(d81.error(), "Error: Wrong size for a D81 image: 174848 bytes, where a D81 image has 819200 bytes (" +
                               dir.file("small.d81") + ")");
    D64 missing;
    EXPECT_FALSE(missing.load(dir.file("none.d64")));
    EXPECT_EQ(missing.error(), "Error: Cannot open the disk image: No such file or directory (" + dir.file("none.d64") + ")");
    // Bytes from no file are refused in the same words, without a name.
    EXPECT_FALSE(missing.loadBytes(std::vector<uint8_t>(1000, 0)));
    EXPECT_EQ(missing.error(), "Error: Wrong size for a D64 image: 1000 bytes, where a D64 image has 174848, 175531, "
                               "196608, 197376, 205312 or 206114 bytes");
}

TEST(DiskImages, GeometryAndRangeErrors) {
    // No image is loaded yet: the sector counts come from the format's geometry. They reach to the
    // longest form, 80 tracks for a D71 and 42 for a D64, so 81 and 43 are the first tracks to
    // throw.
    D71 d71;
    EXPECT_EQ(d71.sectorsPerTrack(53), 19);
    EXPECT_EQ(d71.sectorsPerTrack(36), 21);
    EXPECT_EQ(d71.sectorsPerTrack(75), 17);
    EXPECT_THROW(d71.sectorsPerTrack(81), std::out_of_range);
    EXPECT_THROW(D81().sectorsPerTrack(0), std::out_of_range);
    EXPECT_THROW(D64().sectorsPerTrack(43), std::out_of_range);
    D64 d64;
    ASSERT_TRUE(d64.format("x", "01"));
    // A try block instead of EXPECT_THROW because the text of the exception is checked too. Track
    // 18 has sectors 0 to 18, so 19 is the first bad one.
    try {
        d64.readSector(18, 19);
        FAIL() << "18/19 is outside a D64";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Sector number out of range");
    }
    EXPECT_THROW(d64.readSector(0, 0), std::out_of_range);
    // Track 36 is known to the D64 geometry but not present in this 35-track image, so the read
    // must go by the image in hand.
    EXPECT_THROW(d64.readSector(36, 0), std::out_of_range);
    // Cleared so that the check two lines on can show that writeSector() set the flag.
    d64.modified = false;
    ASSERT_TRUE(d64.writeSector(1, 0, std::vector<uint8_t>(10, 0x11)));
    EXPECT_TRUE(d64.modified);
    const std::vector<uint8_t> block = d64.readSector(1, 0);
    EXPECT_EQ(block[9], 0x11);
    EXPECT_EQ(block[10], 0x00);
    // 300 bytes are 44 more than a block holds. The surplus must be dropped; spilling over would
    // put 0x22 at the start of 1/2.
    ASSERT_TRUE(d64.writeSector(1, 1, std::vector<uint8_t>(300, 0x22)));
    EXPECT_EQ(d64.readSector(1, 1)[255], 0x22);
    EXPECT_EQ(d64.readSector(1, 2)[0], 0x00) << "a long write stays inside its block";
}

TEST(DiskImages, ErrorBytesAreKeptAndWrittenBack) {
    ScratchDir dir;
    std::vector<uint8_t> file(175531, 0);
    // The error bytes run from 1 to 11 and are not zero anywhere, so losing them, clearing them or
    // shifting them by one would show in the comparison.
    for (size_t i = 174848; i < file.size(); ++i) file[i] = uint8_t(1 + i % 11);
    const std::string path = dir.file("errors.d64");
    writeBytes(path, file);
    D64 image;
    ASSERT_TRUE(image.load(path));
    // 35/16 is the last block before the error bytes, where a write running too far would change
    // the first of them.
    ASSERT_TRUE(image.writeSector(35, 16, std::vector<uint8_t>(256, 0x5A)));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(image.save(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Disk saved successfully to: " + path + "\n");
    ImageFile saved(path);
    ASSERT_EQ(saved.bytes.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin() + 174848, file.end(), saved.bytes.begin() + 174848));
    EXPECT_EQ(saved.block(35, 16)[0], 0x5A);
    // The image is saved through a file with .tmp added to its name, and a successful save must
    // not leave that behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(DiskImages, FailedSaveLeavesTheOldFileAndReportsPerFormat) {
    ScratchDir dir;
    struct Case {
        DiskImageType type;
        std::string message;
    };
    // The folder "missing" is not created, so opening the file for writing fails. Each format
    // reports this in its own words, which the cases fix exactly.
    const std::string target = dir.file("missing/disk");
    const Case cases[] = {{DiskImageType::D64, "Failed to open file for writing: " + target + "\n"},
                          {DiskImageType::D71, "Error opening " + target + " for writing\n"},
                          {DiskImageType::D81, "Error: Unable to open " + target + " for writing\n"}};
    for (const Case& c : cases) {
        auto image = DiskFactory::makeImage(c.type);
        ASSERT_TRUE(image->format("name", "id"));
        image->modified = true;
        const std::string err = stderrOf([&] { EXPECT_FALSE(image->save(target)); });
        EXPECT_EQ(err, c.message);
        // A failed save must keep the flag, or the unsaved changes would be taken for saved.
        EXPECT_TRUE(image->modified);
        // This object has neither loaded nor formatted anything, so it has nothing to save. The
        // path given is a usable one, which leaves the missing image as the reason for the
        // refusal.
        auto empty = DiskFactory::makeImage(c.type);
        EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(empty->save(dir.file("x"))); }), "Error: No disk image loaded to save!\n");
    }
    // An existing file is replaced only by a complete new one.
    const std::string path = dir.file("keep.d64");
    std::filesystem::copy_file(testDisk(), path);
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be created
    D64 image;
    ASSERT_TRUE(image.load(path));
    // The changed block makes the image differ from the file, so if the save got through after
    // all, the comparison below would see it.
    image.writeSector(1, 0, std::vector<uint8_t>(256, 0xEE));
    stderrOf([&] { EXPECT_FALSE(image.save(path)); });
    EXPECT_EQ(ImageFile(path).bytes, ImageFile(testDisk()).bytes);
}

TEST(DiskImages, BlankImagesHoldTheFormatsLayouts) {
    ScratchDir dir;
    DiskFactory factory;
    testing::internal::CaptureStdout();
    auto d64 = factory.createBlankImage(dir.file("b.d64"), DiskImageType::D64, "a twenty char name!!", "x");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(d64);
    ImageFile f64(dir.file("b.d64"));
    ASSERT_EQ(f64.bytes.size(), 174848u);
    const uint8_t* bam = f64.block(18, 0);
    EXPECT_EQ(std::vector<uint8_t>(bam, bam + 4), (std::vector<uint8_t>{0x12, 0x01, 0x41, 0x00}));
    // Names are put in capitals and cut to 16 characters. An ID that is too short is filled from
    // "01" by position: "x" becomes X1 here, and the empty ID of the D81 below becomes 01.
    EXPECT_EQ(std::string(bam + 144, bam + 160), "A TWENTY CHAR NA");
    EXPECT_EQ(bam[162], 'X');
    EXPECT_EQ(bam[163], '1');
    EXPECT_EQ(std::vector<uint8_t>(bam + 164, bam + 168), (std::vector<uint8_t>{0xA0, 0x32, 0x41, 0xA0}));
    // A track's entry lies at 4 * track: a free count and three bytes of map. For track 18, at 72,
    // the map 0xFC 0xFF 0x07 has bits 0 and 1 clear for the BAM and the first directory block,
    // leaving 17 of 19 sectors free. Track 1, at 4, has all 21 bits set.
    EXPECT_EQ(std::vector<uint8_t>(bam + 72, bam + 76), (std::vector<uint8_t>{17, 0xFC, 0xFF, 0x07}));
    EXPECT_EQ(std::vector<uint8_t>(bam + 4, bam + 8), (std::vector<uint8_t>{21, 0xFF, 0xFF, 0x1F}));
    EXPECT_EQ(f64.block(18, 1)[0], 0x00);
    EXPECT_EQ(f64.block(18, 1)[1], 0xFF);
    // 683 blocks less the two in use. The free blocks of the directory track are part of this
    // figure, although files are not laid there.
    EXPECT_EQ(text(d64->listDirectory()), "681 BLOCKS FREE.\r");

    auto d71 = factory.createBlankImage(dir.file("b.d71"), DiskImageType::D71, "BLANK", "00");
    ASSERT_TRUE(d71);
    ImageFile f71(dir.file("b.d71"));
    ASSERT_EQ(f71.bytes.size(), 349696u);
    const uint8_t* side0 = f71.block(18, 0);
    EXPECT_EQ(side0[3], 0x80);
    EXPECT_EQ(std::vector<uint8_t>(side0 + 72, side0 + 76), (std::vector<uint8_t>{17, 0xFC, 0xFF, 0x07}));
    // Side 1's free counts are single bytes from 221 on, one for each track from 36 to 70, while
    // its maps are in block 53/0. That gives 221 + 17 for track 53 and 221 + 34 = 255 for track
    // 70.
    EXPECT_EQ(side0[221], 21) << "track 36";
    EXPECT_EQ(side0[221 + 17], 0) << "track 53 holds side 1's maps";
    EXPECT_EQ(side0[255], 17) << "track 70";
    const uint8_t* side1 = f71.block(53, 0);
    // Three bytes of map per track with no count beside them: track 36 at 0, track 53 at 17 * 3 =
    // 51, track 70 at 34 * 3 = 102. The last ends in 0x01 because 17 sectors fill two bytes and
    // one bit.
    EXPECT_EQ(std::vector<uint8_t>(side1, side1 + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0x1F}));
    EXPECT_EQ(std::vector<uint8_t>(side1 + 51, side1 + 54), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(side1 + 102, side1 + 105), (std::vector<uint8_t>{0xFF, 0xFF, 0x01}));
    D71 reread;
    ASSERT_TRUE(reread.load(dir.file("b.d71")));
    EXPECT_EQ(reread.trackCount(), 70);
    // 1366 blocks less 18/0, 18/1 and the 19 sectors of track 53, which is reserved as a whole.
    EXPECT_EQ(text(reread.listDirectory()), "1345 BLOCKS FREE.\r");

    auto d81 = factory.createBlankImage(dir.file("b.d81"), DiskImageType::D81, "BLANK", "");
    ASSERT_TRUE(d81);
    ImageFile f81(dir.file("b.d81"), true);
    ASSERT_EQ(f81.bytes.size(), 819200u);
    // The header links to the directory at 40/3, unlike a D64, whose directory follows at 18/1.
    EXPECT_EQ(std::vector<uint8_t>(f81.block(40, 0), f81.block(40, 0) + 3), (std::vector<uint8_t>{0x28, 0x03, 0x44}));
    EXPECT_EQ(f81.block(40, 0)[22], '0');
    EXPECT_EQ(f81.block(40, 0)[23], '1');
    // Entries are six bytes long from byte 16 on, so track 40 is at 16 + 39 * 6 = 250: 0x24 = 36
    // free sectors, and 0xF0 marks sectors 0 to 3 as used. The total is therefore 3200 - 4 = 3196.
    EXPECT_EQ(f81.block(40, 1)[250], 0x24);
    EXPECT_EQ(f81.block(40, 1)[251], 0xF0);
    EXPECT_EQ(f81.block(40, 2)[1], 0xFF);
    EXPECT_EQ(text(d81->listDirectory()), "3196 BLOCKS FREE.\r");
    uint8_t track = 0, sector = 0;
    // Asked for a single block, a blank D81 gives 41/0, whereas writeFile() starts its first file
    // on track 39. The two choose their blocks differently.
    ASSERT_TRUE(d81->allocateSector(track, sector));
    EXPECT_EQ(track, 41);
    EXPECT_EQ(sector, 0);

    EXPECT_FALSE(factory.createBlankImage(dir.file("g.g64"), DiskImageType::G64, "X", "00"));
    EXPECT_FALSE(factory.createBlankImage(dir.file("o.img"), DiskImageType::Other, "X", "00"));
    // The refusal must come before a file is made, so no empty one is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("g.g64")));
}

TEST(DiskImages, TypeFromExtension) {
    // Case does not matter, and a name that is nothing but the extension still counts. The dot is
    // required, and the extension must match as a whole, so "d64" and "disk.d64x" are Other.
    const std::pair<const char*, DiskImageType> cases[] = {
        {"disk.D81", DiskImageType::D81}, {"disk.g64", DiskImageType::G64}, {".d64", DiskImageType::D64},
        {"a.d71", DiskImageType::D71},    {"d64", DiskImageType::Other},     {"disk.d64x", DiskImageType::Other},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(DiskFactory::typeFromExtension(path), type) << path;
}

TEST(DiskFiles, WrittenFilesAreStoredAsTheC64TypesThemAndReadBack) {
    D64 image;
    ASSERT_TRUE(image.format("files", "01"));
    // 300 bytes are one full block of 254 and 46 more, so both an ordinary link and an end-of-file
    // block are tested.
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    ASSERT_TRUE(image.writeFile("hello", data));
    const std::vector<uint8_t> dirBlock = image.readSector(18, 1);
    // 0x82 is a closed program file. The five letters fill bytes 5 to 9, padding starts at 10, and
    // byte 30 is the low half of the size in blocks.
    EXPECT_EQ(dirBlock[2], 0x82);
    EXPECT_EQ(std::string(dirBlock.begin() + 5, dirBlock.begin() + 10), "HELLO");
    EXPECT_EQ(dirBlock[10], 0xA0);
    EXPECT_EQ(dirBlock[30], 2);
    const std::vector<uint8_t> first = image.readSector(dirBlock[3], dirBlock[4]);
    const std::vector<uint8_t> last = image.readSector(first[0], first[1]);
    // A next track of 0 marks the last block, and byte 1 is then the position of its last data
    // byte. The 46 bytes lie at 2 to 47, hence 47.
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[1], 47);
    EXPECT_EQ(image.readFile("HELLO"), data);
    EXPECT_EQ(image.readFile("Hello"), data);
    EXPECT_EQ(text(image.listDirectory()), "  2 \"HELLO\" PRG\r679 BLOCKS FREE.\r");

    // An empty file still takes one block and an entry, which brings the free count from 679 to
    // 678. copyFile() refuses it in the same way as a file that does not exist.
    ASSERT_TRUE(image.writeFile("empty", {}));
    EXPECT_EQ(text(image.listDirectory()), "  2 \"HELLO\" PRG\r  1 \"EMPTY\" PRG\r678 BLOCKS FREE.\r");
    EXPECT_TRUE(image.readFile("empty").empty());
    EXPECT_FALSE(image.copyFile("empty", "copy"));
    EXPECT_FALSE(image.copyFile("absent", "copy"));
    ASSERT_TRUE(image.renameFile("hello", "world"));
    EXPECT_EQ(image.readFile("WORLD"), data);
    ASSERT_TRUE(image.deleteFile("world"));
    ASSERT_TRUE(image.deleteFile("EMPTY"));
    // Two blocks from WORLD and one from EMPTY are back, which shows that deleting returns the
    // whole chain to the BAM.
    EXPECT_EQ(text(image.listDirectory()), "681 BLOCKS FREE.\r");
    EXPECT_FALSE(image.deleteFile("world"));
}

TEST(DiskFiles, AFailedWriteChangesNothing) {
    D64 image;
    ASSERT_TRUE(image.format("full", "01"));
    // Files take every block but those of the directory track (664); fill all but 10 of them.
    ASSERT_TRUE(image.writeFile("big", std::vector<uint8_t>(254 * 654, 0x33)));
    const std::vector<uint8_t> before = image.imageData;
    image.modified = false;
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(image.writeFile("big2", std::vector<uint8_t>(254 * 20, 1))); }),
              "Disk: 72, DISK FULL: not enough free blocks for 'big2'\n");
    EXPECT_EQ(image.imageData, before) << "the blocks and the entry taken before the failure are free again";
    EXPECT_FALSE(image.modified);
    // Replacing a file counts the old file's blocks; a replacement too large keeps the old file.
    ASSERT_TRUE(image.writeFile("big", std::vector<uint8_t>(254 * 664, 0x44)));
    EXPECT_EQ(image.readFile("big").size(), 254u * 664);
    const std::vector<uint8_t> replaced = image.imageData;
    stderrOf([&] { EXPECT_FALSE(image.writeFile("big", std::vector<uint8_t>(254 * 665, 0x55))); });
    EXPECT_EQ(image.imageData, replaced);
    EXPECT_EQ(image.readFile("big").size(), 254u * 664);
    EXPECT_EQ(text(image.listDirectory()), "664 \"BIG\" PRG\r 17 BLOCKS FREE.\r") << "track 18 stays the directory's";
}

// The chain of blocks from a directory entry's first block, or from the directory's first block.
std::vector<std::pair<int, int>> chainFrom(const CBMImage& image, uint8_t track, uint8_t sector) {
    std::vector<std::pair<int, int>> chain;
    image.chains.walk(track, sector, [&](uint8_t t, uint8_t s, const uint8_t*) { chain.emplace_back(t, s); });
    return chain;
}

// An empty chain means that the name was not found, so a missing file fails the comparisons with a
// list of blocks.
std::vector<std::pair<int, int>> fileChain(CBMImage& image, const std::string& name) {
    CBMDirectory::EntryRef ref;
    if (!image.directory.find(name, ref)) return {};
    const uint8_t* entry = image.block(ref.track, ref.sector) + ref.offset;
    return chainFrom(image, entry[3], entry[4]);
}

std::vector<std::pair<int, int>> onTrack(int track, const std::vector<int>& sectors) {
    std::vector<std::pair<int, int>> blocks;
    for (int sector : sectors) blocks.emplace_back(track, sector);
    return blocks;
}

// The DOS's order: the first block on the track beside the directory track, each next one the
// interleave on (10 on a 1541 disk, 6 on a 1571 disk, 1 on a 1581 disk), wrapping to one sector
// before the overshoot; a full track sends the file outwards.
TEST(DiskFiles, FilesAreLaidWithTheDosInterleave) {
    struct Case {
        DiskImageType type;
        size_t blocks;
        std::vector<std::pair<int, int>> chain;
        std::pair<int, int> nextFile;
    };
    // Traced on track 17: 0, 10 and 20, then 30 - 21 = 9, less one is 8. After 12 comes 22 - 21 -
    // 1 = 0, which is taken, so the next free sector, 1, is used. The count carries over to the
    // next track: 19 + 10 - 21 - 1 = 7 gives 16/7.
    std::vector<std::pair<int, int>> d64 =
        onTrack(17, {0, 10, 20, 8, 18, 6, 16, 4, 14, 2, 12, 1, 11, 3, 13, 5, 15, 7, 17, 9, 19});
    d64.emplace_back(16, 7);
    // The same rule with steps of 6: 18 + 6 = 24 wraps to 3 and then 2. From 17/17, 23 wraps to 2
    // and then 1, so the file goes on at 16/1.
    std::vector<std::pair<int, int>> d71 =
        onTrack(17, {0, 6, 12, 18, 2, 8, 14, 20, 4, 10, 16, 1, 7, 13, 19, 3, 9, 15, 5, 11, 17});
    d71.emplace_back(16, 1);
    std::vector<std::pair<int, int>> d81;
    for (int sector = 0; sector < 40; ++sector) d81.emplace_back(39, sector);
    d81.emplace_back(38, 0);
    const Case cases[] = {
        {DiskImageType::D64, 22, d64, {19, 0}},
        {DiskImageType::D71, 22, d71, {19, 0}},
        {DiskImageType::D81, 41, d81, {41, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        auto disk = DiskFactory::makeImage(c.type);
        auto& image = dynamic_cast<CBMImage&>(*disk);
        ASSERT_TRUE(image.format("layout", "01"));
        // One block more than the track beside the directory holds, 21 + 1 or 40 + 1, so the chain
        // includes the step to the next track outwards.
        ASSERT_TRUE(image.writeFile("long", std::vector<uint8_t>(254 * c.blocks, 0x11)));
        EXPECT_EQ(fileChain(image, "long"), c.chain);
        // The next file starts beside the directory track again: above it, the track below being full.
        ASSERT_TRUE(image.writeFile("next", {1, 2, 3}));
        EXPECT_EQ(fileChain(image, "next"), (std::vector<std::pair<int, int>>{c.nextFile}));
    }
}

// Tracks are tried beside the directory track first, below before above; a file that reaches the
// outermost track goes on from the other side of the directory track.
TEST(DiskFiles, FilesFillTheTracksOutwardsFromTheDirectoryTrack) {
    D64 image;
    ASSERT_TRUE(image.format("tracks", "01"));
    // Sized to fill tracks: 21 blocks for track 17 and 19 for track 19. With both neighbours of
    // the directory track full, the one-byte file has to go to 16/0.
    const std::vector<uint8_t> track17(254 * 21, 0x17);
    ASSERT_TRUE(image.writeFile("a", track17));
    ASSERT_TRUE(image.writeFile("b", std::vector<uint8_t>(254 * 19, 0x19)));
    ASSERT_TRUE(image.writeFile("c", {1}));
    EXPECT_EQ(fileChain(image, "a").back().first, 17);
    EXPECT_EQ(fileChain(image, "b").front(), std::make_pair(19, 0));
    EXPECT_EQ(fileChain(image, "b").back().first, 19);
    EXPECT_EQ(fileChain(image, "c").front(), std::make_pair(16, 0));

    // Tracks 1-17 hold 357 blocks: a file of 360 from track 17 crosses to track 19 for its last three.
    D64 crossing;
    ASSERT_TRUE(crossing.format("cross", "01"));
    std::vector<uint8_t> data(254 * 360);
    // The first byte of each block is 231 above that of the block before, modulo 256, so
    // neighbouring blocks differ and a chain read in the wrong order would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 254);
    ASSERT_TRUE(crossing.writeFile("across", data));
    const auto chain = fileChain(crossing, "across");
    ASSERT_EQ(chain.size(), 360u);
    // Over the first 357 blocks the track number may stay or fall but not rise. Index 356 is the
    // last of them, on track 1, and indexes 357 to 359 are the three blocks on track 19.
    for (size_t i = 1; i < 357; ++i) EXPECT_LE(chain[i].first, chain[i - 1].first) << i;
    EXPECT_EQ(chain[356].first, 1);
    EXPECT_EQ(chain[357].first, 19);
    EXPECT_EQ(chain[359].first, 19);
    EXPECT_EQ(crossing.readFile("across"), data);
}

// The directory grows by a block at a time on the directory track, in the DOS's order (interleave 3
// on the 1541 and 1571 disks, 1 on the 1581 disk), to 144 or 296 entries; the next file is refused
// with the DOS's message and the image stays as it was.
TEST(DiskFiles, TheDirectoryGrowsOverTheDirectoryTrack) {
    struct Case {
        DiskImageType type;
        std::vector<int> sectors;
        unsigned blankFree;
    };
    std::vector<int> d81;
    for (int sector = 3; sector < 40; ++sector) d81.push_back(sector);
    // Steps of 3 from sector 1: after 16 comes 19, which wraps to 0; 0 and 1 are taken, so 2 is
    // next. Sector 0 holds the BAM and is missing from the list, leaving 18 sectors.
    const std::vector<int> d64 = {1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18};
    const Case cases[] = {
        {DiskImageType::D64, d64, 681}, {DiskImageType::D71, d64, 1345}, {DiskImageType::D81, d81, 3196}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        auto disk = DiskFactory::makeImage(c.type);
        auto& image = dynamic_cast<CBMImage&>(*disk);
        ASSERT_TRUE(image.format("entries", "01"));
        // Eight entries to a block: 18 * 8 = 144 for the D64 and D71, 37 * 8 = 296 for the D81.
        // The second data byte keeps files apart once the number passes 255.
        const size_t entries = c.sectors.size() * 8;
        for (size_t i = 0; i < entries; ++i) {
            ASSERT_TRUE(image.writeFile("f" + std::to_string(i), {uint8_t(i), uint8_t(i >> 8)})) << i;
        }
        EXPECT_EQ(chainFrom(image, image.directoryTrack, image.directorySector),
                  onTrack(image.directoryTrack, c.sectors));
        // Each file one block, each directory block past the first one more.
        EXPECT_EQ(image.bam.freeBlocks(), c.blankFree - entries - (c.sectors.size() - 1));
        // Reads a sample, every 37th file, which takes in entries from different directory blocks.
        for (size_t i = 0; i < entries; i += 37) {
            EXPECT_EQ(image.readFile("F" + std::to_string(i)), (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8)}));
        }
        const std::vector<uint8_t> full = image.imageData;
        const std::string refused = "f" + std::to_string(entries);
        EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(image.writeFile(refused, {1})); }),
                  "Disk: 72, DISK FULL: the directory has no free entry for '" + refused + "'\n");
        EXPECT_EQ(image.imageData, full);
        // A scratched file's entry is taken again.
        ASSERT_TRUE(image.deleteFile("f5"));
        ASSERT_TRUE(image.writeFile(refused, {1}));
        EXPECT_EQ(image.readFile(refused), std::vector<uint8_t>{1});
    }
}

TEST(DiskFiles, DamagedChainsEndWithAMessage) {
    ScratchDir dir;
    D64 image;
    ASSERT_TRUE(image.load(testDisk()));
    std::vector<uint8_t> dirBlock = image.readSector(18, 1);
    // The directory chain loops back to its first block.
    dirBlock[0] = 18;
    dirBlock[1] = 1;
    // writeSector() works on raw blocks and does not refuse damage, which is how these tests bring
    // it about.
    image.writeSector(18, 1, dirBlock);
    std::string listing;
    std::string err = stderrOf([&] { listing = text(image.listDirectory()); });
    // The entries appear once, although the chain leads back to them, and the listing is still
    // completed with its last line.
    EXPECT_EQ(listing, "  3 \"ROMEO & JULIET\" PRG\r  1 \"TEST\" PRG\r677 BLOCKS FREE.\r");
    EXPECT_NE(err.find("directory chain from 18/1 comes back to block 18/1"), std::string::npos) << err;

    // File links out of the disk: to track 36 and to sector 25 of track 18.
    D64 links;
    ASSERT_TRUE(links.load(testDisk()));
    std::vector<uint8_t> romeo = links.readSector(17, 0);
    // This disk has 35 tracks, so 36/0 is off its end. 18/25 below has a valid track but a sector
    // beyond 18, so both halves of a link are tested.
    romeo[0] = 36;
    romeo[1] = 0;
    links.writeSector(17, 0, romeo);
    std::vector<uint8_t> test = links.readSector(17, 1);
    test[0] = 18;
    test[1] = 25;
    links.writeSector(17, 1, test);
    err = stderrOf([&] {
        // A file with a broken chain reads as empty, not as the part before the bad link. Deleting
        // or replacing it is refused as well.
        EXPECT_TRUE(links.readFile("ROMEO & JULIET").empty());
        EXPECT_TRUE(links.readFile("TEST").empty());
        EXPECT_FALSE(links.deleteFile("TEST"));
        EXPECT_FALSE(links.writeFile("TEST", {1, 2, 3}));
    });
    EXPECT_NE(err.find("links outside the disk to 36/0"), std::string::npos) << err;
    EXPECT_NE(err.find("links outside the disk to 18/25"), std::string::npos) << err;

    // A BAM of $FF bytes: nonsense counts, every block "free"; nothing crashes.
    D64 nonsense;
    ASSERT_TRUE(nonsense.load(testDisk()));
    std::vector<uint8_t> bam = nonsense.readSector(18, 0);
    // Bytes 4 to 143 are the 35 entries of four bytes. With each count at 255 the listing adds up
    // to 35 * 255 = 8925, far more than the disk's 683 blocks.
    std::fill(bam.begin() + 4, bam.begin() + 144, uint8_t(0xFF));
    nonsense.writeSector(18, 0, bam);
    EXPECT_NE(text(nonsense.listDirectory()).find("8925 BLOCKS FREE."), std::string::npos);
    uint8_t track = 0, sector = 0;
    ASSERT_TRUE(nonsense.allocateSector(track, sector));
    EXPECT_EQ(track, 1);
    nonsense.freeSector(18, 1);
    nonsense.freeSector(18, 0);
    // Byte 4 is track 1's count: the allocation took it from 255 to 254. Freeing two blocks of
    // track 18, which the map already shows as free, must not disturb it.
    EXPECT_EQ(nonsense.readSector(18, 0)[4], 0xFE);
}

// Random damage to the directory, BAM and file blocks of the test disk, repeated: every operation
// ends, with or without a message, and none reads outside the image.
TEST(DiskFiles, MutatedTestDiskNeverHangsOrCrashes) {
    D64 pristine;
    ASSERT_TRUE(pristine.load(testDisk()));
    // The fixed seed makes the 300 rounds the same on each run, so a failure can be repeated.
    // Plain remainders are used because the results of the standard distributions may differ
    // between libraries.
    std::mt19937 random(1541);
    const std::pair<uint8_t, uint8_t> targets[] = {{18, 0}, {18, 1}, {17, 0}, {17, 1}, {17, 2}};
    // One capture spans all rounds to keep the many messages out of the test output. There are no
    // checks inside the loop: the test passes by getting to its end.
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        D64 image;
        // Copies the bytes with the two track tables that go with them, so each round starts from
        // the undamaged disk without reading the file again.
        image.imageData = pristine.imageData;
        image.trackSectors = pristine.trackSectors;
        image.trackOffsets = pristine.trackOffsets;
        for (int m = 0; m < 6; ++m) {
            const auto [t, s] = targets[random() % 5];
            // Six bytes are changed per round, each in the BAM, the directory block or one of
            // three blocks on track 17. The same byte may be hit twice, which does no harm.
            image.imageData[image.sectorOffset(t, s) + random() % 256] = uint8_t(random());
        }
        image.listDirectory();
        image.readFile("ROMEO & JULIET");
        image.readFile("TEST");
        image.writeFile("NEW", std::vector<uint8_t>(600, 9));
        image.deleteFile("TEST");
        image.validate();
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace

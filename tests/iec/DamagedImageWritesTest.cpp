/*
 * Breaks a small disk image in one known way at a time and checks that file operations turn it
 * down with the right words. fixture() builds the image, a row of damages() edits its raw bytes
 * and answers the text the refusal must hold, and the rows of kOperations are then run on the
 * result. The helpers before the tables reach straight into blocks, directory entries and the BAM,
 * because the damage has to be made behind the back of the file operations. The rows lean on
 * fixture()'s file names, block counts and entry order, so a change there must be checked against
 * both tables. Two more tests run writes on undamaged images, one on the fixtures and one on the
 * test data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iec/CBMImage.h"
#include "iec/D64.h"
#include "iec/DiskFactory.h"
#include "tests/support/TestData.h"

// Images whose directory and files disagree with their BAM are read as before and never written to:
// every file operation is refused with a message naming the damage, and the image's bytes and its
// modified flag stay as they were. Undamaged images, with the layouts other tools make (a relative
// file's side sectors, a 1581 partition), stay writable, and stay consistent after each write.

namespace {

using Bytes = std::vector<uint8_t>;
using Block = std::pair<uint8_t, uint8_t>;

struct Format {
    const char* name;
    DiskImageType type;
    // Tells the two D64 rows apart, which share one DiskImageType: fixture() compares it with 40
    // to decide whether to lengthen the blank image.
    unsigned tracks;
};

const Format kFormats[] = {
    {"D64, 35 tracks", DiskImageType::D64, 35},
    {"D64, 40 tracks", DiskImageType::D64, 40},
    {"D71", DiskImageType::D71, 70},
    {"D81", DiskImageType::D81, 80},
};

// Collects the blocks in the order the walk visits them, so front() is the start and back() the
// block whose link ends the chain. Rows that need the old chain take it before they call link(),
// since a later walk follows the changed bytes.
std::vector<Block> chainFrom(const CBMImage& image, uint8_t track, uint8_t sector) {
    std::vector<Block> chain;
    image.chains.walk(track, sector, [&](uint8_t t, uint8_t s, const uint8_t*) { chain.emplace_back(t, s); });
    return chain;
}

// The pointer leads into the image's own bytes, so writing through it edits the directory
// directly. It counts from the 32-byte slot's start: byte 2 is the file type, 3 and 4 the first
// block, 5 to 20 the name, 21 and 22 the first side sector, 30 and 31 the size in blocks. Null
// means the name is not in the directory.
uint8_t* entryOf(CBMImage& image, const std::string& name) {
    CBMDirectory::EntryRef ref;
    if (!image.directory.find(name, ref)) return nullptr;
    return image.block(ref.track, ref.sector) + ref.offset;
}

std::vector<Block> fileChain(CBMImage& image, const std::string& name) {
    const uint8_t* entry = entryOf(image, name);
    return entry == nullptr ? std::vector<Block>{} : chainFrom(image, entry[3], entry[4]);
}

// Starts from the image's fixed directory position, not from the link in the disk header, so it
// still finds the directory after a row has changed that header link.
std::vector<Block> directoryChain(const CBMImage& image) {
    return chainFrom(image, image.directoryTrack, image.directorySector);
}

// The first two bytes of a block name the next one. `to` is written unchecked, because many rows
// need a target outside the disk, while `from` must be a real block. Linking from the last block
// of a chain overwrites its end marker and leaves its data bytes alone.
void link(CBMImage& image, Block from, Block to) {
    uint8_t* block = image.block(from.first, from.second);
    block[0] = to.first;
    block[1] = to.second;
}

// Points the directory entry of `name` at `to` as its first block.
void startAt(CBMImage& image, const std::string& name, Block to) {
    uint8_t* entry = entryOf(image, name);
    ASSERT_NE(entry, nullptr) << name;
    entry[3] = to.first;
    entry[4] = to.second;
}

// Marks a used block free, the free count raised with it, as a BAM that forgot the block reads.
void markFree(CBMImage& image, Block block) {
    CBMImage::BamEntry entry;
    ASSERT_TRUE(image.bamEntry(block.first, entry));
    // A set bit means free, with eight sectors to a byte, lowest bit first. Block 61/39 is bit 7
    // of the track's byte 4, as 39 / 8 = 4 and 39 % 8 = 7. Map and count have separate positions
    // because a D71 keeps side 1's counts and maps in different blocks.
    image.block(entry.mapTrack, entry.mapSector)[entry.mapOffset + block.second / 8] |= uint8_t(1u << (block.second % 8));
    ++image.block(entry.countTrack, entry.countSector)[entry.countOffset];
}

std::string shown(Block block) { return std::to_string(block.first) + "/" + std::to_string(block.second); }

// The reverse of markFree(): it clears the bit and lowers the count by one, keeping the two in
// step. It first demands that the block is free, since taking a used block again would lower the
// count without a change in the map.
void markUsed(CBMImage& image, Block block) {
    CBMImage::BamEntry entry;
    ASSERT_TRUE(image.bamEntry(block.first, entry));
    uint8_t& bits = image.block(entry.mapTrack, entry.mapSector)[entry.mapOffset + block.second / 8];
    // A fatal assertion leaves just this helper, not the fixture that called it; the test is still
    // marked as failed.
    ASSERT_TRUE(bits & (1u << (block.second % 8)));
    bits = uint8_t(bits & ~(1u << (block.second % 8)));
    --image.block(entry.countTrack, entry.countSector)[entry.countOffset];
}

// A blank image of the format with nine files F0 ... F8 of three blocks each (the ninth entry takes
// a second directory block); F8 is made a relative file whose side sectors are the blocks of a tenth
// file, and on a 1581 disk the tenth entry becomes a partition of tracks 60 and 61.
std::unique_ptr<CBMImage> fixture(const Format& format) {
    // `disk` owns the object until the end of this function, so the early null returns free it.
    // `image` is a second view of the same object.
    std::unique_ptr<Disk> disk = DiskFactory::makeImage(format.type);
    auto* image = dynamic_cast<CBMImage*>(disk.get());
    if (image == nullptr || !image->format("GUARD", "81")) return nullptr;
    if (format.tracks == 40) {
        // A 40-track image: the 35-track blank followed by five empty tracks the BAM does not cover.
        Bytes bytes = image->imageData;
        // 196608 bytes are 768 blocks of 256: the 683 of a 35-track disk and five more tracks of
        // 17 sectors. loadBytes() tells the track count from this size, which the next line
        // confirms.
        bytes.resize(196608, 0);
        if (!image->loadBytes(bytes) || image->trackCount() != 40) return nullptr;
    }
    for (int i = 0; i < 9; ++i) {
        // 600 bytes need three blocks, as each holds 254 data bytes: 254 + 254 + 92. Filling each
        // file with its own number lets a test tell whose blocks it has read. Eight entries fit in
        // a directory block, so F8 opens the second.
        if (!image->writeFile("F" + std::to_string(i), Bytes(600, uint8_t(i)))) return nullptr;
    }
    if (!image->writeFile("SIDE", Bytes(300, 0x55))) return nullptr;
    // Both pointers are taken after the last writeFile(), when the entries have their final
    // places. SIDE's 300 bytes give a chain of two blocks, enough for a loop and for a last block
    // that differs from the first.
    uint8_t* side = entryOf(*image, "SIDE");
    uint8_t* relative = entryOf(*image, "F8");
    // 0x84 is a closed relative file. The entry takes over SIDE's first block as its side-sector
    // pointer, and clearing SIDE's type further down drops the old owner, so the two blocks belong
    // to F8 alone.
    relative[2] = 0x84;
    relative[21] = side[3];
    relative[22] = side[4];
    side[2] = 0;
    if (format.type == DiskImageType::D81) {
        // 0x85 is a 1581 partition, a run of blocks with no links between them: it starts at 60/0
        // and is 80 blocks long, which is tracks 60 and 61 in full. The low byte of the size comes
        // first, so 80 and 0 mean 80.
        side[2] = 0x85;
        side[3] = 60;
        side[4] = 0;
        side[30] = 80;
        side[31] = 0;
        const char name[] = "PART";
        // Names are padded to 16 characters with 0xA0; the rest of SIDE's old name field is
        // overwritten along with its letters.
        for (int i = 0; i < 16; ++i) side[5 + i] = i < 4 ? uint8_t(name[i]) : 0xA0;
        for (uint8_t track = 60; track <= 61; ++track) {
            // The BAM has to agree with the new entry, or the undamaged fixture would itself count
            // as damaged. The 80 calls match the entry's size, and each also checks that no file
            // written above lies on these tracks.
            for (uint8_t sector = 0; sector < 40; ++sector) markUsed(*image, {track, sector});
        }
    }
    // Formatting and writing have touched the flag, so it is cleared to give the tests a known
    // start.
    image->modified = false;
    // Ownership passes to the returned pointer. Without the release both smart pointers would
    // delete the same object.
    disk.release();
    return std::unique_ptr<CBMImage>(image);
}

// One kind of damage: it changes the image and answers the words the refusal must hold.
struct Damage {
    const char* name;
    std::function<std::string(CBMImage&)> apply;
    // These two flags limit a row to one format; with both false it runs on all four. They are set
    // by position, so a row for the D71 must give `false` for this one first.
    bool d81Only = false;
    bool d71Only = false;
};

// The table is built once, on the first call, and shared. A row's words are worked out from the
// image it is given, as block numbers differ between formats. Where two owners share a block, the
// text names the later one first: F5 before F1, a file before the BAM.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> kinds = {
        {"directory chain into the BAM",
         [](CBMImage& image) {
             const Block bam = image.bamSectors.front();
             link(image, directoryChain(image).back(), bam);
             return "the directory and the BAM share block " + shown(bam);
         }},
        {"directory chain into side 1's BAM",
         [](CBMImage& image) {
             const Block bam = image.bamSectors.back();
             link(image, directoryChain(image).back(), bam);
             return "the directory and the BAM share block " + shown(bam);
         },
         false, true},
        {"directory chain into the header",
         [](CBMImage& image) {
             link(image, directoryChain(image).back(), {40, 0});
             return std::string("the directory and the disk header share block 40/0");
         },
         true},
        {"directory chain past the last track",
         [](CBMImage& image) {
             // Tracks count from 1, so trackCount() + 1 is the first one outside: 36, 41, 71 or 81
             // for the four formats.
             const auto beyond = uint8_t(image.trackCount() + 1);
             link(image, directoryChain(image).back(), {beyond, 0});
             return "the directory chain from " + shown(directoryChain(image).front()) + " links outside the disk to " +
                    shown({beyond, 0});
         }},
        {"directory chain past the last sector",
         [](CBMImage& image) {
             // Sectors count from 0, so the number of sectors on a track is itself the first bad
             // sector. Track 18 of a D64 has sectors 0 to 18, which makes this 18/19; on a D81 it
             // is 40/40.
             const Block past{image.directoryTrack, uint8_t(image.sectorsPerTrack(image.directoryTrack))};
             link(image, directoryChain(image).back(), past);
             return "links outside the disk to " + shown(past);
         }},
        {"directory chain loop",
         [](CBMImage& image) {
             const std::vector<Block> chain = directoryChain(image);
             link(image, chain.back(), chain.front());
             return "the directory chain from " + shown(chain.front()) + " comes back to block " + shown(chain.front());
         }},
        {"directory block marked free",
         [](CBMImage& image) {
             const Block second = directoryChain(image).back();
             markFree(image, second);
             return "block " + shown(second) + " of the directory is marked free in the BAM";
         }},
        {"file block marked free",
         [](CBMImage& image) {
             const Block middle = fileChain(image, "F3")[1];
             markFree(image, middle);
             return "block " + shown(middle) + " of the file 'F3' is marked free in the BAM";
         }},
        {"header marked free",
         [](CBMImage& image) {
             markFree(image, {40, 0});
             return std::string("block 40/0 of the disk header is marked free in the BAM");
         },
         true},
        {"two files share a block",
         [](CBMImage& image) {
             // F5 keeps its own first block and then runs into F1's second and third. F1's own
             // chain is untouched, which the read of F1 after the refusals depends on.
             const Block shared = fileChain(image, "F1")[1];
             link(image, fileChain(image, "F5").front(), shared);
             return "the file 'F5' and the file 'F1' share block " + shown(shared);
         }},
        {"two entries share a chain",
         [](CBMImage& image) {
             const Block first = fileChain(image, "F2").front();
             startAt(image, "F6", first);
             return "the file 'F6' and the file 'F2' share block " + shown(first);
         }},
        {"file chain past the last track",
         [](CBMImage& image) {
             const Block first = fileChain(image, "F4").front();
             link(image, first, {uint8_t(image.trackCount() + 1), 3});
             return "the chain of 'F4' from " + shown(first) + " links outside the disk";
         }},
        {"file chain past the last sector",
         [](CBMImage& image) {
             const Block first = fileChain(image, "F4").front();
             const Block past{first.first, uint8_t(image.sectorsPerTrack(first.first))};
             link(image, first, past);
             return "links outside the disk to " + shown(past);
         }},
        {"file chain loop",
         [](CBMImage& image) {
             const std::vector<Block> chain = fileChain(image, "F7");
             link(image, chain.back(), chain.front());
             return "the chain of 'F7' from " + shown(chain.front()) + " comes back to block " + shown(chain.front());
         }},
        {"file chain into the BAM",
         [](CBMImage& image) {
             const Block bam = image.bamSectors.back();
             link(image, fileChain(image, "F0").front(), bam);
             return "the file 'F0' and the BAM share block " + shown(bam);
         }},
        {"side sector marked free",
         [](CBMImage& image) {
             const uint8_t* entry = entryOf(image, "F8");
             const Block last = chainFrom(image, entry[21], entry[22]).back();
             markFree(image, last);
             return "block " + shown(last) + " of the file 'F8' is marked free in the BAM";
         }},
        {"side-sector chain loop",
         [](CBMImage& image) {
             const uint8_t* entry = entryOf(image, "F8");
             const std::vector<Block> chain = chainFrom(image, entry[21], entry[22]);
             link(image, chain.back(), chain.front());
             return "the side sectors of 'F8' from " + shown(chain.front()) + " comes back to block " +
                    shown(chain.front());
         }},
        {"partition block marked free",
         [](CBMImage& image) {
             // The last block of the partition: 60/0 to 60/39 are its first 40 blocks and 61/0 to
             // 61/39 the other 40. A check that looked just at the starting block would miss it.
             markFree(image, {61, 39});
             return std::string("block 61/39 of the file 'PART' is marked free in the BAM");
         },
         true},
        {"partition past the last track",
         [](CBMImage& image) {
             // The size stays 80 blocks, so the run from 80/0 uses up the 40 sectors of the last
             // track and its 41st block would be 81/0, the place named in the message.
             startAt(image, "PART", {80, 0});
             return std::string("the partition 'PART' runs outside the disk at 81/0");
         },
         true},
        {"header points the directory past the last track",
         [](CBMImage& image) {
             // This row and the next two change the header's link while the directory itself stays
             // whole. The words differ with the target: one outside the disk is called that, one
             // inside is just said not to be the directory's first block.
             const Block header{image.headerTrack, image.headerSector};
             const Block beyond{uint8_t(image.trackCount() + 1), 0};
             link(image, header, beyond);
             return "the disk header " + shown(header) + " links to " + shown(beyond) +
                    ", outside the disk, not to the directory's first block " + shown(directoryChain(image).front());
         }},
        {"header points the directory into the BAM",
         [](CBMImage& image) {
             const Block header{image.headerTrack, image.headerSector};
             const Block bam = image.bamSectors.back();
             link(image, header, bam);
             return "the disk header " + shown(header) + " links to " + shown(bam) + ", not to the directory's first block";
         }},
        {"header points the directory past its first block",
         [](CBMImage& image) {
             const Block header{image.headerTrack, image.headerSector};
             const std::vector<Block> chain = directoryChain(image);
             link(image, header, chain.back());
             return "the disk header " + shown(header) + " links to " + shown(chain.back()) +
                    ", not to the directory's first block " + shown(chain.front());
         }},
        {"BAM block links past the last track",
         [](CBMImage& image) {
             link(image, {40, 1}, {81, 0});
             return std::string("the BAM block 40/1 links to 81/0, outside the disk, not to the next BAM block 40/2");
         },
         true},
        {"BAM block links past the last sector",
         [](CBMImage& image) {
             link(image, {40, 1}, {40, 40});
             return std::string("the BAM block 40/1 links to 40/40, outside the disk, not to the next BAM block 40/2");
         },
         true},
        {"BAM chain goes on past its last block",
         [](CBMImage& image) {
             // Block 40/2 is the last of the D81's BAM blocks and should end the chain. Sending it
             // back to 40/1 names a valid block, so a range check alone would not catch this.
             link(image, {40, 2}, {40, 1});
             return std::string("the BAM block 40/2 links to 40/1, not to the end of the BAM");
         },
         true},
        {"file entry into the directory",
         [](CBMImage& image) {
             // F8's own entry lies in this second directory block, so the file now starts in the
             // block that describes it.
             const Block directory = directoryChain(image).back();
             startAt(image, "F8", directory);
             return "the file 'F8' and the directory share block " + shown(directory);
         }},
    };
    return kinds;
}

struct Operation {
    const char* name;
    std::function<bool(CBMImage&)> run;
};

// The order matters where the rows run on one image in turn: F2 is replaced before it is renamed,
// so RENAMED must hold the 300 replacement bytes. A renamed or deleted file cannot be used by a
// later row.
const Operation kOperations[] = {
    {"writeFile (new)", [](CBMImage& image) { return image.writeFile("NEW", Bytes(700, 0xEE)); }},
    {"writeFile (replacing)", [](CBMImage& image) { return image.writeFile("F2", Bytes(300, 0xDD)); }},
    {"renameFile", [](CBMImage& image) { return image.renameFile("F2", "RENAMED"); }},
    {"deleteFile", [](CBMImage& image) { return image.deleteFile("F5"); }},
    {"copyFile", [](CBMImage& image) { return image.copyFile("F0", "COPY"); }},
};

TEST(DamagedImageWrites, EveryWriteIsRefusedAndNoByteChanges) {
    int rows = 0;
    for (const Format& format : kFormats) {
        for (const Damage& damage : damages()) {
            if ((damage.d81Only && format.type != DiskImageType::D81) ||
                (damage.d71Only && format.type != DiskImageType::D71))
                continue;
            SCOPED_TRACE(std::string(format.name) + ": " + damage.name);
            std::unique_ptr<CBMImage> image = fixture(format);
            ASSERT_TRUE(image);
            const std::string expected = damage.apply(*image);
            // Taken after the damage, so it is the state each operation must leave behind. One
            // image serves all ten runs of the row, because a refused operation may not change
            // anything the next one sees.
            const Bytes damaged = image->imageData;
            // Both starting values are tried, since a refusal may neither set the flag nor clear
            // it when earlier changes still wait to be saved.
            for (const bool wasModified : {false, true}) {
                for (const Operation& operation : kOperations) {
                    SCOPED_TRACE(operation.name);
                    image->modified = wasModified;
                    testing::internal::CaptureStderr();
                    EXPECT_FALSE(operation.run(*image));
                    const std::string err = testing::internal::GetCapturedStderr();
                    EXPECT_NE(err.find("Disk: the image is not written to: "), std::string::npos) << err;
                    EXPECT_NE(err.find(expected), std::string::npos) << err << "expected: " << expected;
                    EXPECT_EQ(image->imageData, damaged) << "bytes changed";
                    EXPECT_EQ(image->modified, wasModified);
                }
            }
            // Reading is as before: a file the damage left alone still reads whole.
            testing::internal::CaptureStderr();
            // F1 is the file to read here because its entry is in the first directory block and no
            // row alters its chain.
            EXPECT_EQ(image->readFile("F1"), Bytes(600, 1));
            testing::internal::GetCapturedStderr();
            ++rows;
        }
    }
    // 26 kinds of damage: 18 on each D64, 19 on the D71, 25 on the D81.
    EXPECT_EQ(rows, 18 + 18 + 19 + 25);
}

// The same images undamaged take every operation, and each leaves them as consistent as it found them.
TEST(DamagedImageWrites, UndamagedImagesStayWritable) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::unique_ptr<CBMImage> image = fixture(format);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->layoutProblem(), "");
        // The operations build on each other, and the layout is checked after each, so a failure
        // points to the step that caused it.
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(operation.name);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(operation.run(*image));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(image->layoutProblem(), "");
            EXPECT_TRUE(image->modified);
        }
        EXPECT_EQ(image->readFile("NEW"), Bytes(700, 0xEE));
        EXPECT_EQ(image->readFile("COPY"), Bytes(600, 0));
        EXPECT_EQ(image->readFile("RENAMED"), Bytes(300, 0xDD));
        EXPECT_TRUE(image->readFile("F2").empty());
        EXPECT_TRUE(image->readFile("F5").empty());
        if (format.type == DiskImageType::D81) {
            for (const char* name : {"NEW", "COPY"}) {
                // The partition's blocks are marked used in the BAM, so files written later have
                // to be laid around tracks 60 and 61.
                for (const Block& block : fileChain(*image, name)) EXPECT_FALSE(block.first == 60 || block.first == 61);
            }
        }
    }
}

// Every disk image of the test data (D64s other tools made; it holds no D71 or D81) passes the
// check and takes a write, and stays consistent after it.
TEST(DamagedImageWrites, TestDataImagesStayWritable) {
    int images = 0;
    for (const auto& found : std::filesystem::recursive_directory_iterator(TestData::dir())) {
        const std::string path = found.path().string();
        const DiskImageType type = DiskFactory::typeFromExtension(path);
        if (type != DiskImageType::D64 && type != DiskImageType::D71 && type != DiskImageType::D81) continue;
        SCOPED_TRACE(path);
        std::unique_ptr<Disk> disk = DiskFactory::makeImage(type);
        auto* image = dynamic_cast<CBMImage*>(disk.get());
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->load(path));
        EXPECT_EQ(image->layoutProblem(), "");
        testing::internal::CaptureStderr();
        // The write stays in memory: nothing here calls save(), so the test data on disk is not
        // altered. The image must have three free blocks for the 600 bytes and room for one more
        // entry.
        EXPECT_TRUE(image->writeFile("WRITTEN", Bytes(600, 0x5A)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(image->readFile("WRITTEN"), Bytes(600, 0x5A));
        EXPECT_EQ(image->layoutProblem(), "");
        ++images;
    }
    // Without this the test would pass on a directory in which no image was found.
    EXPECT_GT(images, 0);
}

}  // namespace

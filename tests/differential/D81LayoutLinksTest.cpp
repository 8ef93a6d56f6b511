// A D81 whose header or BAM blocks link where the 1581 keeps no directory or BAM is only read: every
// file operation is refused with the link named and the image's bytes stay as they were. The same
// disk with its links where they belong, or with none, takes them. Built for both programs, whose D81
// images lay their blocks out differently but share the 1581's header, BAM and directory blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iec/D81.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Block = std::pair<uint8_t, uint8_t>;

void link(CBMImage& image, Block from, Block to) {
    uint8_t* block = image.block(from.first, from.second);
    block[0] = to.first;
    block[1] = to.second;
}

// An empty 1581 disk laid out through the image's own block addressing: the header linked to the
// first directory block, the two BAM blocks chained, and every block the BAM covers free but the
// header's, the BAM's and the directory's, with one file "OLD" written.
std::unique_ptr<D81> diskWithAFile() {
    auto image = std::make_unique<D81>();
    if (!image->loadBytes(Bytes(D81::kImageSize, 0))) return nullptr;
    link(*image, {40, 0}, {40, 3});
    link(*image, {40, 1}, {40, 2});
    link(*image, {40, 2}, {0, 0xFF});
    link(*image, {40, 3}, {0, 0xFF});
    for (uint8_t track = 1; track <= 80; ++track) {
        CBMImage::BamEntry entry;
        if (!image->bamEntry(track, entry)) return nullptr;
        for (uint8_t sector = 0; sector < image->sectorsPerTrack(track); ++sector) {
            if (track == 40 && sector <= 3) continue;
            image->block(entry.mapTrack, entry.mapSector)[entry.mapOffset + sector / 8] |= uint8_t(1u << (sector % 8));
            ++image->block(entry.countTrack, entry.countSector)[entry.countOffset];
        }
    }
    if (!image->layoutProblem().empty() || !image->writeFile("OLD", Bytes(600, 0x11))) return nullptr;
    image->modified = false;
    return image;
}

struct Operation {
    const char* name;
    std::function<bool(CBMImage&)> run;
};

// In this order each finds the file it works on.
const Operation kOperations[] = {
    {"writeFile", [](CBMImage& image) { return image.writeFile("NEW", Bytes(700, 0xEE)); }},
    {"copyFile", [](CBMImage& image) { return image.copyFile("OLD", "COPY"); }},
    {"renameFile", [](CBMImage& image) { return image.renameFile("OLD", "RENAMED"); }},
    {"deleteFile", [](CBMImage& image) { return image.deleteFile("RENAMED"); }},
};

TEST(D81LayoutLinks, MisplacedHeaderOrBamLinksRefuseEveryWrite) {
    struct Damage {
        Block from, to;
        const char* expected;
    };
    const Damage damages[] = {
        {{40, 0}, {200, 0}, "the disk header 40/0 links to 200/0, outside the disk, not to the directory's first block 40/3"},
        {{40, 0}, {40, 1}, "the disk header 40/0 links to 40/1, not to the directory's first block 40/3"},
        {{40, 1}, {200, 1}, "the BAM block 40/1 links to 200/1, outside the disk, not to the next BAM block 40/2"},
        {{40, 2}, {40, 1}, "the BAM block 40/2 links to 40/1, not to the end of the BAM"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.expected);
        std::unique_ptr<D81> image = diskWithAFile();
        ASSERT_TRUE(image);
        link(*image, damage.from, damage.to);
        const Bytes damaged = image->imageData;
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(operation.name);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(operation.run(*image));
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      std::string("Disk: the image is not written to: ") + damage.expected + "\n");
            EXPECT_EQ(image->imageData, damaged) << "bytes changed";
            EXPECT_FALSE(image->modified);
        }
        EXPECT_EQ(image->readFile("OLD"), Bytes(600, 0x11));
    }
}

// A link of track 0, whatever its sector byte, names no block: the format's own places stand, as on a
// blank image of the earlier layout, which holds no links at all.
TEST(D81LayoutLinks, LinksWhereTheyBelongOrNoLinksTakeEveryWrite) {
    std::unique_ptr<D81> image = diskWithAFile();
    ASSERT_TRUE(image);
    link(*image, {40, 0}, {0, 0});
    link(*image, {40, 1}, {0, 0});
    link(*image, {40, 2}, {0, 0});
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        EXPECT_TRUE(operation.run(*image));
        EXPECT_EQ(image->layoutProblem(), "");
    }
    EXPECT_EQ(image->readFile("NEW"), Bytes(700, 0xEE));
    EXPECT_EQ(image->readFile("COPY"), Bytes(600, 0x11));
    EXPECT_TRUE(image->readFile("OLD").empty());
    EXPECT_TRUE(image->readFile("RENAMED").empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/T64.h"

namespace {

struct T64Load {
    bool ok;
    std::string messages;
};

T64Load loadT64(T64& archive, const std::vector<uint8_t>& bytes) {
    TempTapeFile file(bytes, ".t64");
    testing::internal::CaptureStderr();
    const bool ok = archive.load(file.path(), VideoMode::PAL);
    return {ok, testing::internal::GetCapturedStderr()};
}

std::vector<uint8_t> program(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

}  // namespace

TEST(T64Load, RefusesBadFilesWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const auto data = program(16);
    auto shortFile = makeT64({{1, 0x0801, 0x0811}}, data);
    shortFile.resize(75);
    auto noEntries = makeT64({{1, 0x0801, 0x0811}}, data);
    noEntries[34] = 0;
    const Case cases[] = {
        {"shorter than the header", shortFile, "Error: File too small to contain a valid header.\n"},
        {"bad signature", makeT64({{1, 0x0801, 0x0811}}, data, 0x0101, "C65S tape image file"),
         "Error: Tape file is not a C64 tape!\n"},
        {"bad version", makeT64({{1, 0x0801, 0x0811}}, data, 0x0300), "Error: Invalid tape version!\n"},
        {"no normal entry", makeT64({{0, 0x0801, 0x0811}, {3, 0x0801, 0x0811}}, data),
         "No valid file entry in T64!\n"},
        {"directory count 0", noEntries, "No valid file entry in T64!\n"},
        {"data starts past the end", makeT64({{1, 0x0801, 0x0802, 5000}}, data),
         "Error: T64 entry data lies outside the file (offset 5000, 1 bytes, file size 112 bytes)!\n"},
        {"data ends past the end", makeT64({{1, 0x0801, 0x0812}}, data),
         "Error: T64 entry data lies outside the file (offset 96, 17 bytes, file size 112 bytes)!\n"},
        {"wrapped end past the end", makeT64({{1, 0xC000, 0x0000}}, data),
         "Error: T64 entry data lies outside the file (offset 96, 16384 bytes, file size 112 bytes)!\n"},
    };
    for (const auto& c : cases) {
        T64 archive;
        const auto result = loadT64(archive, c.bytes);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(archive.hasEntry()) << c.what;
        EXPECT_EQ(result.messages, c.message) << c.what;
    }
}

TEST(T64Load, AcceptsSignatureVariantsAndVersions) {
    struct Case {
        std::string signature;
        size_t offset;
        uint16_t version;
    };
    const Case cases[] = {
        {"C64S tape image file", 0, 0x0100}, {"C64 tape image file", 0, 0x0101},
        {"C64S tape image file", 3, 0x0200}, {"C64 tape image file", 13, 0x2020},
    };
    for (const auto& c : cases) {
        T64 archive;
        const auto result = loadT64(archive, makeT64({{1, 0x0801, 0x0811}}, program(16), c.version, c.signature, c.offset));
        EXPECT_TRUE(result.ok) << c.signature << " at " << c.offset << ": " << result.messages;
        EXPECT_EQ(archive.kind(), TapeImageKind::T64);
        EXPECT_EQ(archive.level(), 0);
    }
}

TEST(T64Load, SelectsTheFirstNormalEntry) {
    const auto data = program(32);
    T64 archive;
    const uint32_t dataStart = 64 + 3 * 32;
    ASSERT_TRUE(loadT64(archive, makeT64({{0, 0x1000, 0x1010}, {1, 0xC000, 0xC010, dataStart + 16}, {1, 0x0801, 0x0811}},
                                         data))
                    .ok);
    EXPECT_TRUE(archive.hasEntry());
    EXPECT_EQ(archive.startAddress(), 0xC000);
    EXPECT_EQ(archive.endAddress(), 0xC010);
    EXPECT_EQ(archive.programLength(), 16u);
    ASSERT_GE(archive.entryData().size(), 16u);
    EXPECT_EQ(archive.entryData()[0], data[16]);
}

TEST(T64Load, DataOffsetIsAFull32BitValue) {
    // Offset bytes 00 00 01 00: the program sits at 65536.
    std::vector<uint8_t> data(65536 - 96 + 4, 0);
    data[65536 - 96] = 0xAB;
    T64 archive;
    ASSERT_TRUE(loadT64(archive, makeT64({{1, 0x0801, 0x0805, 65536}}, data)).ok);
    EXPECT_EQ(archive.dataOffset(), 65536u);
    EXPECT_EQ(archive.entryData()[0], 0xAB);
}

TEST(T64Load, EntriesPastTheEndOfTheFileAreNeverRead) {
    auto bytes = makeT64({{1, 0x0801, 0x0801}}, {});
    bytes[34] = 200;   // claims 200 directory slots
    bytes[64] = 0;     // the only real slot is free
    T64 archive;
    const auto result = loadT64(archive, bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages, "No valid file entry in T64!\n");
}

TEST(T64Load, EveryTruncationOfAnArchiveFailsCleanly) {
    const auto full = makeT64({{0, 0x1000, 0x1004}, {1, 0x0801, 0x0811}}, program(16));
    for (size_t size = 0; size < full.size(); ++size) {
        T64 archive;
        const auto result = loadT64(archive, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(size)));
        EXPECT_FALSE(result.ok) << size;
        EXPECT_FALSE(result.messages.empty()) << size;
    }
    T64 archive;
    EXPECT_TRUE(loadT64(archive, full).ok);
}

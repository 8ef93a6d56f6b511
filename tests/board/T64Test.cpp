#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/T64.h"

namespace {

// The load's outcome and its one message (the refusal, or the notice of a file taken), without the
// file's name that ends it. The archive itself prints nothing: the deck's owner reports.
struct T64Load {
    bool ok;
    std::string messages;
};

T64Load loadT64(T64& archive, const std::vector<uint8_t>& bytes) {
    TempTapeFile file(bytes, ".t64");
    testing::internal::CaptureStderr();
    const bool ok = archive.load(file.path(), VideoMode::PAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string message = ok ? archive.notice() : archive.error();
    const std::string named = " (" + file.path() + ")";
    if (!message.empty()) {
        EXPECT_TRUE(message.ends_with(named)) << message;
        message.resize(message.size() - std::min(message.size(), named.size()));
    }
    return {ok, message};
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
        {"shorter than the header", shortFile, "Error: File too small to contain a valid header."},
        {"empty file", {}, "Error: The tape image is empty."},
        {"bad signature", makeT64({{1, 0x0801, 0x0811}}, data, 0x0101, "C65S tape image file"),
         "Error: Tape file is not a C64 tape!"},
        {"C64 without the word tape", makeT64({{1, 0x0801, 0x0811}}, data, 0x0101, "C64S disk image file"),
         "Error: Tape file is not a C64 tape!"},
        {"no normal entry", makeT64({{0, 0x0801, 0x0811}, {3, 0x0801, 0x0811}}, data),
         "Error: No valid file entry in T64!"},
        {"directory count 0", noEntries, "Error: No valid file entry in T64!"},
        {"data starts past the end", makeT64({{1, 0x0801, 0x0802, 5000}}, data),
         "Error: No valid file entry in T64! T64 entry 0 has its data outside the file (offset 5000, file size 112 "
         "bytes)."},
        {"data starts at the end", makeT64({{1, 0x0801, 0x0802, 112}}, data),
         "Error: No valid file entry in T64! T64 entry 0 has its data outside the file (offset 112, file size 112 "
         "bytes)."},
        {"data inside the directory", makeT64({{1, 0x0801, 0x0802, 70}}, data),
         "Error: No valid file entry in T64! T64 entry 0 has its data outside the file (offset 70, file size 112 "
         "bytes)."},
    };
    for (const auto& c : cases) {
        T64 archive;
        const auto result = loadT64(archive, c.bytes);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(archive.hasEntry()) << c.what;
        EXPECT_EQ(result.messages, c.message) << c.what;
    }
}

TEST(T64Load, AcceptsSignatureVariantsAndAnyVersion) {
    struct Case {
        std::string signature;
        size_t offset;
        uint16_t version;
    };
    const Case cases[] = {
        {"C64S tape image file", 0, 0x0100}, {"C64 tape image file", 0, 0x0101},
        {"C64S tape image file", 3, 0x0200}, {"C64 tape image file", 13, 0x2020},
        {"C64S tape file", 0, 0x0101},       {"C64S tape file", 5, 0x0100},
        {"C64S TAPE FILE 1.0", 0, 0x0000},   {"C64 tape image file", 0, 0x0300},
        {"C64S tape image file", 0, 0xFFFF},
    };
    for (const auto& c : cases) {
        T64 archive;
        const auto result = loadT64(archive, makeT64({{1, 0x0801, 0x0811}}, program(16), c.version, c.signature, c.offset));
        EXPECT_TRUE(result.ok) << c.signature << " at " << c.offset << ": " << result.messages;
        EXPECT_EQ(result.messages, "") << c.signature;
        EXPECT_EQ(archive.kind(), TapeImageKind::T64);
        EXPECT_EQ(archive.level(), 0);
    }
}

// Many archives carry $C3C6 (or another wrong value) as every entry's end address: the program's
// length comes from where the next entry's data begins, or from the end of the file.
TEST(T64Load, LengthComesFromTheDataOffsets) {
    struct Case {
        const char* what;
        std::vector<T64Entry> entries;
        size_t dataBytes;
        uint16_t start;
        uint16_t end;
        size_t firstByte;  // index into the data of the program's first byte
        const char* messages;
        uint16_t slotCount = 0;  // 0: as many slots as entries
    };
    const uint32_t two = 64 + 2 * 32;
    const uint32_t three = 64 + 3 * 32;
    const Case cases[] = {
        {"one entry ending at $C3C6", {{1, 0x0801, 0xC3C6}}, 40, 0x0801, 0x0829, 0, ""},
        {"end short of the data is kept for the last entry", {{1, 0x0801, 0x0811}}, 40, 0x0801, 0x0811, 0, ""},
        {"end past the data", {{1, 0x0801, 0x0812}}, 16, 0x0801, 0x0811, 0, ""},
        {"end below the start", {{1, 0xC000, 0x0000}}, 16, 0xC000, 0xC010, 0, ""},
        // Sixteen bits write the end $10000 as $0000: the padding after such a program is not its own.
        {"end $0000 with padding after it", {{1, 0xE000, 0x0000}}, 0x2002, 0xE000, 0x0000, 0, ""},
        {"end $0000 at the end of the file", {{1, 0xE000, 0x0000}}, 0x2000, 0xE000, 0x0000, 0, ""},
        {"two entries ending at $C3C6", {{1, 0x0801, 0xC3C6, two}, {1, 0x1000, 0xC3C6, two + 10}}, 30, 0x0801, 0x080B, 0,
         ""},
        {"directory order differs from data order", {{1, 0x2000, 0xC3C6, two + 12}, {1, 0x0801, 0xC3C6, two}}, 30, 0x2000,
         0x2012, 12, ""},
        {"a snapshot entry bounds the program", {{3, 0x0000, 0x0000, three + 8}, {0, 0, 0, 9}, {1, 0x0801, 0xC3C6}}, 20,
         0x0801, 0x0809, 0, ""},
        {"a shared offset leaves the first entry empty", {{1, 0x1000, 0x1004}, {1, 0x0801, 0xC3C6}}, 8, 0x0801, 0x0809, 0,
         "Warning: T64 entry 0 shares its data offset with entry 1: it holds no bytes."},
        // The slots the header claims run into the program, whose first byte looks like a type.
        {"a slot count past the data", {{1, 0x0801, 0xC3C6}}, 200, 0x0801, 0x08C9, 0, "", 400},
    };
    for (const auto& c : cases) {
        auto bytes = makeT64(c.entries, program(c.dataBytes));
        if (c.slotCount != 0) {
            bytes[34] = uint8_t(c.slotCount);
            bytes[35] = uint8_t(c.slotCount >> 8);
        }
        T64 archive;
        const auto result = loadT64(archive, bytes);
        ASSERT_TRUE(result.ok) << c.what << ": " << result.messages;
        EXPECT_EQ(result.messages, c.messages) << c.what;
        EXPECT_EQ(archive.startAddress(), c.start) << c.what;
        EXPECT_EQ(archive.endAddress(), c.end) << c.what;
        EXPECT_EQ(archive.programLength(), uint16_t(c.end - c.start)) << c.what;
        ASSERT_GE(archive.entryData().size(), archive.programLength()) << c.what;
        EXPECT_EQ(archive.entryData()[0], program(c.dataBytes)[c.firstByte]) << c.what;
    }
}

TEST(T64Load, AProgramNeverExceedsTheAddressSpace) {
    T64 archive;
    ASSERT_TRUE(loadT64(archive, makeT64({{1, 0x0000, 0x0000}}, std::vector<uint8_t>(70000, 0xEA))).ok);
    EXPECT_EQ(archive.programLength(), 0x10000u);
    EXPECT_EQ(archive.endAddress(), 0x0000);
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
    EXPECT_EQ(result.messages, "Error: No valid file entry in T64!");
}

// Cut inside the header or directory a file is refused; cut inside the program it loads the bytes
// that are there.
TEST(T64Load, EveryTruncationOfAnArchiveLoadsWhatIsThere) {
    const auto full = makeT64({{0, 0x1000, 0x1004}, {1, 0x0801, 0x0811}}, program(16));
    const size_t dataStart = 64 + 2 * 32;
    for (size_t size = 0; size < full.size(); ++size) {
        T64 archive;
        const auto result = loadT64(archive, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(size)));
        if (size <= dataStart) {
            EXPECT_FALSE(result.ok) << size;
            EXPECT_FALSE(result.messages.empty()) << size;
        } else {
            ASSERT_TRUE(result.ok) << size << ": " << result.messages;
            EXPECT_EQ(archive.programLength(), size - dataStart) << size;
        }
    }
    T64 archive;
    EXPECT_TRUE(loadT64(archive, full).ok);
    EXPECT_EQ(archive.programLength(), 16u);
}

// However many entries are unusable, the load says so in one line: their count and the first of them.
TEST(T64Load, ManyUnusableEntriesMakeOneMessage) {
    constexpr size_t kSlots = 65535;
    const size_t dataStart = 64 + 32 * kSlots;
    // Every entry's data lies past the end of the file; the file holds one byte after the directory.
    std::vector<T64Entry> outside(kSlots, T64Entry{1, 0x0801, 0x0900, uint32_t(dataStart + 1000)});
    // Every entry points at the same byte: each but the last holds nothing, the last is taken.
    std::vector<T64Entry> shared(kSlots, T64Entry{1, 0x0801, 0x0802, uint32_t(dataStart)});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::string message;
    } cases[] = {
        {"data outside the file", makeT64(outside, {0xEA}), false,
         "Error: No valid file entry in T64! 65535 T64 entries are unusable; the first, entry 0, has its data "
         "outside the file (offset " + std::to_string(dataStart + 1000) + ", file size " +
             std::to_string(dataStart + 1) + " bytes)."},
        {"one shared offset", makeT64(shared, {0xEA}), true,
         "Warning: 65534 T64 entries are unusable; the first, entry 0, shares its data offset with entry 1: it "
         "holds no bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // makeT64 keeps the low byte of the count; the header's 16 bits say 65535.
        std::vector<uint8_t> bytes = c.bytes;
        bytes[34] = bytes[36] = 0xFF;
        bytes[35] = bytes[37] = 0xFF;
        T64 archive;
        const auto result = loadT64(archive, bytes);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.messages, c.message);
        EXPECT_EQ(archive.hasEntry(), c.ok);
        if (c.ok) EXPECT_EQ(archive.programLength(), 1u);
    }
}

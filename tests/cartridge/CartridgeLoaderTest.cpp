/*
 * Writes CRT images to a scratch folder, loads them into a wired port and checks what is refused,
 * what is placed where, and which lines the port then drives. Refusals are tested over a running
 * cartridge by taking a picture before the attempt and comparing it afterwards; that picture
 * includes the mapper's address, so rebuilding an equal cartridge would also count as a change.
 * Accepted images go to fresh ports, where buffers, wiring and kind are compared with the row. The
 * rest covers logging, ignored tails, the kind table, RAM packets and the name of the persistence
 * file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cartridge/CartridgeImageReader.h"
#include "cartridge/FlashPersistence.h"
#include "cartridge/MapperFactory.h"
#include "diagnostics/Logger.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/support/UnsupportedKind.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;
constexpr size_t k16 = 16384;

CrtWriter eightK(uint8_t seed = 0x11) { return CrtWriter().chip(0, 0x8000, CrtWriter::pattern(k8, seed)); }

// Lets the packet's stated length and ROM size disagree with each other and with the bytes that
// follow. The length is 32 bits wide and the ROM size 16, which is why a row can state a length of
// $FFFFFFFF but no such ROM size.
CrtWriter::Packet rawChip(uint16_t load, Bytes data, std::optional<uint32_t> length, std::optional<uint16_t> rom) {
    return {0, 0, load, std::move(data), length, rom};
}

struct Refusal {
    const char* name;
    std::function<Bytes()> image;
    // Searched for as a part of lastError(), so it need not be the whole line. The row doesn't own
    // the text: a string behind it must outlive the row.
    const char* reason;
};

// Every refusal leaves a running 8K cartridge exactly as it was, mapper object included.
TEST(CartridgeLoading, RefusedImagesLeaveTheRunningCartridgeAlone) {
    // Each row spoils one thing in an image. The file header takes 64 bytes, so 63 is one too few,
    // and index 64 is the first letter of the first packet's tag. In the row with 9000 for both
    // sizes just 100 bytes follow, so neither the length nor the ROM size can be used in place of
    // the other.
    const Refusal cases[] = {
        {"63 bytes", [] { Bytes b = eightK().bytes(); b.resize(63); return b; }, "file is not correct size"},
        {"bad signature", [] { return eightK().signature("C64 CARTRIDGE  X").bytes(); }, "not a C64 cartridge"},
        {"header only", [] { return CrtWriter().bytes(); }, "Unable to find a CHIP section"},
        {"a packet header cut short", [] { return eightK().trailing({'C', 'H', 'I', 'P', 0, 0}).bytes(); },
         "not enough space in file to process chip header"},
        {"bad packet tag", [] { Bytes b = eightK().bytes(); b[64] = 'X'; return b; }, "Invalid chip section signature"},
        {"length and size both past the end",
         [] { return CrtWriter().packet(rawChip(0x8000, Bytes(100, 0), 9000, 9000)).bytes(); },
         "larger than ROM data size! payloadLen=9000"},
        {"RAM packet only", [] { return CrtWriter().ram(Bytes(k8, 0)).bytes(); }, "Unable to find a CHIP section"},
        {"generic chip of no ROM's size", [] { return CrtWriter().chip(0, 0x8000, Bytes(3000, 0xAB)).bytes(); },
         "CHIP packet 1 (offset $0040, bank 0, 3000 bytes at $8000): this cartridge places no such packet"},
    };
    std::vector<Refusal> all(std::begin(cases), std::end(cases));
    // Empty when there is no unsupported type to try; the table then simply goes without that row.
    const std::optional<uint16_t> missing = unsupportedHardwareType();
    // Declared outside the if because the added row keeps its c_str(). The string must stay alive
    // and unchanged until the loop below has finished.
    std::string missingReason;
    if (missing) {
        missingReason = std::string(CartridgeKinds::nameOf(CartridgeKinds::ofHardwareType(*missing))) +
                        " cartridges (hardware type " + std::to_string(*missing) + ") are not supported";
        const uint16_t type = *missing;
        all.push_back({"kind without a mapper class yet", [type] { return eightK().hardwareType(type).bytes(); },
                       missingReason.c_str()});
    }
    for (const Refusal& c : all) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        // Seed $5A differs from the default seed of the refused images, so bytes of theirs that
        // reached ROML would show in the picture.
        ASSERT_TRUE(port.load(eightK(0x5A), "running.crt"));
        const CartridgePort::Picture before = port.picture();
        const std::string path = port.dir.file("refused.crt");
        CrtWriter::writeBytes(path, c.image());
        EXPECT_FALSE(port.cartridge.loadCartridge(path));
        const std::string& line = port.cartridge.lastError();
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // One line, opened by "Error: " once: a reason passed on from the packet reader loses its own.
        EXPECT_EQ(line.find("Error: "), 0u) << line;
        // Searching from index 1 steps over the prefix just checked, so a second "Error" further
        // on would be found.
        EXPECT_EQ(line.find("Error", 1), std::string::npos) << line;
        EXPECT_TRUE(port.picture() == before);
    }
}

TEST(CartridgeLoading, UnreadableAndOversizedFilesChangeNothing) {
    CartridgePort port;
    ASSERT_TRUE(port.load(eightK()));
    const CartridgePort::Picture before = port.picture();
    // A file that can't be opened throws, whereas a file that is read and found bad returns false.
    // Callers have to handle both.
    EXPECT_THROW(port.cartridge.loadCartridge(port.dir.file("missing.crt")), std::runtime_error);
    EXPECT_TRUE(port.picture() == before);

    // A sparse file over 16 MiB is refused by its size alone.
    const std::string huge = port.dir.file("huge.crt");
    eightK().writeTo(huge);
    // One byte past the limit, the smallest size that must be refused.
    std::filesystem::resize_file(huge, CartridgeImageReader::kMaxImageSize + 1);
    EXPECT_FALSE(port.cartridge.loadCartridge(huge));
    // The zeros added behind the packet could be refused for another reason, so the text has to
    // show that the size was the cause.
    EXPECT_NE(port.cartridge.lastError().find("16 MiB"), std::string::npos);
    EXPECT_TRUE(port.picture() == before);
}

struct Accepted {
    const char* name;
    // A function rather than a finished image, so each is built when its row runs. The lambdas
    // capture the chip data by reference, so chipA and chip16 must outlive the table.
    std::function<CrtWriter()> image;
    MapperKind kind;
    CartridgeWiringMode wiring;
    std::function<void(const CartridgePort&)> check;
};

TEST(CartridgeLoading, AcceptedImagesPlaceTheirFirstBank) {
    const Bytes chipA = CrtWriter::pattern(k8, 0x21);
    const Bytes chip16 = CrtWriter::pattern(k16, 0x42);
    // The offset in a buffer is the load address minus the window's start: $9000 - $8000 = $1000,
    // so 4 KB there fill $1000-$1FFF and byte $0FFF stays zero. $F000 lies at the same offset from
    // $E000. In the Ocean row bank 5 comes first in the file, yet bank 2 must be current, because
    // the lowest number decides and not the packet order.
    const Accepted cases[] = {
        {"packet length 16 with ROM size 8192",
         [&] { return CrtWriter().packet(rawChip(0x8000, chipA, 16, 8192)); }, MapperKind::Generic,
         CartridgeWiringMode::EightK, [&](const CartridgePort& p) { EXPECT_EQ(p.memory.cartLo, chipA); }},
        {"packet length $FFFFFFFF falls back to the ROM size",
         [&] { return CrtWriter().packet(rawChip(0x8000, chipA, 0xFFFFFFFFu, 8192)); }, MapperKind::Generic,
         CartridgeWiringMode::EightK, [&](const CartridgePort& p) { EXPECT_EQ(p.memory.cartLo, chipA); }},
        {"lowest bank is current",
         [&] { return CrtWriter().hardwareType(5).chip(5, 0x8000, Bytes(k8, 5)).chip(2, 0x8000, chipA); },
         MapperKind::Ocean, CartridgeWiringMode::EightK, [&](const CartridgePort& p) {
             EXPECT_EQ(p.cartridge.currentBank, 2);
             EXPECT_EQ(p.memory.cartLo, chipA);
             EXPECT_EQ(p.cartridge.countBanks(), 2);
         }},
        {"hardware type 24 has no mapper", [&] { return eightK().hardwareType(24); }, MapperKind::None,
         CartridgeWiringMode::EightK, [&](const CartridgePort& p) { EXPECT_EQ(p.cartridge.mapper, nullptr); }},
        {"no mapper: 16 KB at $8000 runs on from ROML into ROMH",
         [&] { return CrtWriter().hardwareType(24).lines(0, 0).chip(0, 0x8000, chip16); }, MapperKind::None,
         CartridgeWiringMode::SixteenK, [&](const CartridgePort& p) {
             EXPECT_TRUE(std::equal(chip16.begin(), chip16.begin() + k8, p.memory.cartLo.begin()));
             EXPECT_TRUE(std::equal(chip16.begin() + k8, chip16.end(), p.memory.cartHi.begin()));
         }},
        {"no mapper: 4 KB at $9000 lands in ROML's upper half",
         [&] { return CrtWriter().hardwareType(24).chip(0, 0x9000, Bytes(4096, 0xC4)); }, MapperKind::None,
         CartridgeWiringMode::EightK, [&](const CartridgePort& p) {
             EXPECT_EQ(p.memory.cartLo[0x1000], 0xC4);
             EXPECT_EQ(p.memory.cartLo[0x0FFF], 0x00);
         }},
        {"no mapper: 8 KB at $E000 goes to the Ultimax buffer",
         [&] { return CrtWriter().hardwareType(24).lines(1, 0).chip(0, 0xE000, chipA); }, MapperKind::None,
         CartridgeWiringMode::Ultimax, [&](const CartridgePort& p) { EXPECT_EQ(p.memory.cartHiE000, chipA); }},
        {"no mapper: 4 KB at $F000 fills the Ultimax buffer's upper half",
         [&] { return CrtWriter().hardwareType(24).lines(1, 0).chip(0, 0xF000, Bytes(4096, 0xC3)); },
         MapperKind::None, CartridgeWiringMode::Ultimax, [&](const CartridgePort& p) {
             EXPECT_EQ(p.memory.cartHiE000[0x1000], 0xC3);
             EXPECT_EQ(p.memory.cartHiE000[0x0FFF], 0x00);
         }},
        {"type 36 is the Retro Replay, by name",
         [&] { return eightK(); }, MapperKind::Generic, CartridgeWiringMode::EightK, [](const CartridgePort& p) {
             EXPECT_EQ(CartridgeKinds::nameOf(CartridgeKinds::ofHardwareType(36)), "Retro Replay (Subtype 1: Nordic Replay)");
             EXPECT_EQ(p.cartridge.mapperName(), "Generic 8K/16K");
         }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(c.image())) << port.cartridge.lastError();
        EXPECT_EQ(port.cartridge.mapperKind, c.kind);
        EXPECT_EQ(port.cartridge.wiringMode, c.wiring);
        c.check(port);
    }
}

TEST(CartridgeLoading, PacketLengthMismatchIsLoggedWhileLoggingIsOn) {
    CartridgePort port;
    const std::string logPath = port.dir.file("debug.txt");
    {
        Logger logger(logPath);
        // The port holds a plain pointer to a logger that lives in this block, so the pointer is
        // cleared before the block ends.
        port.cartridge.logger = &logger;
        port.cartridge.loggingEnabled = true;
        ASSERT_TRUE(port.load(CrtWriter().packet(rawChip(0x8000, Bytes(k8, 1), 16, 8192))));
        // Set again so that the second load logs whatever the first one did to the flag.
        port.cartridge.loggingEnabled = true;
        // Three bytes that begin like a packet tag count as a packet cut short and refuse the
        // image, unlike the tails in the next test.
        EXPECT_FALSE(port.load(CrtWriter().chip(0, 0x8000, Bytes(64, 0)).trailing({'C', 'H', 'I'}), "bad.crt"));
        logger.flush();
        port.cartridge.logger = nullptr;
    }
    const std::string log = readWholeFile(logPath);
    // 8208 is the 16-byte packet header plus 8192 bytes of ROM. The stated 16 covers the header
    // alone, so the ROM size is used.
    EXPECT_NE(log.find("Warning: CHIP packetLength mismatch. Expected 8208 got 16 (romSize=8192, usingPayloadLen=8192)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Error: not enough space in file to process chip header!"), std::string::npos) << log;
}

// Real images end with a few bytes after their last packet: the tail is passed over with a note, the
// packets load as they are.
TEST(CartridgeLoading, ATailShorterThanAPacketHeaderIsIgnoredWithANote) {
    // Lengths 1, 3 and 15 stay below the 16 bytes of a packet header, and none of these tails
    // starts with the letters of a packet tag.
    for (const Bytes& tail : {Bytes{0}, Bytes{1, 2, 3}, Bytes(15, 0xFF)}) {
        SCOPED_TRACE(tail.size());
        CartridgePort port;
        testing::internal::CaptureStderr();
        const bool loaded = port.load(eightK(0x5A).trailing(tail), "tail.crt");
        // Fetched before the assertion, which would leave the test with the capture still running.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << port.cartridge.lastError();
        const std::string note = "Note: ignoring " + std::to_string(tail.size()) +
                                 (tail.size() == 1 ? " byte" : " bytes") + " after the last CHIP packet";
        EXPECT_NE(err.find(note), std::string::npos) << err;
        CartridgePort plain;
        ASSERT_TRUE(plain.load(eightK(0x5A), "plain.crt"));
        // Compared field by field, since two live ports hold different mapper objects and the
        // whole pictures could never be equal.
        const CartridgePort::Picture got = port.picture(), want = plain.picture();
        EXPECT_EQ(got.chips, want.chips);
        EXPECT_EQ(got.roml, want.roml);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.wiring, want.wiring);
    }
}

// Header line bytes against chip evidence.
TEST(CartridgeLoading, WiringFollowsHeaderLinesThenChips) {
    struct Case {
        uint8_t exrom, game;
        uint16_t load;
        size_t size;
        CartridgeWiringMode mode;
        bool exromLine, gameLine;
        uint16_t type = 0;  // a chip the generic cartridge would not show goes on one that shows it
    };
    // With a 0 in either header byte the header decides: 0/0 is 16K, 0/1 is 8K, 1/0 is Ultimax.
    // With 1/1 the chip decides: 8 KB at $8000 gives 8K, while 16 KB there or a chip at $A000
    // gives 16K. A lone $E000 chip leaves both lines high. The 7/9 row shows that other nonzero
    // bytes are treated like 1.
    const Case cases[] = {
        {0, 0, 0x8000, k8, CartridgeWiringMode::SixteenK, false, false},
        {0, 1, 0x8000, k8, CartridgeWiringMode::EightK, false, true},
        {1, 0, 0xE000, k8, CartridgeWiringMode::Ultimax, true, false},
        {1, 1, 0x8000, k8, CartridgeWiringMode::EightK, false, true},
        {1, 1, 0x8000, k16, CartridgeWiringMode::SixteenK, false, false},
        {1, 1, 0xA000, k8, CartridgeWiringMode::SixteenK, false, false},
        {1, 1, 0xE000, k8, CartridgeWiringMode::None, true, true, 14},
        {7, 9, 0x8000, k16, CartridgeWiringMode::SixteenK, false, false},
    };
    for (const Case& c : cases) {
        // int() makes the uint8_t values print as numbers rather than characters. std::hex stays
        // in force until std::dec, which the size needs.
        SCOPED_TRACE(testing::Message() << "EXROM " << int(c.exrom) << " GAME " << int(c.game) << " chip $" << std::hex
                                        << c.load << " size " << std::dec << c.size);
        CartridgePort port;
        ASSERT_TRUE(port.load(CrtWriter().hardwareType(c.type).lines(c.exrom, c.game).chip(0, c.load, Bytes(c.size, 0xEA))))
            << port.cartridge.lastError();
        EXPECT_EQ(port.cartridge.wiringMode, c.mode);
        EXPECT_EQ(port.cartridge.exromLine, c.exromLine);
        EXPECT_EQ(port.cartridge.gameLine, c.gameLine);
    }
}

TEST(CartridgeLoading, HardwareTypeTableAndNames) {
    struct Case {
        uint16_t type;
        MapperKind kind;
        const char* name;
    };
    const Case cases[] = {
        {0, MapperKind::Generic, "Generic 8K/16K"},       {20, MapperKind::SuperSnapshotV5, "Super SnapShot V5"},
        {24, MapperKind::None, "Unknown cartridge format"}, {28, MapperKind::MikroAssembler, "Mikro Assembler"},
        {32, MapperKind::EasyFlash, "EasyFlash"},          {39, MapperKind::IDE64, "IDE64"},
        {40, MapperKind::SuperSnapshotV4, "Super Snapshot V4"}, {60, MapperKind::GMod2, "Gmod2"},
        {61, MapperKind::None, "Unknown cartridge format"}, {77, MapperKind::FreezeFrameMK2, "Freeze Frame MK2"},
        {78, MapperKind::None, "Unknown cartridge format"}, {0xFFFF, MapperKind::None, "Unknown cartridge format"},
        {53, MapperKind::Pagefox, "Pagefox"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CartridgeKinds::ofHardwareType(c.type), c.kind) << c.type;
        EXPECT_EQ(CartridgeKinds::nameOf(c.kind), c.name) << c.type;
    }
    // A value without a name gets plain "Unknown", which differs from the "Unknown cartridge
    // format" of MapperKind::None.
    EXPECT_EQ(CartridgeKinds::nameOf(static_cast<MapperKind>(38)), "Unknown");
}

TEST(CartridgeLoading, RamPacketKeptOrReplacedByTheKindsRam) {
    CartridgePort port;
    ASSERT_TRUE(port.load(eightK().ram(Bytes(k8, 0x77))));
    EXPECT_TRUE(port.cartridge.hasRam);
    EXPECT_EQ(port.cartridge.cartRam, Bytes(k8, 0x77));
    // The RAM packet is as large as the ROM, so adding it in would give 16384 here.
    EXPECT_EQ(port.cartridge.romSize, k8);
}

TEST(CartridgeLoading, PersistencePathReplacesTheExtension) {
    EXPECT_EQ(FlashPersistence::pathFor("games/test.crt"), "games/test.cartpersist");
    EXPECT_EQ(FlashPersistence::pathFor("games/readme"), "games/readme.cartpersist");
    // Just the last extension is replaced: ".tar" stays, and so does the dot in the folder name. A
    // name without an extension, as above, has the new one appended.
    EXPECT_EQ(FlashPersistence::pathFor("a.b/c.tar.crt"), "a.b/c.tar.cartpersist");
}

}  // namespace

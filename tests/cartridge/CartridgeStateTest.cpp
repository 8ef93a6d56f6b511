/*
 * Saves cartridges as "CART" chunks, loads them into other ports and checks that good chunks
 * restore everything and bad ones change nothing. CartChunk writes the fields by hand, so a test
 * can spoil one of them while the rest stay valid; other tests take a real save and alter its
 * bytes. Refusals are judged by the port's picture before and after, mapper address included. The
 * image inside a state must pass the checks of an insertion, and a replaced cartridge is kept so
 * that it can be brought back once.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cartridge/GenericMapper.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;

// The fields of a "CART" chunk, so that tests can write any variation of one.
struct CartChunk {
    uint32_t version = 2;
    uint8_t bank = 0;
    uint8_t wiring = 2;
    uint16_t kind = 0;
    Bytes image;
    bool game = false, exrom = false, hasRam = false;
    Bytes ram{};
    uint8_t pendingWrites = 0;  // from version 3 on
    std::vector<std::pair<std::string, Bytes>> nested{};

    // The order of writes is the chunk's layout, and two fields are conditional: RAM follows when
    // hasRam is set, and the pending write count exists from version 3 on. Nested chunks go in
    // before the outer endChunk(), so they count towards the length of "CART".
    Bytes file() const {
        StateWriter w;
        w.beginFile();
        w.beginChunk("CART");
        w.writeU32(version);
        w.writeU8(bank);
        w.writeU8(wiring);
        w.writeU16(kind);
        w.writeByteVector(image);
        w.writeBool(game);
        w.writeBool(exrom);
        w.writeBool(hasRam);
        if (hasRam) w.writeByteVector(ram);
        if (version >= 3) w.writeU8(pendingWrites);
        for (const auto& [tag, payload] : nested) {
            w.beginChunk(tag);
            w.writeBytes(payload.data(), payload.size());
            w.endChunk();
        }
        w.endChunk();
        return w.buffer();
    }
};

CrtWriter sixteenK() {
    return CrtWriter().lines(0, 0).chip(0, 0x8000, CrtWriter::pattern(2 * k8, 9));
}

TEST(CartridgeState, GenericSixteenKRoundTrips) {
    CartridgePort source;
    ASSERT_TRUE(source.load(sixteenK()));
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saved));
    EXPECT_EQ(target.cartridge.image, source.cartridge.image);
    EXPECT_EQ(target.cartridge.wiringMode, CartridgeWiringMode::SixteenK);
    EXPECT_FALSE(target.cartridge.exromLine);
    EXPECT_FALSE(target.cartridge.gameLine);
    ASSERT_NE(dynamic_cast<GenericMapper*>(target.cartridge.mapper.get()), nullptr);
    EXPECT_EQ(target.memory.cartLo, source.memory.cartLo);
    EXPECT_EQ(target.memory.cartHi, source.memory.cartHi);
    // Saving the restored port must give the same bytes, which also covers fields not compared one
    // by one above.
    EXPECT_EQ(saveCart(target.cartridge), saved);
}

TEST(CartridgeState, SavedBankOneImageLoadsAgain) {
    CartridgePort source;
    // There is no bank 0 in this image, so a load that assumed one would find nothing to place.
    // The saved bank 1 has to be accepted because a chip carries it.
    ASSERT_TRUE(source.load(CrtWriter().hardwareType(5).chip(1, 0x8000, Bytes(k8, 0x41))));
    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saveCart(source.cartridge)));
    EXPECT_EQ(target.cartridge.currentBank, 1);
    EXPECT_EQ(target.memory.cartLo, Bytes(k8, 0x41));
}

TEST(CartridgeState, ForeignNestedChunkIsSkipped) {
    CartridgePort source;
    ASSERT_TRUE(source.load(sixteenK()));
    // Version 2, bank 0, wiring 2 and kind 0, the values that go with sixteenK().
    CartChunk chunk{2, 0, 2, 0, source.cartridge.image};
    chunk.nested.push_back({"XYZW", Bytes{1, 2, 3, 4, 5}});
    CartridgePort target;
    EXPECT_TRUE(loadCart(target.cartridge, chunk.file()));
    EXPECT_EQ(target.memory.cartHi, source.memory.cartHi);
}

// Each damaged chunk is refused whole: the running cartridge, its mapper object and the buffers stay.
TEST(CartridgeState, DamagedChunksLeaveThePortAsItWas) {
    // A valid image, so that a row changing another field is refused for that field alone.
    const Bytes good = sixteenK().bytes();
    Bytes cutImage = good;
    cutImage.resize(good.size() - 100);
    struct Case {
        const char* name;
        CartChunk chunk;
    };
    // The values follow the order of CartChunk's fields: version, bank, wiring, kind, image. The
    // freeze row runs on to the last number, 4, and uses version 3, since a version 2 chunk would
    // not contain that field. Bank 3 is refused because the image has chips for bank 0 alone.
    const Case cases[] = {
        {"version 1", {1, 0, 2, 0, good}},
        {"version 4", {4, 0, 2, 0, good}},
        {"a pending freeze of four write cycles", {3, 0, 2, 0, good, false, false, false, {}, 4}},
        {"wiring 4", {2, 0, 4, 0, good}},
        {"image shorter than a header", {2, 0, 2, 0, Bytes(63, 0)}},
        {"image whose packet runs past its end", {2, 0, 2, 0, cutImage}},
        {"kind without a mapper class yet", {2, 0, 2, 1, good}},
        {"bank without chips", {2, 3, 2, 0, good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x99))));
        const CartridgePort::Picture before = port.picture();
        EXPECT_FALSE(loadCart(port.cartridge, c.chunk.file()));
        EXPECT_TRUE(port.picture() == before);
    }
    // A chunk cut inside its fields.
    CartridgePort port;
    ASSERT_TRUE(port.load(sixteenK()));
    const CartridgePort::Picture before = port.picture();
    Bytes file = CartChunk{2, 0, 2, 0, good}.file();
    // Eight bytes of file header, then eight of chunk header: the tag at 8 to 11 and the length at
    // 12 to 15. The payload starts at 16.
    const size_t payloadStart = 8 + 8;
    // Version, bank, wiring and kind take 4 + 1 + 1 + 2 = 8 of the 20 bytes left, so the cut falls
    // inside the image.
    file.resize(payloadStart + 20);
    const uint32_t length = 20;
    // Writes the shorter length, low byte first, so that the chunk agrees with the size of the
    // file. The refusal then has to come from the fields running out, not from a chunk longer than
    // its file.
    for (int i = 0; i < 4; ++i) file[12 + i] = uint8_t(length >> (8 * i));
    EXPECT_FALSE(loadCart(port.cartridge, file));
    EXPECT_TRUE(port.picture() == before);
}

// A state's image is checked as an inserted one is: refused for the same reason, the port unchanged.
TEST(CartridgeState, ImagesAnInsertionRefusesAreRefusedInAState) {
    // Each number is the kind written into the chunk beside the image. Bank 256 doesn't fit the
    // 8-bit current bank and would wrap to 0. The 4 KB chip at $9000 overlaps the 8 KB chip, which
    // covers $8000-$9FFF.
    const std::pair<uint16_t, CrtWriter> images[] = {
        {0, CrtWriter().chip(0, 0x8000, Bytes(k8, 1)).chip(256, 0x8000, Bytes(k8, 2))},
        {0, CrtWriter().chip(0, 0x8000, Bytes(k8, 1)).chip(0, 0x9000, Bytes(4096, 2))},
        {5, CrtWriter().hardwareType(5).packet({0xFFFF, 0, 0x8000, Bytes(k8, 1)})},
        {36, CrtWriter().hardwareType(65535).chip(0, 0x8000, Bytes(k8, 1))},
    };
    for (const auto& [kind, image] : images) {
        CartridgePort inserted;
        EXPECT_FALSE(inserted.load(image));
        SCOPED_TRACE(inserted.cartridge.lastError());
        CartridgePort port;
        ASSERT_TRUE(port.load(sixteenK()));
        const CartridgePort::Picture before = port.picture();
        EXPECT_FALSE(loadCart(port.cartridge, CartChunk{2, 0, 1, kind, image.bytes()}.file()));
        // The state says why once, without the insertion's "Error: ".
        const std::string reason = inserted.cartridge.lastError();
        // Checked with a fatal assertion, as substr(7) below drops the seven characters of "Error:
        // " and would throw on a shorter string.
        ASSERT_EQ(reason.rfind("Error: ", 0), 0u);
        EXPECT_EQ(port.cartridge.lastError(), "CART: " + reason.substr(7));
        EXPECT_TRUE(port.picture() == before);
    }
}

TEST(CartridgeState, EmptyPortRoundTripsAndReplacedCartridgeCanComeBack) {
    CartridgePort empty;
    const Bytes emptySave = saveCart(empty.cartridge);

    CartridgePort port;
    ASSERT_TRUE(port.load(sixteenK()));
    const CartridgePort::Picture before = port.picture();
    // An empty port's save is a valid state: loading it takes the cartridge out and leaves both
    // lines high.
    ASSERT_TRUE(loadCart(port.cartridge, emptySave));
    EXPECT_EQ(port.cartridge.mapper, nullptr);
    EXPECT_TRUE(port.cartridge.chips.empty());
    EXPECT_TRUE(port.cartridge.exromLine);
    EXPECT_TRUE(port.cartridge.gameLine);
    EXPECT_EQ(saveCart(port.cartridge), emptySave);

    // The machine's load was refused later on: the same mapper object comes back.
    EXPECT_TRUE(port.cartridge.restoreReplaced());
    // The picture compares the mapper's address, so the replaced object itself must have been
    // kept; building it again from the image would fail here.
    EXPECT_TRUE(port.picture() == before);
    // The first call used up the kept cartridge, so there is nothing left to bring back.
    EXPECT_FALSE(port.cartridge.restoreReplaced());
}

// A bank field of a mapper's own chunk past the banks its register selects is refused naming the
// field (it was saved back as it came), over a running cartridge that stays as it was. The mapper's
// chunk ends the file, so its fields are counted from the end.
TEST(CartridgeState, MapperBankFieldsPastTheRegisterAreRefused) {
    struct Row {
        const char* name;
        uint16_t type;
        size_t fromEnd;  // the field's place, 1 for the chunk's last byte
        uint8_t value;
        const char* refusal;
    };
    // A field's distance from the end depends on the mapper: type 50 has its saved bank last and
    // its placed bank before it, while type 30 has one more byte behind both.
    const Row rows[] = {
        {"Action Replay's saved bank", 1, 1, 4, "its field saved bank holds 4, out of range"},
        {"Action Replay 2's placed bank", 50, 2, 2, "its field placed bank holds 2, out of range"},
        {"Action Replay 2's saved bank", 50, 1, 200, "its field saved bank holds 200, out of range"},
        {"Action Replay 3's saved bank", 35, 1, 2, "its field saved bank holds 2, out of range"},
        {"Action Replay 4's placed bank", 30, 3, 4, "its field placed bank holds 4, out of range"},
        {"Action Replay 4's saved bank", 30, 2, 200, "its field saved bank holds 200, out of range"},
        {"Atomic Power's saved bank", 9, 1, 4, "its field saved bank holds 4, out of range"},
        {"Ross's bank register", 23, 1, 2, "its field bank register holds 2, out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort source;
        // Ross's banks are 16 KB, in 16K mode; the freezers' 8 KB.
        const bool sixteen = row.type == 23;
        CrtWriter image = CrtWriter().hardwareType(row.type).lines(0, sixteen ? 0 : 1);
        for (uint16_t bank = 0; bank < 2; ++bank) {
            image.chip(bank, 0x8000, CrtWriter::pattern(sixteen ? 2 * k8 : k8, uint8_t(bank)));
        }
        ASSERT_TRUE(source.load(image)) << source.cartridge.lastError();
        Bytes hostile = saveCart(source.cartridge);
        // Starting from a real save keeps the rest of the chunk valid, so this one byte must cause
        // the refusal. A distance of 1 gives size() - 1, the last byte.
        hostile.at(hostile.size() - row.fromEnd) = row.value;

        CartridgePort port;
        ASSERT_TRUE(port.load(sixteenK()));
        const CartridgePort::Picture before = port.picture();
        // Read here rather than through loadCart(), because the refusal text is taken from the
        // reader afterwards.
        StateReader reader;
        reader.loadBuffer(hostile);
        ChunkHeader header;
        ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
        EXPECT_FALSE(port.cartridge.loadState(header, reader));
        EXPECT_EQ(reader.refusal(), row.refusal);
        EXPECT_TRUE(port.picture() == before);
    }
}

}  // namespace

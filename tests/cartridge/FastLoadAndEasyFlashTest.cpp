/*
 * Runs cartridge images built in memory through a cartridge port and checks the lines, the visible
 * ROM and the I/O answers they give. A table covers plain register accesses: a row names an image,
 * the accesses to play and the picture expected afterwards. What a row cannot express has its own
 * test: the Epyx countdown, the EasyFlash jumper, the image file on disk and an older state chunk.
 * Several tests carry a saved state into a fresh port, so that whatever is checked there must have
 * come from the state alone.
 */
#include <gtest/gtest.h>

#include "cartridge/EasyFlashMapper.h"
#include "cartridge/EpyxFastloadMapper.h"
#include "tests/cartridge/MapperTable.h"

// Epyx Fastload (visible for a while after an I/O1 access), Warp Speed (ROM mirrored in I/O) and
// EasyFlash (bank and control registers, I/O RAM; its flash writing has its own test).

namespace {

using namespace mappertable;

// Expected values are taken from this array by offset, such as kWarpRom[0x1E10] for $DE10 and
// kWarpRom[0x2000] for the upper half, so they follow the data.
const Bytes kWarpRom = CrtWriter::pattern(k16, 9);

CrtWriter epyx() { return CrtWriter().hardwareType(10).chip(0, 0x8000, tagged(7, k8)); }
CrtWriter warp() { return CrtWriter().hardwareType(16).lines(0, 0).chip(0, 0x8000, kWarpRom); }
// Each bank gets two 8 KB chips, the upper one tagged with the bank number and kHigh. Bank 2 thus
// shows 2 low and 2 | kHigh high, and a wrong bank or half changes the tag.
CrtWriter easyFlash() {
    CrtWriter image;
    image.hardwareType(32).lines(1, 0);
    for (uint8_t b = 0; b < 4; ++b) image.chip(b, 0x8000, tagged(b, k8)).chip(b, 0xA000, tagged(b | kHigh, k8));
    return image;
}

// After the accesses come the EXROM and GAME levels (false is low), the tags in the ROM windows,
// the byte read at $8000 and the I/O answer, -1 for none. The EasyFlash rows follow from the
// control bits: bit 1 pulls EXROM low, bit 2 hands GAME to bit 0. So $06 gives EXROM low and GAME
// high, which is 8K.
std::vector<Case> cases() {
    const uint8_t ff = 0xFF;
    return {
        {"Epyx starts switched off", epyx(), {}, true, true, 7, ff, 7, kRamMarker},
        {"Epyx read $DE00 shows the ROM in 8K", epyx(), {rd(0xDE00)}, false, true, 7, ff, 7, 7, -1},
        {"Epyx write $DEFF shows the ROM", epyx(), {wr(0xDEFF, 0)}, false, true, 7, ff, 7, 7},
        {"Epyx read $DF00 arms nothing", epyx(), {rd(0xDF00)}, true, true, 7, ff, 7, kRamMarker, -1},
        {"Warp Speed $DE10 answers ROM byte $1E10", warp(), {rd(0xDE10)}, false, false, kWarpRom[0], kWarpRom[0x2000],
         ff, kWarpRom[0], kWarpRom[0x1E10]},
        {"Warp Speed $DF00 write blanks, keeps lines and I/O", warp(), {wr(0xDF00, 0), rd(0xDFFF)}, false, false, ff, ff,
         ff, ff, kWarpRom[0x1FFF]},
        {"Warp Speed $DE00 write restores", warp(), {wr(0xDF00, 0), wr(0xDE00, 0)}, false, false, kWarpRom[0],
         kWarpRom[0x2000], ff, kWarpRom[0]},
        {"EasyFlash starts in Ultimax from bank 0; $DE02 is write-only", easyFlash(), {rd(0xDE02)}, true, false, 0,
         kHigh, kHigh, std::nullopt, -1},
        {"EasyFlash $07 gives 16K", easyFlash(), {wr(0xDE02, 0x07), rd(0xDE00)}, false, false, 0, kHigh, kHigh, 0,
         -1},
        {"EasyFlash $04 releases both", easyFlash(), {wr(0xDE02, 0x04)}, true, true, 0, kHigh, kHigh, kRamMarker},
        {"EasyFlash $06 is 8K", easyFlash(), {wr(0xDE02, 0x06)}, false, true, 0, kHigh, kHigh, 0},
        {"EasyFlash $00: the boot jumper holds GAME low", easyFlash(), {wr(0xDE02, 0x07), wr(0xDE02, 0x00)}, true, false,
         0, kHigh, kHigh},
        {"EasyFlash $02: EXROM low, GAME from the jumper: 16K", easyFlash(), {wr(0xDE02, 0x04), wr(0xDE02, 0x02)}, false,
         false, 0, kHigh, kHigh, 0},
        {"EasyFlash a reset clears bank and control", easyFlash(), {wr(0xDE02, 0x06), wr(0xDE00, 0x02)}, true, false, 2,
         2 | kHigh, 2 | kHigh, std::nullopt, -2, true},
        {"EasyFlash $02 after $05 keeps GAME low: 16K", easyFlash(), {wr(0xDE02, 0x05), wr(0xDE02, 0x02)}, false, false, 0,
         kHigh, kHigh, 0},
        {"EasyFlash $41 to $DE00 selects bank 1", easyFlash(), {wr(0xDE00, 0x41), wr(0xDE01, 0x03)}, true, false, 1,
         1 | kHigh, 1 | kHigh},
        {"EasyFlash $DF10 round-trips", easyFlash(), {wr(0xDF10, 0x77), rd(0xDF10)}, true, false, 0, kHigh, kHigh,
         std::nullopt, 0x77},
        {"EasyFlash write to $8000 does not reach the flash", easyFlash(), {wr(0xDE02, 0x07), wr(0x8000, 0x12), rd(0x8000)},
         false, false, 0, kHigh, kHigh, 0, 0},
    };
}

TEST(FastLoadAndEasyFlash, RegisterAccessesGiveTheMappingAndSurviveAStateRoundTrip) { checkTable(cases()); }

// The read of $DE00 gives the ROM 512 cycles: it still shows after 511 and is gone after 512. One
// tick may carry many cycles, so 500 + 30 oversteps the end by 18 and must still switch off
// instead of wrapping.
TEST(FastLoadAndEasyFlash, EpyxSwitchesOffWhenItsTimeRunsOut) {
    struct Row {
        const char* name;
        std::vector<uint32_t> ticks;  // after one read of $DE00
        bool romVisible;
    };
    const Row rows[] = {
        {"511 one-cycle ticks", std::vector<uint32_t>(511, 1), true},
        {"the 512th one-cycle tick", std::vector<uint32_t>(512, 1), false},
        {"500 cycles", {500}, true},
        {"530 cycles", {500, 30}, false},
        {"412 then 600: no carry-over", {412, 600}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort port;
        // The RAM under the ROM is marked first, so the read at $8000 tells the ROM's 7 from the
        // memory below it once EXROM is released.
        port.memory.write(0x8000, kRamMarker);
        ASSERT_TRUE(port.load(epyx()));
        port.cartridge.readIO(0xDE00);
        ASSERT_NE(port.cartridge.tickingMapper, nullptr);
        for (uint32_t cycles : row.ticks) port.cartridge.tickingMapper->tick(cycles);
        EXPECT_EQ(port.memory.read(0x8000), row.romVisible ? 7 : kRamMarker);
        EXPECT_EQ(port.cartridge.exromLine, !row.romVisible);
    }
}

TEST(FastLoadAndEasyFlash, EpyxStateResumesTheCountdownAndRefusesAnImpossibleOne) {
    CartridgePort port;
    ASSERT_TRUE(port.load(epyx()));
    port.cartridge.readIO(0xDE00);
    port.cartridge.tickingMapper->tick(500);
    const Bytes saved = saveCart(port.cartridge);

    CartridgePort fresh;
    ASSERT_TRUE(loadCart(fresh.cartridge, saved));
    auto* mapper = dynamic_cast<EpyxFastloadMapper*>(fresh.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    // 512 - 500 leaves 12 cycles. Eleven more keep EXROM low and the twelfth releases it, so the
    // restored count is live and not just a copied number.
    EXPECT_EQ(mapper->countdown, 12);
    fresh.cartridge.tickingMapper->tick(11);
    EXPECT_FALSE(fresh.cartridge.exromLine);
    fresh.cartridge.tickingMapper->tick(1);
    EXPECT_TRUE(fresh.cartridge.exromLine);

    mapper->countdown = 3000;  // what no running cartridge can reach
    const Bytes damaged = saveCart(fresh.cartridge);
    // The target already holds another type of cartridge, which makes a half-applied load visible:
    // the picture taken before the refused load must equal the one after it.
    CartridgePort target;
    ASSERT_TRUE(target.load(easyFlash()));
    const CartridgePort::Picture before = target.picture();
    EXPECT_FALSE(loadCart(target.cartridge, damaged));
    EXPECT_TRUE(target.picture() == before);
}

TEST(FastLoadAndEasyFlash, WarpSpeedIoShowsTheRomEvenWhenLoadedDisabled) {
    CartridgePort port;
    ASSERT_TRUE(port.load(warp()));
    // Blanks the ROM windows before saving. The fresh port must then answer I/O from the ROM in
    // the state while its lower window stays filled with $FF.
    port.memory.write(0xDF00, 0);
    const Bytes saved = saveCart(port.cartridge);
    CartridgePort fresh;
    ASSERT_TRUE(loadCart(fresh.cartridge, saved));
    EXPECT_EQ(fresh.cartridge.readIO(0xDE00), kWarpRom[0x1E00]);
    EXPECT_EQ(fresh.memory.cartLo, Bytes(k8, 0xFF));

    CartridgePort without;  // no 16 KB chip: no bank can be placed, so the attach is refused
    EXPECT_FALSE(without.load(CrtWriter().hardwareType(16).chip(0, 0x8000, tagged(1, k8)).chip(0, 0xA000, tagged(2, k8))));
    EXPECT_EQ(without.cartridge.mapper, nullptr);
}

TEST(FastLoadAndEasyFlash, EasyFlashLeavesItsImageAloneUnlessFlashedAndKeepsIoRamInAState) {
    CartridgePort port;
    ASSERT_TRUE(port.load(easyFlash(), "ef.crt"));
    // Read before any access, so that anything written back by the time of the unload shows up as
    // a difference.
    const Bytes file = CartridgePort::fileBytes(port.dir.file("ef.crt"));
    port.memory.write(0xDF10, 0x77);
    // $05 sets bits 2 and 0 and leaves bit 1 clear: GAME low, EXROM high, so the upper chip
    // appears at $E000.
    port.memory.write(0xDE02, 0x05);
    port.memory.write(0xE000, 0x12);  // Ultimax: a lone write at $E000 is no flash command
    EXPECT_EQ(port.memory.read(0xE000), kHigh);
    port.cartridge.unload();
    EXPECT_EQ(CartridgePort::fileBytes(port.dir.file("ef.crt")), file);

    CartridgePort source;
    ASSERT_TRUE(source.load(easyFlash()));
    source.memory.write(0xDF10, 0x77);
    CartridgePort fresh;
    ASSERT_TRUE(loadCart(fresh.cartridge, saveCart(source.cartridge)));
    EXPECT_EQ(fresh.cartridge.readIO(0xDF10), 0x77);
}

// With the jumper off the boot position, a control value without bit 2 leaves GAME released.
TEST(FastLoadAndEasyFlash, EasyFlashBootJumperDrivesGameWhileBitTwoIsClear) {
    struct Case {
        int position;
        uint8_t control;
        bool exrom, game;
    };
    // While bit 2 is clear, position 0 holds GAME low and position 1 releases it. With bit 2 set
    // the jumper no longer counts: {1, $05} pulls GAME low and {0, $04} releases it. EXROM follows
    // bit 1 in both positions.
    const Case cases[] = {{0, 0x00, true, false}, {1, 0x00, true, true}, {1, 0x02, false, true},
                          {1, 0x05, true, false}, {0, 0x04, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << int(c.control));
        CartridgePort port;
        ASSERT_TRUE(port.load(easyFlash()));
        auto* mapper = dynamic_cast<EasyFlashMapper*>(port.cartridge.mapper.get());
        ASSERT_NE(mapper, nullptr);
        // The jumper is set before the control write, so the lines checked below come from a write
        // made in the new position.
        mapper->setPosition(0, c.position);
        port.memory.write(0xDE02, c.control);
        EXPECT_EQ(port.cartridge.exromLine, c.exrom);
        EXPECT_EQ(port.cartridge.gameLine, c.game);
        EXPECT_EQ(mapper->position(0), c.position);
    }
}

TEST(FastLoadAndEasyFlash, EasyFlashTakesAnOldChunkWithControlFive) {
    CartridgePort source;
    ASSERT_TRUE(source.load(easyFlash()));
    source.memory.write(0xDE00, 2);
    // Differs from the 5 expected after loading, so that value cannot be a leftover of the saved
    // control.
    source.memory.write(0xDE02, 0x07);
    Bytes saved = saveCart(source.cartridge);
    // Rewrite the nested chunk as version 1: bank only.
    const Bytes tag = {'E', 'F', '0', '0'};
    // The mapper's chunk is nested in the cartridge's, so it is found by its tag.
    const auto at = std::search(saved.begin(), saved.end(), tag.begin(), tag.end());
    ASSERT_NE(at, saved.end());
    const size_t nested = static_cast<size_t>(at - saved.begin());
    // tag, 32-bit length, 32-bit version, bank, then control, jumper, the 256 RAM bytes, the flash
    // flag and the two flash chips' 14-byte records
    const size_t lengthAt = nested + 4, versionAt = nested + 8, controlAt = nested + 13;
    // 287 bytes in all, which leaves the bank as the last byte of the nested chunk.
    const size_t dropped = 2 + 256 + 1 + 2 * 14;
    ASSERT_EQ(saved[versionAt], 4);
    saved[versionAt] = 1;
    saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(controlAt),
                saved.begin() + static_cast<std::ptrdiff_t>(controlAt + dropped));
    // Takes the removed bytes off the little-endian length at the given offset. The inner and the
    // enclosing length must both shrink to match the shortened data. Both fields lie before the
    // removed range, so their offsets still hold after the erase.
    const auto shrink = [&](size_t at) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= uint32_t(saved[at + i]) << (8 * i);
        length -= static_cast<uint32_t>(dropped);
        for (int i = 0; i < 4; ++i) saved[at + i] = static_cast<uint8_t>(length >> (8 * i));
    };
    shrink(lengthAt);
    shrink(8 + 4);  // file header, "CART", its length

    CartridgePort fresh;
    ASSERT_TRUE(loadCart(fresh.cartridge, saved)) << fresh.cartridge.lastError();
    auto* mapper = dynamic_cast<EasyFlashMapper*>(fresh.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    // The shortened chunk has no control value, so 5 comes from the loader: EXROM high and GAME
    // low, Ultimax. The bank is still read from the chunk.
    EXPECT_EQ(mapper->controlValue, 5);
    EXPECT_EQ(mapper->bank, 2);
    EXPECT_TRUE(fresh.cartridge.exromLine);
    EXPECT_FALSE(fresh.cartridge.gameLine);
}

}  // namespace

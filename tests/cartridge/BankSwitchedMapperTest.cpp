/*
 * Drives cartridges that switch banks or modes by register through Memory reads and writes, and
 * compares what the port then shows with expected values. cases() pairs each image with an ordered
 * list of accesses and the expected picture, and one test hands the whole table to a shared
 * checker. The remaining tests cover what a row doesn't express: the message for a missing bank,
 * the refusal of chips too large for their window, the doubling of 4 KB chips, and a damaged state
 * that must leave another running cartridge alone.
 */
#include <gtest/gtest.h>

#include "tests/cartridge/MapperTable.h"

// Game and utility cartridges whose only hardware is a bank or mode register, driven through Memory
// as the processor drives them.

namespace {

using namespace mappertable;

std::vector<Case> cases() {
    // Four 8 KB banks plus a lone chip $12 at $A000. Writing $12 therefore has to show two chips
    // at once, bank 2 in ROML and chip $12 in ROMH. No chip carries bank 9, so $09 written after
    // $01 must leave bank 1 in place.
    CrtWriter ocean = banks8(5, 4, 0, 0);
    ocean.chip(0x12, 0xA000, tagged(0x12 | kHigh, k8));
    CrtWriter simons = CrtWriter().hardwareType(4).lines(0, 0);
    simons.chip(0, 0x8000, tagged(1, k8)).chip(0, 0xA000, tagged(2 | kHigh, k8));
    CrtWriter formel = CrtWriter().hardwareType(14).lines(1, 0);
    // The tags run against the chip numbers, so a row can tell a chip's content from its number:
    // register value 5 must show the chip tagged kTop | 2, since 7 - 5 = 2.
    for (int i = 0; i < 8; ++i) formel.chip(static_cast<uint16_t>(i), 0xE000, tagged(static_cast<uint8_t>(kTop | (7 - i)), k8));
    CrtWriter zaxxon = CrtWriter().hardwareType(18).lines(0, 0);
    // Reads at $8000 and $9000 choose between the two $A000 chips while ROML keeps tag 3. A later
    // read at $A123 must not switch again.
    zaxxon.chip(0, 0x8000, tagged(3, k4)).chip(0, 0xA000, tagged(kHigh, k8)).chip(1, 0xA000, tagged(kHigh | 1, k8));
    // A pattern rather than a tag, because these rows compare bytes read through the I/O pages:
    // $DE00 and $DF00 must answer offsets $1E00 and $1F00, the last two pages of the 8 KB ROM.
    CrtWriter mikro = CrtWriter().hardwareType(28).chip(0, 0x8000, CrtWriter::pattern(k8, 3));
    CrtWriter structured = banks8(22, 2);
    CrtWriter comal = banks16(21, 4);
    CrtWriter rex = CrtWriter().hardwareType(12).chip(0, 0x8000, tagged(4, k8));
    CrtWriter westermann = CrtWriter().hardwareType(11).lines(0, 0).chip(0, 0x8000, sixteen(6));
    const uint8_t ff = 0xFF;
    // The order of accesses within a row matters. Super Games $0D, for example, selects bank 1,
    // switches off and locks, so the $00 written after it must change nothing.
    return {
        {"Magic Desk $05 shows bank 5", banks8(19, 16), {wr(0xDE00, 0x05), rd(0xDE00)}, false, true, 5, ff, ff, 5, 0x05},
        {"Magic Desk $80 switches off and reads $85", banks8(19, 16), {wr(0xDE00, 0x05), wr(0xDE00, 0x80), rd(0xDE00)},
         true, true, 5, ff, ff, kRamMarker, 0x85},
        {"Magic Desk $03 switches on again", banks8(19, 16), {wr(0xDE00, 0x80), wr(0xDE00, 0x03)}, false, true, 3, ff, ff, 3},
        {"Magic Desk $7F on 16 banks keeps the old bytes", banks8(19, 16), {wr(0xDE00, 0x05), wr(0xDE00, 0x7F), rd(0xDE00)},
         false, true, 5, ff, ff, 5, 0x7F, false, false},
        {"Magic Desk cold reset restarts in bank 0", banks8(19, 16), {wr(0xDE00, 0x85)}, false, true, 0, ff, ff, 0, -2, true},
        {"Ocean $12 selects bank 2 and chip $12 at $A000", ocean, {wr(0xDE00, 0x12)}, false, false, 2, 0x12 | kHigh, ff, 2},
        {"Ocean bank no chip carries is refused", ocean, {wr(0xDE00, 0x01), wr(0xDE00, 0x09)}, false, false, 1, ff, ff, 1},
        {"Fun Play $09 selects bank 9", banks8(7, 16), {wr(0xDE00, 0x09), wr(0xDE01, 0x00)}, false, true, 9, ff, ff, 9},
        {"Super Games $0D: bank 1, off, locked", banks16(8, 4), {wr(0xDF00, 0x0D), wr(0xDF00, 0x00)}, true, true, 1,
         1 | kHigh, ff, kRamMarker},
        {"Super Games power-on clears the lock", banks16(8, 4), {wr(0xDF00, 0x0D), wr(0xDF00, 0x02)}, false, false, 2,
         2 | kHigh, ff, 2, -2, true},
        {"Super Games latch answers all of $DF00-$DFFF", banks16(8, 4), {wr(0xDF7F, 0x03)}, false, false, 3, 3 | kHigh,
         ff, 3},
        {"Super Games $02: bank 2 in 16K", banks16(8, 4), {wr(0xDF00, 0x02)}, false, false, 2, 2 | kHigh, ff, 2},
        {"Dinamic read $DE05 selects bank 5, writes do nothing", banks8(17, 16), {rd(0xDE05), wr(0xDE06, 0)}, false, true, 5,
         ff, ff, 5, -1},
        {"C64 Game System write $DE03 selects bank 3", banks8(15, 8), {wr(0xDE03, 0x77)}, false, true, 3, ff, ff, 3},
        {"C64 Game System read switches off", banks8(15, 8), {wr(0xDE03, 0), rd(0xDE00)}, true, true, ff, ff, ff,
         kRamMarker, -1},
        {"Comal 80 $06 selects bank 2", comal, {wr(0xDE00, 0x06), wr(0xDE00, 0x02)}, false, false, 2, 2 | kHigh, ff, 2},
        {"Simon's BASIC read: 8K, answers 0", simons, {rd(0xDE00)}, false, true, 1, 2 | kHigh, ff, 1, 0},
        {"Simon's BASIC write: back to 16K", simons, {rd(0xDE00), wr(0xDE00, 0), rd(0xDE01)}, false, false, 1, 2 | kHigh,
         ff, 1, -1},
        {"Structured BASIC $DE03 releases EXROM, $DE02 loads bank 1", structured, {wr(0xDE03, 0), wr(0xDE02, 0)}, true,
         true, 1, ff, ff, kRamMarker},
        {"Structured BASIC read $DE02 loads bank 1", structured, {rd(0xDE02)}, false, true, 1, ff, ff, 1},
        {"Magic Formel $05 shows the sixth $E000 chip", formel, {wr(0xDF00, 0x05)}, true, false, ff, ff, kTop | 2},
        {"Magic Formel read $DE00 hides it", formel, {wr(0xDF00, 0x05), rd(0xDE00)}, true, true, ff, ff, kTop | 2},
        {"Magic Formel read $DF80 shows the bank again", formel, {wr(0xDF00, 0x05), rd(0xDE00), rd(0xDF80)}, true, false,
         ff, ff, kTop | 2},
        {"Westermann read $DF00 switches off", westermann, {rd(0xDF00), wr(0xDE00, 0)}, true, true, 6, 6 | kHigh, ff,
         kRamMarker},
        {"Rex Utility off, off again, on", rex, {rd(0xDF00), rd(0xDF00)}, true, true, 4, ff, ff, kRamMarker},
        {"Rex Utility back on at $DFC0", rex, {rd(0xDF00), rd(0xDFC0)}, false, true, 4, ff, ff, 4},
        {"Ross $DF00 switches off and clears", banks16(23, 1), {wr(0xDF00, 0)}, true, true, ff, ff, ff, kRamMarker},
        {"Ross 32 KB: $DE00 selects bank 1", banks16(23, 2), {wr(0xDE00, 0)}, false, false, 1, 1 | kHigh, ff, 1},
        {"Ross 16 KB: $DE00 keeps bank 0", banks16(23, 1), {wr(0xDE00, 0)}, false, false, 0, kHigh, ff, 0},
        {"Super Zaxxon read $9000 shows bank 1 at $A000", zaxxon, {rd(0x9000)}, false, false, 3, kHigh | 1, ff, 3},
        {"Super Zaxxon read $8000 brings bank 0 back", zaxxon, {rd(0x9000), rd(0x8000), rd(0xA123)}, false, false, 3, kHigh,
         ff, 3},
        {"Mikro Assembler $DF00 answers ROM offset $1F00", mikro, {rd(0xDF00)}, false, true, 3, ff, ff, 3,
         CrtWriter::pattern(k8, 3)[0x1F00]},
        {"Mikro Assembler $DE00 answers ROM offset $1E00", mikro, {rd(0xDE00)}, false, true, 3, ff, ff, 3,
         CrtWriter::pattern(k8, 3)[0x1E00]},
    };
}

TEST(BankSwitchedMappers, RegisterAccessesGiveTheMappingAndSurviveAStateRoundTrip) { checkTable(cases()); }

// The table checks the mapping such a write leaves; here the exact text counts, with the bank in
// decimal: $7F is 127, while the image ends at bank 15.
TEST(BankSwitchedMappers, MagicDeskReportsAMissingBank) {
    CartridgePort port;
    ASSERT_TRUE(port.load(banks8(19, 16)));
    testing::internal::CaptureStderr();
    // Bit 7 is clear in $7F, so this asks for a bank. With the bit set, as in $80, the write would
    // switch the cartridge off instead.
    port.memory.write(0xDE00, 0x7F);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MagicDesk: Bank 127 not found.\n");
}

// A chip larger than the window its mapper shows it in would lose its upper part: the image is
// refused, naming the packet, and the port stays empty.
TEST(BankSwitchedMappers, OversizedChipsAreRefused) {
    const Bytes big = CrtWriter::pattern(k16, 11);
    CrtWriter zaxxon = CrtWriter().hardwareType(18).lines(0, 0);
    // The $A000 chips are the ones cases() loads successfully, so the ROML chip is the one cause
    // of refusal.
    zaxxon.chip(0, 0x8000, big).chip(0, 0xA000, tagged(kHigh, k8)).chip(1, 0xA000, tagged(kHigh | 1, k8));
    const std::pair<const char*, CrtWriter> rows[] = {
        {"Dinamic 16 KB chip", CrtWriter().hardwareType(17).chip(0, 0x8000, big).chip(1, 0x8000, big)},
        {"Structured BASIC 16 KB chip", CrtWriter().hardwareType(22).chip(0, 0x8000, big).chip(1, 0x8000, big)},
        {"Super Zaxxon 16 KB ROML chip", zaxxon},
    };
    for (const auto& [name, image] : rows) {
        SCOPED_TRACE(name);
        CartridgePort port;
        EXPECT_FALSE(port.load(image));
        // Packets count from 1, and the first starts right behind the 64-byte file header, at
        // $0040. Where both chips are too large, the first is named.
        EXPECT_NE(port.cartridge.lastError().find("CHIP packet 1 (offset $0040, bank 0, 16 KB at $8000): this "
                                                  "cartridge places no such packet"),
                  std::string::npos)
            << port.cartridge.lastError();
        EXPECT_EQ(port.cartridge.mapper, nullptr);
        EXPECT_TRUE(port.cartridge.chips.empty());
    }
}

TEST(BankSwitchedMappers, FourKilobyteRomlChipsShowTwice) {
    CartridgePort port;
    const Bytes small = CrtWriter::pattern(k4, 5);
    ASSERT_TRUE(port.load(CrtWriter().hardwareType(23).lines(0, 0).chip(0, 0x8000, small)));
    EXPECT_EQ(port.memory.cartLo.at(0x10), small[0x10]);
    // $1010 is $0010 plus the chip's 4 KB ($1000), so the upper half of the ROML window must
    // repeat the lower one.
    EXPECT_EQ(port.memory.cartLo.at(0x1010), small[0x10]);
}

// The state comes from a 16-bank cartridge of type 19 and the target runs a 4-bank one of type 7,
// so a partial load would show as a changed kind, chip count or image, not just as a changed bank.
TEST(BankSwitchedMappers, DamagedMapperChunkIsRefusedWhole) {
    CartridgePort port;
    ASSERT_TRUE(port.load(banks8(19, 16)));
    port.memory.write(0xDE00, 0x05);
    Bytes saved = saveCart(port.cartridge);
    saved.resize(saved.size() - 1);  // the bank chunk loses its last byte

    CartridgePort target;
    ASSERT_TRUE(target.load(banks8(7, 4)));
    const CartridgePort::Picture before = target.picture();
    EXPECT_FALSE(loadCart(target.cartridge, saved));
    EXPECT_TRUE(target.picture() == before);
}

}  // namespace

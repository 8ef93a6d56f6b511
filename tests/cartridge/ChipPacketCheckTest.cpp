// Images whose packets would not show as the file says are refused, naming the packet: a bank the
// mapper cannot select, a packet over another of its bank, one outside the windows its mapper maps,
// an unknown chip or hardware type. Each refusal leaves the running cartridge as it was.
#include <gtest/gtest.h>

#include <cstdio>

#include "cartridge/IHasSwitch.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Chip sizes in bytes. A k8 chip fills one window such as $8000-$9FFF; a k16 chip at $8000 reaches
// on through $A000-$BFFF.
constexpr size_t k4 = 4096, k8 = 8192, k16 = 16384, k32 = 32768;

// Writes an address or file offset the way the error messages do, with a dollar sign and
// upper-case hex digits. Four digits are a minimum and not a limit: 64 gives $0040, while 65728
// gives $100C0.
std::string hex4(size_t value) {
    // Holds the dollar sign, up to fourteen digits and the terminator; snprintf would cut a longer
    // number instead of overrunning the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "$%04zX", value);
    return text;
}

// The division drops any remainder, so this suits whole kilobytes only: 8192 gives "8 KB", but 512
// would give "0 KB". The case of an empty packet therefore spells out "0 bytes" in its own
// expected text.
std::string sizeText(size_t size) { return std::to_string(size / 1024) + " KB"; }

// Loads `image` over a running 8K cartridge: refused with exactly `reason`, one line, nothing changed.
void expectRefused(const CrtWriter& image, const std::string& reason) {
    // A new port for each call, so one refusal cannot influence the next case of a table.
    CartridgePort port;
    // A failed ASSERT returns from this helper only. The caller's loop then goes on with its next
    // row, so one bad row does not hide the others.
    ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x5A)), "running.crt"));
    // Taken between the two loads: later than the running cartridge's attachment, earlier than
    // anything the refused image could disturb.
    const CartridgePort::Picture before = port.picture();
    EXPECT_FALSE(port.load(image, "refused.crt"));
    EXPECT_EQ(port.cartridge.lastError(), reason);
    EXPECT_EQ(port.cartridge.lastError().find('\n'), std::string::npos);
    // The comparison sits inside EXPECT_TRUE, so a mismatch is reported as false, without saying
    // which part of the picture differs.
    EXPECT_TRUE(port.picture() == before);
}

// One cartridge family for the table below. `load` and `size` describe both packets of the image,
// which differ in bank and contents only. `banks` serves as a count and as a bank number: banks
// count from 0, so a family with 32 of them ends at bank 31, and 32 is the first one refused.
struct BankRow {
    const char* family;
    uint16_t type;
    uint16_t load;
    size_t size;
    uint16_t banks;  // the banks the mapper selects: the packet of bank `banks` is refused
    // Line levels stored in the image, 0 for low and 1 for released. The defaults give 8K mode; 0,
    // 0 gives 16K and 1, 0 gives Ultimax.
    uint8_t exrom = 0, game = 1;
};

// Every mapper family: an image with a good bank 0 and a second packet of the first bank it cannot
// select.
TEST(ChipPacketCheck, EveryMapperRefusesABankItCannotSelect) {
    // Rows with 16 KB banks set both lines low, because the upper half of such a bank lies in
    // $A000-$BFFF, which 8K mode does not show. Super Zaxxon is the row that loads at $A000: its
    // banked chips are the ROMH ones, while its ROML chip answers in every bank.
    const BankRow rows[] = {
        {"generic", 0, 0x8000, k8, 1},
        {"Ocean", 5, 0x8000, k8, 32, 0, 0},
        {"Magic Desk", 19, 0x8000, k8, 128},
        {"Fun Play", 7, 0x8000, k8, 16},
        {"Super Games", 8, 0x8000, k16, 4, 0, 0},
        {"Dinamic", 17, 0x8000, k8, 16},
        {"C64 Game System", 15, 0x8000, k8, 256},
        {"Comal 80", 21, 0x8000, k16, 4, 0, 0},
        {"Simon's BASIC", 4, 0x8000, k8, 1, 0, 0},
        {"Structured BASIC", 22, 0x8000, k8, 2},
        {"Westermann", 11, 0x8000, k16, 1, 0, 0},
        {"Rex Utility", 12, 0x8000, k8, 1},
        {"Ross", 23, 0x8000, k16, 2, 0, 0},
        {"Super Zaxxon", 18, 0xA000, k8, 2, 0, 0},
        {"Mikro Assembler", 28, 0x8000, k8, 1},
        {"Epyx Fastload", 10, 0x8000, k8, 1},
        {"Warp Speed", 16, 0x8000, k16, 1, 0, 0},
        {"EasyFlash", 32, 0x8000, k8, 64, 1, 0},
        {"GMod2", 60, 0x8000, k8, 64},
        {"IDE64", 39, 0x8000, k16, 4, 0, 0},
        {"Action Replay", 1, 0x8000, k8, 4},
        {"Action Replay 2", 50, 0x8000, k8, 2},
        {"Action Replay 3", 35, 0x8000, k8, 2},
        {"Action Replay 4", 30, 0x8000, k8, 4},
        {"Atomic Power", 9, 0x8000, k8, 4},
        {"Retro Replay", 36, 0x8000, k8, 16},
        {"Final Cartridge III", 3, 0x8000, k16, 4, 0, 0},
        {"Final Cartridge", 13, 0x8000, k16, 1, 0, 0},
        {"Final Cartridge Plus", 29, 0x8000, k8, 1},
        {"KCS Power Cartridge", 2, 0x8000, k8, 1},
        {"Super Snapshot V4", 40, 0x8000, k8, 2},
        {"Super Snapshot V5", 20, 0x8000, k8, 4},
        {"Freeze Frame", 45, 0x8000, k8, 1},
        {"Freeze Frame MK2", 77, 0x8000, k8, 2},
        {"Expert", 6, 0x8000, k8, 1, 1, 1},
        {"Pagefox", 53, 0x8000, k16, 4, 0, 0},
        {"no mapper", 24, 0x8000, k8, 1},
    };
    for (const BankRow& row : rows) {
        // A failure is reported from inside expectRefused, at the same place for every row, so the
        // family name is what tells the rows apart.
        SCOPED_TRACE(row.family);
        CrtWriter image;
        image.hardwareType(row.type).lines(row.exrom, row.game);
        image.chip(0, row.load, CrtWriter::pattern(row.size, 1));
        // The bank 0 packet ahead of this one is valid, so the error has to name packet 2 and not
        // the image's first packet.
        image.chip(row.banks, row.load, CrtWriter::pattern(row.size, 2));
        const std::string bank = "bank " + std::to_string(row.banks);
        // A family with one bank has no range to quote and gets a wording of its own. With banks =
        // 32 the text ends "bank 32 is beyond the banks this cartridge can select (0-31)"; with
        // banks = 1 the same form would end in an odd "(0-0)".
        const std::string why = row.banks == 1 ? bank + " is not one this cartridge has: it has bank 0 only"
                                               : bank + " is beyond the banks this cartridge can select (0-" +
                                                     std::to_string(row.banks - 1) + ")";
        // The second packet starts after the 64-byte file header, the first packet's 16-byte
        // header and its data. For 8 KB packets that is 64 + 16 + 8192 = 8272, or $2050; for 16 KB
        // packets it is $4050.
        expectRefused(image, "Error: CHIP packet 2 (offset " + hex4(64 + 16 + row.size) + ", " + bank + ", " +
                                 sizeText(row.size) + " at " + hex4(row.load) + "): " + why);
    }
}

// Images whose only bank is 200, one whose second packet is bank 256, and a one-bank cartridge whose
// only bank is 256: before, the bank was kept as its low byte, so bank 256 took bank 0's place. (A
// cartridge of one bank takes it whatever its number below 256.)
TEST(ChipPacketCheck, HighBanksAreKeptWholeAndRefused) {
    // Pairs of a hardware type and the last bank its mapper selects, one less than the count in
    // the table above: type 19 has 128 banks, so its range ends at 127.
    const std::pair<uint16_t, uint16_t> onlyBank200[] = {{1, 3}, {19, 127}, {32, 63}, {60, 63}, {36, 15}};
    for (const auto& [type, last] : onlyBank200) {
        SCOPED_TRACE(type);
        // Bank 200 fits in a byte, so it is the mapper's own range that refuses it. The lone
        // packet follows the file header directly, which puts it at offset 64, or $0040.
        expectRefused(CrtWriter().hardwareType(type).chip(200, 0x8000, Bytes(k8, 0x11)),
                      "Error: CHIP packet 1 (offset $0040, bank 200, 8 KB at $8000): bank 200 is beyond the banks this "
                      "cartridge can select (0-" + std::to_string(last) + ")");
    }
    // These two types take a lone bank under any number up to 255. The refusal therefore needs a
    // number above a byte, and the message quotes the range of the port, 0-255, instead of one of
    // the mapper.
    for (const uint16_t type : {0, 24}) {
        SCOPED_TRACE(type);
        expectRefused(CrtWriter().hardwareType(type).chip(256, 0x8000, Bytes(k8, 0x11)),
                      "Error: CHIP packet 1 (offset $0040, bank 256, 8 KB at $8000): bank 256 is beyond the banks a "
                      "cartridge port selects (0-255)");
    }
    CrtWriter ocean = CrtWriter().hardwareType(5).lines(0, 0);
    // The low byte of 256 is 0, the number of the bank in front of it. Cut to a byte, the second
    // packet would pass as another bank 0.
    ocean.chip(0, 0x8000, Bytes(k8, 0x11)).chip(256, 0x8000, Bytes(k8, 0xEE));
    // The same bank number as in the loop above, but here the mapper's narrower range, 0-31, is
    // the one quoted.
    expectRefused(ocean,
                  "Error: CHIP packet 2 (offset $2050, bank 256, 8 KB at $8000): bank 256 is beyond the banks this "
                  "cartridge can select (0-31)");
}

// Nine 8 KB chips at $E000: the bank register reaches the first eight.
CrtWriter formelNine() {
    CrtWriter image = CrtWriter().hardwareType(14).lines(1, 0);
    // All nine packets carry bank 0 and the same address, so image order alone tells them apart.
    // The ninth starts after the file header and eight packets of 16 + 8192 bytes: 64 + 8 * 8208 =
    // 65728, the $100C0 in its expected error.
    for (int i = 0; i < 9; ++i) image.chip(0, 0xE000, Bytes(k8, static_cast<uint8_t>(i)));
    return image;
}

// One refused image. The writer is held by value, so a row keeps its packets after the temporaries
// in its initialiser are gone. `reason` is the complete error text, since expectRefused compares
// it for equality and not as a part.
struct Refusal {
    const char* name;
    CrtWriter image;
    std::string reason;
};

// The refusal of a packet the bank load places where the image's lines never look.
std::string unshown(const std::string& packet, const std::string& mode, const std::string& takes) {
    // `packet` is the packet's number with its details in brackets, `mode` a short name such as
    // 8K, Ultimax or off, and `takes` the closing clause. With "off" and "it shows nothing" the
    // text ends "in that mode it shows nothing".
    return "Error: CHIP packet " + packet + ": the " + mode +
           " mode its image gives never shows it (this cartridge does not move its lines); in that mode " + takes;
}

TEST(ChipPacketCheck, OverlapsWindowsAndTypesAreRefusedNamingThePacket) {
    // Shared contents for rows in which only address, bank and type matter. Identical bytes do not
    // excuse an overlap: two equal chips at $8000 are still refused.
    const Bytes a = CrtWriter::pattern(k8, 1);
    // The wording separates two kinds of misplaced packet: one the cartridge has no place for at
    // all, such as 8 KB at $C000, and one it would place but its lines hide, such as a ROMH chip
    // in 8K mode. The offset of a second packet follows from the size of the first: 4 KB puts it
    // at $1050, 8 KB at $2050, 16 KB at $4050 and 32 KB at $8050.
    const Refusal rows[] = {
        // Overlaps within a bank.
        {"generic: 4 KB at $9000 over 8 KB at $8000", CrtWriter().chip(0, 0x8000, a).chip(0, 0x9000, Bytes(k4, 2)),
         "Error: CHIP packet 2 (offset $2050, bank 0, 4 KB at $9000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "8 KB at $8000)"},
        {"generic: two chips at $8000", CrtWriter().chip(0, 0x8000, a).chip(0, 0x8000, a),
         "Error: CHIP packet 2 (offset $2050, bank 0, 8 KB at $8000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "8 KB at $8000)"},
        {"EasyFlash: $A000 and $E000 are one ROMH chip",
         CrtWriter().hardwareType(32).lines(1, 0).chip(3, 0xA000, a).chip(3, 0xE000, a),
         "Error: CHIP packet 2 (offset $2050, bank 3, 8 KB at $E000): it overlaps CHIP packet 1 (offset $0040, bank 3, "
         "8 KB at $A000)"},
        {"Super Zaxxon: the ROML chip answers in every bank",
         CrtWriter().hardwareType(18).lines(0, 0).chip(0, 0x8000, Bytes(k4, 1)).chip(1, 0x8000, Bytes(k4, 2)),
         "Error: CHIP packet 2 (offset $1050, bank 1, 4 KB at $8000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "4 KB at $8000)"},
        {"Atomic Power: a 32 KB chip holds every bank",
         CrtWriter().hardwareType(9).chip(0, 0x8000, Bytes(k32, 1)).chip(1, 0x8000, a),
         "Error: CHIP packet 2 (offset $8050, bank 1, 8 KB at $8000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "32 KB at $8000)"},
        // Outside the windows the mapper maps.
        {"generic: 8 KB at $C000", CrtWriter().chip(0, 0xC000, a),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $C000): this cartridge places no such packet; in the "
         "8K mode its image gives, it takes up to 8 KB (a power of two) in $8000-$9FFF"},
        {"generic 8K: ROMH is never shown", CrtWriter().chip(0, 0x8000, a).chip(0, 0xA000, a),
         unshown("2 (offset $2050, bank 0, 8 KB at $A000)", "8K",
                 "it takes up to 8 KB (a power of two) in $8000-$9FFF")},
        {"generic 8K: a 16 KB chip's upper half is never shown", CrtWriter().chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K",
                 "it takes up to 8 KB (a power of two) in $8000-$9FFF")},
        {"generic with both lines released: nothing is shown", CrtWriter().lines(1, 1).chip(0, 0xE000, a),
         unshown("1 (offset $0040, bank 0, 8 KB at $E000)", "off", "it shows nothing")},
        {"generic 16K: a ROMH chip beside a 16 KB chip's upper half",
         CrtWriter().lines(0, 0).chip(0, 0x8000, Bytes(k16, 1)).chip(0, 0xE000, a),
         "Error: CHIP packet 2 (offset $4050, bank 0, 8 KB at $E000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "16 KB at $8000)"},
        {"generic Ultimax: ROMH listed at $A000 and at $E000 is one chip",
         CrtWriter().lines(1, 0).chip(0, 0xA000, a).chip(0, 0xE000, a),
         "Error: CHIP packet 2 (offset $2050, bank 0, 8 KB at $E000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "8 KB at $A000)"},
        {"generic: 4 KB at $8800 is not on a 4 KB boundary", CrtWriter().chip(0, 0x8800, Bytes(k4, 1)),
         "Error: CHIP packet 1 (offset $0040, bank 0, 4 KB at $8800): this cartridge places no such packet; in the "
         "8K mode its image gives, it takes up to 8 KB (a power of two) in $8000-$9FFF"},
        {"generic: a second bank the attachment never places", CrtWriter().chip(3, 0x8000, a).chip(4, 0x8000, a),
         "Error: CHIP packet 2 (offset $2050, bank 4, 8 KB at $8000): bank 4 is not one this cartridge has: it has "
         "bank 3 only"},
        {"Westermann: a one-bank cartridge's chips numbered as two banks",
         CrtWriter().hardwareType(11).lines(0, 0).chip(0, 0x8000, a).chip(1, 0xA000, a),
         "Error: CHIP packet 2 (offset $2050, bank 1, 8 KB at $A000): bank 1 is not one this cartridge has: it has "
         "bank 0 only"},
        {"Magic Formel: a ninth chip at $E000", formelNine(),
         "Error: CHIP packet 9 (offset $100C0, bank 0, 8 KB at $E000): it is the 9th 8 KB at $E000 in image order, and "
         "the bank register selects the first 8"},
        // ROMH of a cartridge whose lines stay as the image gives them shows in 16K mode only.
        {"Ocean 8K: a ROMH chip", CrtWriter().hardwareType(5).chip(0, 0x8000, a).chip(16, 0xA000, a),
         unshown("2 (offset $2050, bank 16, 8 KB at $A000)", "8K", "it takes 8 KB at $8000")},
        {"Comal 80 8K: 16 KB banks", CrtWriter().hardwareType(21).chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K", "it shows nothing")},
        {"C64 Game System 8K: a 16 KB bank", CrtWriter().hardwareType(15).chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K", "it takes up to 8 KB at $8000")},
        {"Super Zaxxon Ultimax: its ROMH banks",
         CrtWriter().hardwareType(18).lines(1, 0).chip(0, 0x8000, Bytes(k4, 1)).chip(0, 0xA000, a),
         unshown("2 (offset $1050, bank 0, 8 KB at $A000)", "Ultimax", "it takes up to 8 KB at $8000")},
        {"Westermann 8K: a 16 KB chip", CrtWriter().hardwareType(11).chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K", "it takes 8 KB at $8000")},
        {"Ross 8K: a 16 KB bank", CrtWriter().hardwareType(23).chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K", "it takes up to 8 KB at $8000")},
        {"Warp Speed 8K: its 16 KB ROM", CrtWriter().hardwareType(16).chip(0, 0x8000, Bytes(k16, 1)),
         unshown("1 (offset $0040, bank 0, 16 KB at $8000)", "8K", "it shows nothing")},
        {"Expert: RAM contents at $A000", CrtWriter().hardwareType(6).lines(1, 1).chip(0, 0xA000, a),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $A000): it lies outside the windows this cartridge shows "
         "($8000-$9FFF)"},
        {"Magic Formel: a chip at $8000", CrtWriter().hardwareType(14).lines(1, 0).chip(0, 0x8000, a),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $8000): this cartridge places no such packet; it takes "
         "8 KB at $E000"},
        {"no mapper, 8K: 8 KB at $9000 runs past ROML", CrtWriter().hardwareType(24).chip(0, 0x9000, a),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $9000): it lies outside the windows this cartridge "
         "shows ($8000-$9FFF)"},
        {"no mapper: 8 KB at $0000", CrtWriter().hardwareType(24).chip(0, 0x0000, a),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $0000): it lies outside the windows this cartridge "
         "shows ($8000-$9FFF)"},
        {"no mapper, 16K: 16 KB at $A000", CrtWriter().hardwareType(24).lines(0, 0).chip(0, 0xA000, Bytes(k16, 1)),
         "Error: CHIP packet 1 (offset $0040, bank 0, 16 KB at $A000): it lies outside the windows this cartridge "
         "shows ($8000-$9FFF, $A000-$BFFF)"},
        // Banks a shape of the mapper is not taken in.
        {"Ocean: ROML chips are banks 0-15", CrtWriter().hardwareType(5).chip(16, 0x8000, a),
         "Error: CHIP packet 1 (offset $0040, bank 16, 8 KB at $8000): bank 16 is not one this cartridge selects for "
         "8 KB at $8000 (banks 0-15)"},
        {"Ocean: ROMH chips are banks 16-31",
         CrtWriter().hardwareType(5).lines(0, 0).chip(0, 0x8000, a).chip(3, 0xA000, a),
         "Error: CHIP packet 2 (offset $2050, bank 3, 8 KB at $A000): bank 3 is not one this cartridge selects for "
         "8 KB at $A000 (banks 16-31)"},
        // Chip and hardware types.
        {"chip type $FFFF", CrtWriter().packet({0xFFFF, 0, 0x8000, a}),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $8000): chip type 65535 is not one of ROM (0), RAM (1), "
         "flash (2) or EEPROM (3)"},
        {"chip type 4", CrtWriter().ram(Bytes(k8, 0)).packet({4, 0, 0x8000, a}),
         "Error: CHIP packet 2 (offset $2050, bank 0, 8 KB at $8000): chip type 4 is not one of ROM (0), RAM (1), "
         "flash (2) or EEPROM (3)"},
        {"Ocean: a flash chip", CrtWriter().hardwareType(5).packet({2, 0, 0x8000, a}),
         "Error: CHIP packet 1 (offset $0040, bank 0, 8 KB at $8000): chip type 2 is not ROM (0), the only chips this "
         "cartridge places"},
        {"a ROM packet without bytes", CrtWriter().chip(0, 0x8000, {}),
         "Error: CHIP packet 1 (offset $0040, bank 0, 0 bytes at $8000): it carries no bytes"},
        {"hardware type 65535", CrtWriter().hardwareType(65535).chip(0, 0x8000, a),
         "Error: hardware type 65535 is not a cartridge type this emulator knows"},
        {"hardware type 78", CrtWriter().hardwareType(78).chip(0, 0x8000, a),
         "Error: hardware type 78 is not a cartridge type this emulator knows"},
    };
    for (const Refusal& row : rows) {
        // Some reasons are word for word the same, as for Comal 80 and Warp Speed in 8K mode, so
        // only the name identifies the row.
        SCOPED_TRACE(row.name);
        expectRefused(row.image, row.reason);
    }
}

// What the checks let through lands where the file says, whatever order the packets come in.
TEST(ChipPacketCheck, AcceptedPacketsShowAtTheirAddressInTheirBank) {
    // Magic Formel's bank register counts its chips in image order, whatever numbers they carry.
    CartridgePort formel;
    // EXROM released and GAME low is Ultimax mode, in which cartridge ROM shows at $E000.
    CrtWriter formelImage = CrtWriter().hardwareType(14).lines(1, 0);
    // The chip numbered 1 comes first and so answers to register value 0. If the packet numbers
    // counted, the first read below would give $F0.
    formelImage.chip(1, 0xE000, Bytes(k8, 0xF1)).chip(0, 0xE000, Bytes(k8, 0xF0));
    ASSERT_TRUE(formel.load(formelImage)) << formel.cartridge.lastError();
    EXPECT_EQ(formel.memory.read(0xE000), 0xF1) << "the register's bank 0 from the attachment on";
    formel.memory.write(0xDF00, 0x01);
    EXPECT_EQ(formel.memory.read(0xE000), 0xF0);
    // Going back to the first chip shows that the register can be rewritten freely, not just once
    // after the attachment.
    formel.memory.write(0xDF00, 0x00);
    EXPECT_EQ(formel.memory.read(0xE000), 0xF1);
    // A bank the image has no chip for reads as an empty socket.
    formel.memory.write(0xDF00, 0x05);
    // Value 5 is within the eight chips the register reaches, but this image fills only two.
    // Wrapping round to them would pick the second chip (5 mod 2 = 1) and read $F0.
    EXPECT_EQ(formel.memory.read(0xE000), 0xFF);

    // Simon's BASIC with its ROMH chip listed first keeps it at $A000 in 16K mode.
    CartridgePort simons;
    CrtWriter simonsImage = CrtWriter().hardwareType(4).lines(0, 0);
    // Both chips carry bank 0, so the address alone separates them. Placing them by image order
    // would swap $A1 and $81 in the reads below.
    simonsImage.chip(0, 0xA000, Bytes(k8, 0xA1)).chip(0, 0x8000, Bytes(k8, 0x81));
    ASSERT_TRUE(simons.load(simonsImage)) << simons.cartridge.lastError();
    // The register is written before the reads, because the chip at $A000 is checked in 16K mode.
    simons.memory.write(0xDE00, 0x00);
    EXPECT_EQ(simons.memory.read(0x8000), 0x81);
    EXPECT_EQ(simons.memory.read(0xA000), 0xA1);

    // The Expert's packet is what its RAM starts with, shown at $8000 with the switch on.
    CartridgePort expert;
    const Bytes ram = CrtWriter::pattern(k8, 0x33);
    ASSERT_TRUE(expert.load(CrtWriter().hardwareType(6).lines(1, 1).chip(0, 0x8000, ram)))
        << expert.cartridge.lastError();
    // Compared before the switch is touched: the load alone has to fill the RAM, with the packet's
    // full 8 KB and nothing beyond it.
    EXPECT_EQ(expert.cartridge.cartRam, ram);
    // The cast is to a reference, so a mapper without a switch throws std::bad_cast here and the
    // test fails, where a pointer cast would give null. The read at $8123 depends on this position
    // and has to come after it.
    dynamic_cast<IHasSwitch&>(*expert.cartridge.mapper).setPosition(0, 1);
    EXPECT_EQ(expert.memory.read(0x8123), ram[0x123]);

    // A 4 KB generic ROM at $9000 shows there (and, its A12 unconnected, at $8000 too).
    CartridgePort small;
    const Bytes four = CrtWriter::pattern(k4, 0x44);
    ASSERT_TRUE(small.load(CrtWriter().chip(0, 0x9000, four))) << small.cartridge.lastError();
    // $9123 and $8123 differ in A12 only, which a 4 KB chip does not decode. Both therefore reach
    // offset $123 of the chip.
    EXPECT_EQ(small.memory.read(0x9123), four[0x123]);
    EXPECT_EQ(small.memory.read(0x8123), four[0x123]);
}

}  // namespace

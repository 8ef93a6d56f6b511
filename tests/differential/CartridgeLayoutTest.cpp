// Cartridge images laid out every way their mapper's bank load places and shows them, made by hand
// with each byte known: each is taken (in both programs), and the processor reads every packet's
// bytes where the cartridge shows them once its register selects the packet's bank and a mode that
// shows the window. A state of each whose port bank is one the image does not hold is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cartridge/PacketShape.h"
#include "diagnostics/StateReader.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/FreezerSteps.h"

namespace {

using Bytes = std::vector<uint8_t>;
using freezer::Rd;
using freezer::S;
using freezer::Step;
using freezer::W;
// Packet sizes in bytes. The layout rows also use them as offsets into a packet: 2 * k8 is where
// the third 8 KB of a 32 KB packet starts.
constexpr size_t k2 = 2048, k4 = 4096, k8 = 8192, k16 = 16384, k32 = 32768;

// Bytes that differ from those of any other packet and from their own at any other offset a bank
// load could misplace them by (256 bytes, a window, a bank).
Bytes packetBytes(size_t size, unsigned number) {
    // The array starts zeroed and is filled completely below, so its size alone decides how far a
    // comparison without an explicit count runs.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // i * 7 repeats after 256 bytes, so the shifted terms tell pages and 8 KB halves apart.
        // Packet 1 starts with 53, holds 82 at offset 256 (53 + 29) and 58 at offset 8192 (53 + 32
        // * 29 + 101, modulo 256). The factor 53 is odd, so packets numbered less than 256 apart
        // differ at equal offsets.
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 29 + (i >> 13) * 101 + number * 53);
    }
    return bytes;
}

// A hand-made image that keeps its packets' bytes: packet n (from 1) is packetBytes(size, n).
struct Image {
    // The hardware type and the EXROM and GAME levels go to the writer at once. Packets follow
    // through chip(), in the order the image is to list them.
    Image(uint16_t type, uint8_t exrom, uint8_t game) { writer.hardwareType(type).lines(exrom, game); }
    // Returns the image itself so that a row can chain its packets in one expression. The chain
    // ends in a reference, and Layout then takes its own copy of the image.
    Image& chip(uint16_t bank, uint16_t loadAddress, size_t size) {
        // The number is taken before the packet is added, so the first one gets 1. The rows name
        // packets by this same number, which makes the order of the chip() calls part of each
        // expectation.
        packets.push_back({bank, packetBytes(size, static_cast<unsigned>(packets.size() + 1))});
        // The writer is given the very bytes kept for comparison, so the file and the expectation
        // cannot drift apart.
        writer.chip(bank, loadAddress, packets.back().second);
        return *this;
    }
    CrtWriter writer;
    // Bank number and bytes of each packet, in listing order. The load address is not kept,
    // because each Shown states for itself where the bytes must appear.
    std::vector<std::pair<uint16_t, Bytes>> packets;
};

// After `steps`, the processor reads `count` bytes of packet `packet` (from byte `from`) at `at`;
// a count of 0 means the rest of the packet.
struct Shown {
    // Steps add to what the earlier Shown entries of the same layout left behind. An empty list
    // means the cartridge is read as it now stands, for instance ROMH straight after ROML of the
    // same bank.
    std::vector<Step> steps;
    // Counted from 1 in listing order, not by bank number. In the Fun Play row packet 3 is bank 8,
    // and the write that selects it is 0x01.
    size_t packet;
    uint16_t at;
    // Needed where one packet appears in two places or in parts. The Ultimax row with a 16 KB chip
    // expects bytes 0 to 8191 at $8000 and, with from set to k8, the second half at $E000.
    size_t from = 0;
    size_t count = 0;
};

// One row of the table. The family groups the refusal counts, and takenByThisProgram and
// bankNotHeld also compare it as text with "IDE64" and "Magic Formel", so renaming one of those
// families changes which checks apply to it.
struct Layout {
    const char* family;
    const char* name;
    Image image;
    std::vector<Shown> shown;
};

// Bank b becomes packet b + 1, each one loaded at $8000. With four banks, a row that selects bank
// 3 therefore expects packet 4.
Image banksOf(uint16_t type, uint8_t exrom, uint8_t game, int count, size_t size) {
    Image image(type, exrom, game);
    for (int b = 0; b < count; ++b) image.chip(static_cast<uint16_t>(b), 0x8000, size);
    return image;
}

// Builds the table both tests walk. The order of the Shown entries matters because reading can
// itself switch a bank: in the first Super Zaxxon row, comparing packet 1 at $9000 is the only
// access between packet 2 and packet 3 appearing at $A000. The value written is the mapper's
// register value, not always the bank number: Action Replay's 0x18 shows bank 3, which is packet
// 4.
std::vector<Layout> layouts() {
    Image formelBackwards(14, 1, 0);
    // Testing before the decrement lets the unsigned counter run from 7 down to 0 and stop. Packet
    // 1 then carries number 7 and packet 4 number 4, yet the row expects packet 4 for register
    // value 3: position in the file decides, not the number.
    for (uint16_t b = 8; b-- > 0;) formelBackwards.chip(b, 0xE000, k8);
    Image formelAllZero(14, 1, 0);
    std::vector<Shown> formelBanks;
    // With all eight chips numbered 0, the number cannot tell them apart. Register value b must
    // show packet b + 1, so value 7 shows the eighth chip.
    for (uint8_t b = 0; b < 8; ++b) {
        formelAllZero.chip(0, 0xE000, k8);
        formelBanks.push_back({{W(0xDF00, b)}, size_t{b} + 1u, 0xE000});
    }
    Image magicDesk(19, 0, 1);
    // Two banks with a wide gap between them: packet 2 must be found under register value 127
    // although the image has only two chips.
    magicDesk.chip(0, 0x8000, k8).chip(127, 0x8000, k8);
    return {
        // The generic cartridge: its lines never move, ROMH is one chip select.
        {"generic", "8K: 8 KB at $8000", Image(0, 0, 1).chip(0, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"generic", "8K: 4 KB at $9000, A12 unconnected", Image(0, 0, 1).chip(0, 0x9000, k4),
         {{{}, 1, 0x9000}, {{}, 1, 0x8000}}},
        {"generic", "8K: 2 KB at $8800", Image(0, 0, 1).chip(0, 0x8800, k2),
         {{{}, 1, 0x8800}, {{}, 1, 0x8000}, {{}, 1, 0x9800}}},
        {"generic", "8K: its only bank numbered 1", Image(0, 0, 1).chip(1, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"generic", "8K: its only bank numbered 200", Image(0, 0, 1).chip(200, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"generic", "16K: 16 KB at $8000", Image(0, 0, 0).chip(0, 0x8000, k16), {{{}, 1, 0x8000}}},
        {"generic", "16K by its chips, the header's lines released", Image(0, 1, 1).chip(0, 0x8000, k16),
         {{{}, 1, 0x8000}}},
        {"generic", "16K: 8 KB at $8000 and at $A000", Image(0, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"generic", "16K: ROMH listed at $E000 shows at $A000", Image(0, 0, 0).chip(0, 0x8000, k8).chip(0, 0xE000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"generic", "16K: a 4 KB ROMH at $B000", Image(0, 0, 0).chip(0, 0x8000, k8).chip(0, 0xB000, k4),
         {{{}, 1, 0x8000}, {{}, 2, 0xB000}, {{}, 2, 0xA000}}},
        {"generic", "16K: both chips numbered bank 3", Image(0, 0, 0).chip(3, 0x8000, k8).chip(3, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"generic", "Ultimax: 8 KB at $8000 and at $E000", Image(0, 1, 0).chip(0, 0x8000, k8).chip(0, 0xE000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xE000}}},
        {"generic", "Ultimax: one 16 KB chip at $8000", Image(0, 1, 0).chip(0, 0x8000, k16),
         {{{}, 1, 0x8000, 0, k8}, {{}, 1, 0xE000, k8, k8}}},
        {"generic", "Ultimax: ROMH listed at $A000 shows at $E000",
         Image(0, 1, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xE000}}},
        {"generic", "Ultimax: 8 KB at $E000 alone", Image(0, 1, 0).chip(0, 0xE000, k8), {{{}, 1, 0xE000}}},
        {"generic", "Ultimax: 4 KB at $F000", Image(0, 1, 0).chip(0, 0xF000, k4), {{{}, 1, 0xF000}, {{}, 1, 0xE000}}},
        // A hardware type without a mapper: byte for byte at its address.
        {"no mapper", "8K: 4 KB at $9000", Image(24, 0, 1).chip(0, 0x9000, k4), {{{}, 1, 0x9000}}},
        {"no mapper", "16K: 16 KB at $8000", Image(24, 0, 0).chip(0, 0x8000, k16), {{{}, 1, 0x8000}}},
        {"no mapper", "16K: 2 KB at $A800", Image(24, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA800, k2),
         {{{}, 1, 0x8000}, {{}, 2, 0xA800}}},
        {"no mapper", "Ultimax: $8000 and $E000", Image(24, 1, 0).chip(0, 0x8000, k8).chip(0, 0xE000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xE000}}},
        {"no mapper", "its only bank numbered 5", Image(24, 0, 1).chip(5, 0x8000, k8), {{{}, 1, 0x8000}}},
        // Bank-switched games.
        {"Ocean", "8K: four banks at $8000", banksOf(5, 0, 1, 4, k8),
         {{{}, 1, 0x8000}, {{W(0xDE00, 2)}, 3, 0x8000}, {{W(0xDE00, 3)}, 4, 0x8000}}},
        {"Ocean", "16K: ROMH chips of banks 16 and 17 at $A000",
         Image(5, 0, 0).chip(0, 0x8000, k8).chip(1, 0x8000, k8).chip(16, 0xA000, k8).chip(17, 0xA000, k8),
         {{{W(0xDE00, 0)}, 1, 0x8000}, {{}, 3, 0xA000}, {{W(0xDE00, 1)}, 2, 0x8000}, {{}, 4, 0xA000}}},
        {"Ocean", "8K: its lowest bank 2", Image(5, 0, 1).chip(2, 0x8000, k8).chip(3, 0x8000, k8),
         {{{}, 1, 0x8000}, {{W(0xDE00, 3)}, 2, 0x8000}}},
        {"Magic Desk", "banks 0 and 127", magicDesk, {{{}, 1, 0x8000}, {{W(0xDE00, 0x7F)}, 2, 0x8000}}},
        {"Fun Play", "banks 1 and 8, a 4 KB bank 9",
         Image(7, 0, 1).chip(0, 0x8000, k8).chip(1, 0x8000, k8).chip(8, 0x8000, k8).chip(9, 0x8000, k4),
         {{{}, 1, 0x8000},
          {{W(0xDE00, 0x08)}, 2, 0x8000},
          {{W(0xDE00, 0x01)}, 3, 0x8000},
          {{W(0xDE00, 0x09)}, 4, 0x8000}}},
        {"Super Games", "16 KB banks", banksOf(8, 0, 0, 4, k16),
         {{{W(0xDF00, 0)}, 1, 0x8000}, {{W(0xDF00, 3)}, 4, 0x8000}}},
        {"Super Games", "8 KB at $8000 and $A000 beside a 16 KB bank",
         Image(8, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8).chip(1, 0x8000, k16),
         {{{W(0xDF00, 0)}, 1, 0x8000}, {{}, 2, 0xA000}, {{W(0xDF00, 1)}, 3, 0x8000}}},
        {"Dinamic", "8 KB banks and a 4 KB one",
         Image(17, 0, 1).chip(0, 0x8000, k8).chip(1, 0x8000, k8).chip(2, 0x8000, k4),
         {{{}, 1, 0x8000}, {{Rd(0xDE01)}, 2, 0x8000}, {{Rd(0xDE02)}, 3, 0x8000}}},
        {"C64 Game System", "8K: 8 KB banks", banksOf(15, 0, 1, 4, k8), {{{}, 1, 0x8000}, {{W(0xDE03, 0)}, 4, 0x8000}}},
        {"C64 Game System", "16K: 16 KB banks", banksOf(15, 0, 0, 2, k16), {{{W(0xDE01, 0)}, 2, 0x8000}}},
        {"Comal 80", "16K: four 16 KB banks", banksOf(21, 0, 0, 4, k16),
         {{{}, 1, 0x8000}, {{W(0xDE00, 2)}, 3, 0x8000}}},
        // Utility and language cartridges.
        {"Simon's BASIC", "its ROMH chip listed first", Image(4, 0, 0).chip(0, 0xA000, k8).chip(0, 0x8000, k8),
         {{{}, 2, 0x8000}, {{}, 1, 0xA000}}},
        {"Simon's BASIC", "4 KB chips numbered bank 3", Image(4, 0, 0).chip(3, 0x8000, k4).chip(3, 0xA000, k4),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Structured BASIC", "two banks, one of 4 KB", Image(22, 0, 1).chip(0, 0x8000, k8).chip(1, 0x8000, k4),
         {{{}, 1, 0x8000}, {{W(0xDE02, 0)}, 2, 0x8000}}},
        {"Magic Formel", "eight chips all numbered bank 0", formelAllZero, formelBanks},
        {"Magic Formel", "eight chips numbered backwards", formelBackwards,
         {{{}, 1, 0xE000}, {{W(0xDF00, 3)}, 4, 0xE000}, {{W(0xDF00, 7)}, 8, 0xE000}}},
        {"Magic Formel", "three chips numbered 5, 9 and 65535",
         Image(14, 1, 0).chip(5, 0xE000, k8).chip(9, 0xE000, k8).chip(65535, 0xE000, k8),
         {{{}, 1, 0xE000}, {{W(0xDF00, 2)}, 3, 0xE000}, {{W(0xDF00, 1)}, 2, 0xE000}}},
        {"Westermann", "16K: one 16 KB chip", Image(11, 0, 0).chip(0, 0x8000, k16), {{{}, 1, 0x8000}}},
        {"Westermann", "16K: 8 KB at $8000 and at $A000", Image(11, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Westermann", "8K: 8 KB at $8000", Image(11, 0, 1).chip(0, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"Rex Utility", "8 KB numbered bank 2", Image(12, 0, 1).chip(2, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"Ross", "16K: two 16 KB banks", banksOf(23, 0, 0, 2, k16), {{{}, 1, 0x8000}, {{W(0xDE00, 0)}, 2, 0x8000}}},
        {"Ross", "16K: 8 KB at $8000 and at $A000", Image(23, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Ross", "8K: a 4 KB chip shows twice", Image(23, 0, 1).chip(0, 0x8000, k4),
         {{{}, 1, 0x8000}, {{}, 1, 0x9000}}},
        {"Ross", "8K: a 6 KB chip", Image(23, 0, 1).chip(0, 0x8000, 6144), {{{}, 1, 0x8000}}},
        {"Super Zaxxon", "16K: a 4 KB ROML chip and two ROMH banks",
         Image(18, 0, 0).chip(0, 0x8000, k4).chip(0, 0xA000, k8).chip(1, 0xA000, k8),
         {{{Rd(0x8000)}, 1, 0x8000}, {{}, 2, 0xA000}, {{}, 1, 0x9000}, {{}, 3, 0xA000}}},
        {"Super Zaxxon", "16K: an 8 KB ROML chip",
         Image(18, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8).chip(1, 0xA000, k8),
         {{{}, 1, 0x8000}, {{Rd(0x8000)}, 2, 0xA000}}},
        {"Super Zaxxon", "8K: the ROML chip alone", Image(18, 0, 1).chip(0, 0x8000, k4),
         {{{}, 1, 0x8000}, {{}, 1, 0x9000}}},
        {"Mikro Assembler", "8 KB", Image(28, 0, 1).chip(0, 0x8000, k8), {{{}, 1, 0x8000}}},
        {"Epyx Fastload", "8 KB", Image(10, 0, 1).chip(0, 0x8000, k8), {{{Rd(0xDE00)}, 1, 0x8000}}},
        {"Warp Speed", "16K: 16 KB", Image(16, 0, 0).chip(0, 0x8000, k16), {{{W(0xDE00, 0)}, 1, 0x8000}}},
        // Flash cartridges.
        {"EasyFlash", "ROMH at $A000 or $E000, a 4 KB ROML chip",
         Image(32, 1, 0)
             .chip(0, 0x8000, k8)
             .chip(0, 0xA000, k8)
             .chip(1, 0x8000, k8)
             .chip(1, 0xE000, k8)
             .chip(2, 0x8000, k4),
         {{{W(0xDE02, 0x07), W(0xDE00, 0)}, 1, 0x8000},
          {{}, 2, 0xA000},
          {{W(0xDE00, 1)}, 3, 0x8000},
          {{}, 4, 0xA000},
          {{W(0xDE02, 0x05)}, 4, 0xE000},
          {{W(0xDE00, 0)}, 2, 0xE000},
          {{W(0xDE02, 0x06), W(0xDE00, 2)}, 5, 0x8000}}},
        {"GMod2", "8 KB banks", banksOf(60, 0, 1, 4, k8), {{{}, 1, 0x8000}, {{W(0xDE00, 3)}, 4, 0x8000}}},
        {"IDE64", "16 KB banks", banksOf(39, 0, 1, 4, k16),
         {{{W(0xDEFC, 0), W(0xDE32, 0)}, 1, 0x8000}, {{W(0xDE34, 0)}, 3, 0x8000}}},
        {"IDE64", "an 8 KB chip fills half a bank", Image(39, 0, 1).chip(0, 0x8000, k16).chip(1, 0x8000, k8),
         {{{W(0xDEFC, 0), W(0xDE33, 0)}, 2, 0x8000}}},
        // Freezers.
        {"Action Replay", "8 KB banks", banksOf(1, 0, 1, 4, k8), {{{}, 1, 0x8000}, {{W(0xDE00, 0x18)}, 4, 0x8000}}},
        {"Action Replay", "a 16 KB bank, one with its own $A000 chip, one of 4 KB, one at $E000",
         Image(1, 0, 1)
             .chip(0, 0x8000, k16)
             .chip(1, 0x8000, k8)
             .chip(1, 0xA000, k8)
             .chip(2, 0x8000, k4)
             .chip(3, 0xE000, k8),
         {{{W(0xDE00, 0x01)}, 1, 0x8000},
          {{W(0xDE00, 0x09)}, 2, 0x8000},
          {{}, 3, 0xA000},
          {{W(0xDE00, 0x10)}, 4, 0x8000},
          {{W(0xDE00, 0x1B)}, 5, 0xE000}}},
        {"Action Replay 2", "two 8 KB banks", banksOf(50, 0, 1, 2, k8), {{{}, 1, 0x8000}, {{W(0xDE00, 1)}, 2, 0x8000}}},
        {"Action Replay 3", "two 8 KB banks", banksOf(35, 0, 1, 2, k8), {{{}, 1, 0x8000}, {{W(0xDE00, 1)}, 2, 0x8000}}},
        {"Action Replay 4", "8 KB, 16 KB and $A000 and $E000 chips",
         Image(30, 0, 1)
             .chip(0, 0x8000, k8)
             .chip(1, 0xE000, k8)
             .chip(2, 0x8000, k16)
             .chip(3, 0x8000, k8)
             .chip(3, 0xA000, k8),
         {{{}, 1, 0x8000},
          {{W(0xDE00, 0x0B)}, 2, 0xE000},
          {{W(0xDE00, 0x12)}, 3, 0x8000},
          {{W(0xDE00, 0x13)}, 4, 0x8000},
          {{}, 5, 0xA000}}},
        {"Atomic Power", "one 32 KB chip holds the four banks", Image(9, 0, 1).chip(0, 0x8000, k32),
         {{{}, 1, 0x8000, 0, k8},
          {{W(0xDE00, 0x10)}, 1, 0x8000, 2 * k8, k8},
          {{W(0xDE00, 0x18)}, 1, 0x8000, 3 * k8, k8}}},
        {"Atomic Power", "four 8 KB banks", banksOf(9, 0, 1, 4, k8), {{{W(0xDE00, 0x08)}, 2, 0x8000}}},
        {"Retro Replay", "8 KB banks", banksOf(36, 0, 1, 5, k8),
         {{{}, 1, 0x8000}, {{W(0xDE00, 0x18)}, 4, 0x8000}, {{W(0xDE00, 0x80)}, 5, 0x8000}}},
        {"Retro Replay", "a 16 KB bank", Image(36, 0, 1).chip(0, 0x8000, k8).chip(1, 0x8000, k16),
         {{{W(0xDE00, 0x09)}, 2, 0x8000}}},
        {"Final Cartridge III", "four 16 KB banks", banksOf(3, 0, 0, 4, k16),
         {{{}, 1, 0x8000}, {{W(0xDFFF, 0x42)}, 3, 0x8000}, {{W(0xDFFF, 0x43)}, 4, 0x8000}}},
        {"Final Cartridge III", "8 KB chips at $8000, $A000 and $E000, a 4 KB bank",
         Image(3, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8).chip(1, 0xE000, k8).chip(2, 0x8000, k4),
         {{{W(0xDFFF, 0x40)}, 1, 0x8000},
          {{}, 2, 0xA000},
          {{W(0xDFFF, 0x51)}, 3, 0xE000},
          {{W(0xDFFF, 0x62)}, 4, 0x8000}}},
        {"Final Cartridge", "one 16 KB chip", Image(13, 0, 0).chip(0, 0x8000, k16), {{{}, 1, 0x8000}}},
        {"Final Cartridge", "8 KB at $8000 and at $A000 numbered bank 1",
         Image(13, 0, 0).chip(1, 0x8000, k8).chip(1, 0xA000, k8), {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Final Cartridge Plus", "8 KB at $8000, $A000 and $E000",
         Image(29, 1, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8).chip(0, 0xE000, k8),
         {{{}, 1, 0x8000}, {{}, 3, 0xE000}}},
        {"Final Cartridge Plus", "one 32 KB chip at $0000", Image(29, 1, 0).chip(0, 0x0000, k32),
         {{{}, 1, 0x8000, 2 * k8, k8}, {{}, 1, 0xE000, k8, k8}}},
        {"KCS Power Cartridge", "8 KB at $8000 and at $A000", Image(2, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Super Snapshot V4", "two 16 KB banks", banksOf(40, 0, 0, 2, k16),
         {{{W(0xDF00, 0x80)}, 1, 0x8000}, {{W(0xDF00, 0x84)}, 2, 0x8000}}},
        {"Super Snapshot V5", "four 16 KB banks", banksOf(20, 0, 0, 4, k16),
         {{{W(0xDE00, 0x02)}, 1, 0x8000}, {{W(0xDE00, 0x16)}, 4, 0x8000}}},
        {"Freeze Frame", "8 KB", Image(45, 0, 1).chip(0, 0x8000, k8), {{{Rd(0xDE00)}, 1, 0x8000}}},
        {"Freeze Frame MK2", "two 8 KB banks", banksOf(77, 0, 1, 2, k8), {{{}, 1, 0x8000}, {{Rd(0xDE00)}, 2, 0x8000}}},
        {"Freeze Frame MK2", "one 16 KB chip", Image(77, 0, 1).chip(0, 0x8000, k16),
         {{{}, 1, 0x8000, 0, k8}, {{Rd(0xDE00)}, 1, 0x8000, k8, k8}}},
        {"Pagefox", "four 16 KB banks", banksOf(53, 0, 0, 4, k16),
         {{{W(0xDE80, 0x00)}, 1, 0x8000}, {{W(0xDE80, 0x06)}, 4, 0x8000}}},
        {"Pagefox", "8 KB at $8000 and at $A000", Image(53, 0, 0).chip(0, 0x8000, k8).chip(0, 0xA000, k8),
         {{{W(0xDE80, 0x00)}, 1, 0x8000}, {{}, 2, 0xA000}}},
        {"Expert", "the RAM's 8 KB", Image(6, 1, 1).chip(0, 0x8000, k8), {{{S(1)}, 1, 0x8000}}},
        {"Expert", "4 KB of the RAM's contents at $9000", Image(6, 1, 1).chip(0, 0x9000, k4), {{{S(1)}, 1, 0x9000}}},
    };
}

// The early program takes no IDE64 image: its ROM comes only from a save state.
bool takenByThisProgram(const Layout& layout) {
#ifdef BRINVALE_EARLY
    // The family is a plain character pointer, so it is turned into a string to compare the text
    // and not the address.
    return std::string(layout.family) != "IDE64";
#else
    (void)layout;
    return true;
#endif
}

// The first difference between what the processor reads and the packet's bytes, or empty.
std::string difference(CartridgePort& port, const Layout& layout, const Shown& shown) {
    // A packet number of 0 or one past the last makes at() throw, so a mistyped row cannot compare
    // against the wrong memory.
    const Bytes& bytes = layout.image.packets.at(shown.packet - 1).second;
    // Without a count the comparison runs to the packet's end: a 16 KB packet at $8000 is read up
    // to $BFFF. With from at 8192 and no count it would cover the remaining 8192 bytes.
    const size_t count = shown.count != 0 ? shown.count : bytes.size() - shown.from;
    for (size_t i = 0; i < count; ++i) {
        const auto address = static_cast<uint16_t>(shown.at + i);
        // Each byte is read once and the value kept for the message, since a second read could
        // meet a cartridge that the first one had already switched.
        const uint8_t read = port.memory.read(address);
        if (read != bytes[shown.from + i]) {
            // Stops at the first mismatch, so a misplaced window gives one line and not thousands.
            // The offset is the packet's own and the address the processor's, which together show
            // how far the bytes were moved.
            return "packet " + std::to_string(shown.packet) + " byte " + std::to_string(shown.from + i) + " at " +
                   PacketShape::addressText(address) + ": read " + std::to_string(read) + ", the image holds " +
                   std::to_string(bytes[shown.from + i]);
        }
    }
    return {};
}

// Loads each layout into a port of its own, then works through its Shown entries in order: apply
// the steps, then compare the bytes. A failure does not end the run, so one pass reports on the
// whole table.
TEST(CartridgeLayout, EveryLayoutABankLoadPlacesIsTakenAndShowsItsBytes) {
    std::map<std::string, std::pair<int, int>> refusedOf;  // family: refused, rows
    for (const Layout& layout : layouts()) {
        if (!takenByThisProgram(layout)) continue;
        SCOPED_TRACE(std::string(layout.family) + ", " + layout.name);
        // The first use of a family creates its pair as 0 and 0. Both names refer into the map, so
        // the increments below are kept. Rows this program does not take were skipped before this
        // and do not count.
        auto& [refused, rows] = refusedOf[layout.family];
        ++rows;
        // A new port for each layout keeps register settings and bank choices of one row from
        // reaching the next.
        CartridgePort port;
        // What the load prints is caught and dropped. The capture must be ended before the next
        // one begins, as googletest allows one at a time; that is why it ends ahead of the check
        // of the result.
        testing::internal::CaptureStderr();
        const bool taken = port.load(layout.image.writer);
        testing::internal::GetCapturedStderr();
        if (!taken) {
            ++refused;
            // Records the failure without leaving the test, and continue skips the reads, which
            // would mean nothing without the cartridge.
            ADD_FAILURE() << "refused: " << port.cartridge.lastError();
            continue;
        }
        for (const Shown& shown : layout.shown) {
            // All steps of an entry run before its first byte is compared. EasyFlash, for example,
            // needs its mode write and its bank write together before packet 1 shows.
            for (const Step& step : shown.steps) freezer::applyStep(port, step);
            const std::string wrong = difference(port, layout, shown);
            EXPECT_TRUE(wrong.empty()) << wrong;
        }
    }
    // Printed once at the end and only for families with a refusal, for example "Ocean: 1 of 3
    // refused".
    for (const auto& [family, counts] : refusedOf) {
        if (counts.first != 0) std::cout << family << ": " << counts.first << " of " << counts.second << " refused\n";
    }
}

// A bank byte no packet carries (nor, for a register that counts packets, a position it reaches).
uint8_t bankNotHeld(const Layout& layout, uint8_t from) {
    // Searches upward from `from` and wraps from 255 to 0. It ends only if some byte value is
    // free, which holds for the small images of this table. For the generic image whose only bank
    // is 200, a start at 200 gives 201.
    for (unsigned bank = from;; bank = (bank + 1) & 0xFF) {
        // Packet numbers are 16 bits wide and compared whole, so a chip numbered 65535 does not
        // rule out bank 255.
        const bool carried = std::any_of(layout.image.packets.begin(), layout.image.packets.end(),
                                         [bank](const auto& packet) { return packet.first == bank; });
        // Magic Formel is selected by position, so positions count as held too. With eight chips
        // all numbered 0, a search from 1 passes over 1 to 7 and returns 8.
        const bool counted = std::string(layout.family) == "Magic Formel" && bank < layout.image.packets.size();
        if (!carried && !counted) return static_cast<uint8_t>(bank);
    }
}

// Loads the file's "CART" chunk; `refusal` is the reader's reason for a refused one.
bool loadCartSaying(Cartridge& cartridge, const Bytes& file, std::string& refusal) {
    StateReader reader;
    reader.loadBuffer(file);
    ChunkHeader header;
    // The file header has to be read before the first chunk can be found. If either fails,
    // `refusal` stays as the caller set it, so a test that expects a certain text fails as well.
    if (!reader.readHeader() || !reader.nextChunk(header)) return false;
    const bool taken = cartridge.loadState(header, reader);
    // Fetched while the reader still exists, since it is local to this function. The cartridge
    // keeps its own message, which the test reads through lastError().
    refusal = reader.refusal();
    return taken;
}

// Each layout's state with its port bank set to one the image does not hold (200, or the next free
// one, and the first free one above its banks) is refused naming the field, over a running
// cartridge that stays as it was; the state as saved loads.
TEST(CartridgeLayout, AStateWhosePortBankTheImageDoesNotHoldIsRefused) {
    // For each layout: save a state from a loaded cartridge, change the bank byte in a copy, offer
    // the copy to a running cartridge, and finally load the unchanged bytes.
    for (const Layout& layout : layouts()) {
        if (!takenByThisProgram(layout)) continue;
        SCOPED_TRACE(std::string(layout.family) + ", " + layout.name);
        CartridgePort source;
        testing::internal::CaptureStderr();
        const bool taken = source.load(layout.image.writer);
        testing::internal::GetCapturedStderr();
        if (!taken) continue;  // reported by the test above
        const Bytes saved = saveCart(source.cartridge);
        StateReader reader;
        reader.loadBuffer(saved);
        ChunkHeader header;
        ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
        // The payload begins with a four-byte version and the bank byte comes next. A change to
        // the order of the chunk's fields has to be followed here.
        const size_t bankAt = header.payloadOffset + 4;  // after the chunk's version
        // Checks that the offset points at the current bank before the byte is overwritten. ASSERT
        // ends the whole test, because with a wrong offset the later refusals would say nothing
        // about the bank.
        ASSERT_EQ(saved.at(bankAt), source.cartridge.currentBank);

        uint16_t highest = 0;
        for (const auto& packet : layout.image.packets) highest = std::max(highest, packet.first);
        // One above the highest number if that still fits a byte, otherwise 0. Magic Desk with
        // bank 127 gives 128; the Magic Formel image with a chip numbered 65535 gives 0, from
        // which bankNotHeld passes positions 0 to 2 and returns 3.
        const auto above = static_cast<uint8_t>(highest < 255 ? highest + 1 : 0);
        // The two values can coincide: an image whose only bank is 200 gives 201 both times, and
        // the same check simply runs twice.
        for (const uint8_t bank : {bankNotHeld(layout, 200), bankNotHeld(layout, above)}) {
            SCOPED_TRACE("bank " + std::to_string(bank));
            // Changed in a copy, so `saved` stays intact for the second bank and for the closing
            // load.
            Bytes hostile = saved;
            hostile[bankAt] = bank;
            CartridgePort port;
            // A plain 8 KB cartridge filled with one value is already running, so a refused load
            // that had replaced part of it would show up in the picture.
            ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x5A)), "running.crt"));
            // Taken after the load and before the state is offered, so the comparison below covers
            // just the refused attempt.
            const CartridgePort::Picture before = port.picture();
            std::string refusal;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(loadCartSaying(port.cartridge, hostile, refusal));
            testing::internal::GetCapturedStderr();
            // Reader and cartridge word the refusal differently, and both texts are compared in
            // full, with the bank in decimal. Changing either message means changing it here.
            EXPECT_EQ(refusal, "its field bank holds " + std::to_string(bank) + ", a bank the image does not hold");
            EXPECT_EQ(port.cartridge.lastError(), "CART: bank " + std::to_string(bank) + " is not one the image holds");
            EXPECT_TRUE(port.picture() == before);
        }
        // No image is loaded into this port first, so the saved chunk alone must be enough to
        // restore the cartridge.
        CartridgePort fresh;
        std::string refusal;
        testing::internal::CaptureStderr();
        // The counterpart to the refusals: the same bytes with the original bank are accepted, so
        // it was the one changed byte that caused them.
        EXPECT_TRUE(loadCartSaying(fresh.cartridge, saved, refusal)) << refusal << " " << fresh.cartridge.lastError();
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace

/*
 * Checks how the PLA turns a 16-bit address into a region and an offset in each of 32 modes. The
 * mode combines the low three latch bits with the cartridge lines, which count while a cartridge
 * is attached. The results are compared with a table of expected maps and with the static rules
 * decode and offsetFor. resolve also updates the record of the last mode, on which the mode trace
 * depends, so the trace tests hinge on the order of setLatch, reset and resolve. The state tests
 * carry the latch through a saved chunk and refuse malformed ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"

namespace {

// The published memory configurations of the real C64, one row per mode number
// (EXROM<<4 | GAME<<3 | CHAREN<<2 | HIRAM<<1 | LORAM), one letter per probe address below:
// R RAM, O open (unmapped), L ROML, H ROMH, B BASIC, K KERNAL, C character ROM, I I/O.
constexpr std::array<const char*, 32> kRealMachineMap = {
    "RRRRRRRR",  // 0
    "RRRRRRRR",  // 1  16K: CHAR needs HIRAM
    "RRRHRCKK",  // 2  16K: ROML needs LORAM and HIRAM
    "RRLHRCKK",  // 3
    "RRRRRRRR",  // 4
    "RRRRRIRR",  // 5
    "RRRHRIKK",  // 6  16K: ROML needs LORAM and HIRAM
    "RRLHRIKK",  // 7
    "RRRRRRRR",  // 8
    "RRRRRCRR",  // 9
    "RRRRRCKK",  // 10 8K: ROML needs LORAM and HIRAM
    "RRLBRCKK",  // 11
    "RRRRRRRR",  // 12
    "RRRRRIRR",  // 13
    "RRRRRIKK",  // 14 8K: ROML needs LORAM and HIRAM
    "RRLBRIKK",  // 15
    "ROLOOIHH",  // 16..23 Ultimax: port lines ignored
    "ROLOOIHH", "ROLOOIHH", "ROLOOIHH", "ROLOOIHH", "ROLOOIHH", "ROLOOIHH", "ROLOOIHH",
    "RRRRRRRR",  // 24
    "RRRRRCRR",  // 25
    "RRRRRCKK",  // 26
    "RRRBRCKK",  // 27
    "RRRRRRRR",  // 28
    "RRRRRIRR",  // 29
    "RRRRRIKK",  // 30
    "RRRBRIKK",  // 31
};
// Entry i belongs to letter i of each row above, so the two must change together. $0000 and $1000
// are both probed because Ultimax keeps RAM at the first and leaves the second open.
constexpr std::array<uint16_t, 8> kProbes = {0x0000, 0x1000, 0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xFFFC};

// The address matters only for 'H', because ROMH appears at $A000 in the 16K modes and at $E000 in
// Ultimax, and the PLA has a separate region for each. 'R' takes the default branch.
PlaRegion expectedRegion(char letter, uint16_t address) {
    switch (letter) {
        case 'O': return PlaRegion::Unmapped;
        case 'L': return PlaRegion::CartridgeLo;
        case 'H': return address >= 0xE000 ? PlaRegion::CartridgeHiE000 : PlaRegion::CartridgeHi;
        case 'B': return PlaRegion::BasicRom;
        case 'K': return PlaRegion::KernalRom;
        case 'C': return PlaRegion::CharRom;
        case 'I': return PlaRegion::Io;
        default: return PlaRegion::Ram;
    }
}

// A PLA whose five lines give the mode: the port lines through the latch, the cartridge lines
// through an attached cartridge, as on the machine.
struct PlaInMode {
    // The PLA keeps a pointer to this member, so a copied PlaInMode would still point into the
    // original. Declared first, the cartridge is also destroyed after the PLA.
    Cartridge cartridge;
    PLA pla;
    explicit PlaInMode(unsigned mode) {
        // Each masked bit becomes a line level, true meaning high. Mode 23 is binary 10111: EXROM
        // high, GAME low and latch value 7, which is Ultimax.
        cartridge.exromLine = mode & 0x10;
        cartridge.gameLine = mode & 0x08;
        pla.cartridge = &cartridge;
        pla.cartridgeAttached = true;
        pla.setLatch(static_cast<uint8_t>(mode & 7));
    }
};

TEST(PLADecode, EveryModeMatchesTheRealMachineAtTheInterestingAddresses) {
    for (unsigned mode = 0; mode < 32; ++mode) {
        PlaInMode m(mode);
        for (size_t i = 0; i < kProbes.size(); ++i) {
            const uint16_t address = kProbes[i];
            const PlaRegion want = expectedRegion(kRealMachineMap[mode][i], address);
            const PlaResolution got = m.pla.resolve(address);
            EXPECT_EQ(got.region, want) << "mode " << mode << " address $" << std::hex << address;
            // Reading the mode back shows that the latch and both cartridge lines arrived in their
            // intended bit positions, not merely that the region happened to fit.
            EXPECT_EQ(m.pla.modeNumber(), mode);
            EXPECT_EQ(m.pla.regionAt(address), want) << "mode " << mode << " address $" << std::hex << address;
        }
    }
}

TEST(PLADecode, LookupAgreesWithTheDecodingRulesAtEveryAddress) {
    for (unsigned mode = 0; mode < 32; ++mode) {
        PlaInMode m(mode);
        // The counter is wider than an address on purpose: a uint16_t would wrap from 0xFFFF to 0
        // and the loop would never end.
        for (uint32_t address = 0; address < 0x10000; ++address) {
            const auto a = static_cast<uint16_t>(address);
            const PlaRegion rule = PLA::decode(static_cast<uint8_t>(mode), a);
            const PlaResolution got = m.pla.resolve(a);
            // ASSERT leaves the test at the first mismatch. With 32 modes of 65536 addresses,
            // EXPECT could print up to two million failures.
            ASSERT_EQ(got.region, rule) << "mode " << mode << " address " << address;
            ASSERT_EQ(got.offset, PLA::offsetFor(rule, a));
        }
    }
}

// ROM offsets are relative to the start of the region, for example $FFFC - $E000 = $1FFC for the
// KERNAL. RAM, I/O and unmapped addresses keep the full address as their offset, so $D020 stays
// $D020.
TEST(PLADecode, OffsetsCountFromTheRegionStart) {
    struct Case {
        unsigned mode;
        uint16_t address;
        PlaRegion region;
        uint16_t offset;
    };
    // Modes 31 and 27 have both cartridge lines high and differ in CHAREN, which swaps I/O for
    // character ROM. Mode 15 is the 8K map, 7 the 16K map, and 23 and 16 are Ultimax with the port
    // lines all high and all low.
    const Case cases[] = {
        {31, 0x1234, PlaRegion::Ram, 0x1234},
        {31, 0xA001, PlaRegion::BasicRom, 0x0001},
        {31, 0xFFFC, PlaRegion::KernalRom, 0x1FFC},
        {27, 0xD000, PlaRegion::CharRom, 0x0000},
        {27, 0xDFFF, PlaRegion::CharRom, 0x0FFF},
        {31, 0xD020, PlaRegion::Io, 0xD020},
        {15, 0x8005, PlaRegion::CartridgeLo, 0x0005},
        {7, 0xBFFF, PlaRegion::CartridgeHi, 0x1FFF},
        {23, 0x9FFF, PlaRegion::CartridgeLo, 0x1FFF},
        {23, 0xFFFC, PlaRegion::CartridgeHiE000, 0x1FFC},
        {23, 0x0FFF, PlaRegion::Ram, 0x0FFF},
        {23, 0x1000, PlaRegion::Unmapped, 0x1000},
        {16, 0xD000, PlaRegion::Io, 0xD000},  // Ultimax keeps I/O even with the port at 0
    };
    for (const Case& c : cases) {
        PlaInMode m(c.mode);
        const PlaResolution r = m.pla.resolve(c.address);
        EXPECT_EQ(r.region, c.region) << "mode " << c.mode << " $" << std::hex << c.address;
        EXPECT_EQ(r.offset, c.offset) << "mode " << c.mode << " $" << std::hex << c.address;
    }
}

TEST(PLALines, CartridgeLinesCountOnlyWhileTheCartridgeIsAttached) {
    Cartridge cartridge;
    cartridge.gameLine = false;  // Ultimax
    PLA pla;
    pla.cartridge = &cartridge;
    // The pointer alone has no effect: until cartridgeAttached is set, GAME reads high although
    // the cartridge holds it low, and BASIC stays visible.
    EXPECT_EQ(pla.resolve(0xA000).region, PlaRegion::BasicRom);
    EXPECT_TRUE(pla.game);

    pla.cartridgeAttached = true;
    EXPECT_EQ(pla.resolve(0xA000).region, PlaRegion::Unmapped);
    EXPECT_FALSE(pla.game);

    // A mapper that changes a line changes the map at the next access.
    cartridge.gameLine = true;
    // EXROM low with GAME high is the 8K map, mode 15 with the latch at its initial $37, so ROML
    // appears at $8000. No call tells the PLA about the change; resolve has to read the lines
    // afresh.
    cartridge.exromLine = false;
    EXPECT_EQ(pla.resolve(0x8000).region, PlaRegion::CartridgeLo);

    // The cartridge still holds EXROM low here, so RAM at $8000 shows that reset detached it. The
    // low bits of $37 are 111, which gives mode 31.
    pla.reset();
    EXPECT_FALSE(pla.cartridgeAttached);
    EXPECT_EQ(pla.resolve(0x8000).region, PlaRegion::Ram);
    EXPECT_EQ(pla.latch, 0x37);
}

TEST(PLALines, SetLatchTakesTheLowThreeBitsAsPortLines) {
    PLA pla;
    // With no cartridge, 6 (binary 110) gives mode 30: LORAM low hides BASIC while KERNAL and I/O
    // stay.
    pla.setLatch(6);
    EXPECT_EQ(pla.regionAt(0xA000), PlaRegion::Ram);
    EXPECT_EQ(pla.regionAt(0xD000), PlaRegion::Io);
    EXPECT_EQ(pla.regionAt(0xE000), PlaRegion::KernalRom);
    // CHAREN high alone is not enough for I/O: with HIRAM and LORAM both low, $D000 is RAM.
    pla.setLatch(4);
    EXPECT_EQ(pla.regionAt(0xD000), PlaRegion::Ram);
    // LORAM alone brings in the character ROM, while HIRAM low keeps the KERNAL out.
    pla.setLatch(1);
    EXPECT_EQ(pla.regionAt(0xD000), PlaRegion::CharRom);
    EXPECT_EQ(pla.regionAt(0xE000), PlaRegion::Ram);
    EXPECT_EQ(pla.latch, 1);
}

TEST(PLATexts, DescribeListsLinesWiringModeAndMap) {
    Cartridge cartridge;
    // EXROM low, GAME high and the initial latch give binary 01111, the mode index 15 in the text
    // below.
    cartridge.exromLine = false;
    cartridge.wiringMode = CartridgeWiringMode::EightK;
    PLA pla;
    pla.cartridge = &cartridge;
    pla.cartridgeAttached = true;
    EXPECT_EQ(pla.describe(),
              "PLA State:\n"
              "  GAME=1 (inactive)\n"
              "  EXROM=0 (asserted)\n"
              "  HIRAM=1\n"
              "  LORAM=1\n"
              "  CHAREN=1\n"
              "  Cartridge wiring mode: 8K\n"
              "\n"
              "  PLA Mode Index: 15\n"
              "\n"
              "  $0-$FFF -> RAM\n"
              "  $8000-$9FFF -> Cartridge LO\n"
              "  $A000-$BFFF -> BASIC ROM\n"
              "  $C000-$CFFF -> RAM\n"
              "  $D000-$DFFF -> I/O\n"
              "  $E000-$FFFF -> KERNAL ROM\n");
    // The pointer and the cartridge's wiringMode are still set, so "None" must come from the
    // attached flag.
    pla.cartridgeAttached = false;
    EXPECT_NE(pla.describe().find("  Cartridge wiring mode: None\n"), std::string::npos);
}

TEST(PLATexts, DescribeAddressAndRegionNames) {
    PLA pla;
    EXPECT_EQ(pla.describeAddress(0xE000), "$E000 -> KERNAL ROM (offset $0)");
    // Addresses here are printed without leading zeros, unlike the four-digit form in the trace
    // lines.
    EXPECT_EQ(pla.describeAddress(0x0801), "$801 -> RAM (offset $801)");
    pla.setLatch(3);
    EXPECT_EQ(pla.describeAddress(0xD123), "$D123 -> Char ROM (offset $123)");
    EXPECT_EQ(PLA::regionName(PlaRegion::CartridgeHiE000), "Cartridge HI ($E000)");
    EXPECT_EQ(PLA::regionName(PlaRegion::Unmapped), "Unmapped");
    EXPECT_EQ(PLA::regionName(static_cast<PlaRegion>(42)), "Unmapped");
}

// GoogleTest builds a new fixture for each test, so the line buffer and the mode record start
// fresh. SetUp enables tracing and the PLA category; each test then switches on the detail it
// needs.
class PLATrace : public ::testing::Test {
protected:
    void SetUp() override {
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Pla, true);
        pla.traceManager = &trace;
    }
    std::vector<std::string> lines() const { return trace.bufferedLines(); }
    static bool contains(const std::string& line, const std::string& part) {
        return line.find(part) != std::string::npos;
    }
    // Declared before pla, which holds a pointer to it, so it is destroyed after pla.
    TraceManager trace;
    PLA pla;
};

TEST_F(PLATrace, ModeLineOnFirstResolveAndOnChangeOnly) {
    trace.setDetail(TraceDetail::PlaMode, true);
    // The first resolve reports mode 31. The second stays in that mode and adds nothing, although
    // it reaches another region.
    pla.resolve(0x1000);
    pla.resolve(0xA000);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(contains(lines()[0], "[PLA] Mode: 31 Game Line: 1 (inactive)"));

    pla.setLatch(6);
    EXPECT_EQ(lines().size(), 1u);  // the port write itself makes no mode line
    pla.resolve(0xA000);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(contains(lines()[1], "[PLA] Mode: 30 "));

    pla.reset();  // back to mode 31: the next resolve reports it
    pla.resolve(0xA000);
    EXPECT_EQ(lines().size(), 3u);
    // The mode was already 31 before this reset, so no line follows: reset leaves the mode record
    // alone, and only a real change is reported.
    pla.reset();
    pla.resolve(0xA000);
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(PLATrace, UntracedResolvesKeepTheModeRecordCurrent) {
    pla.resolve(0x1000);  // mode 31 seen with the mode detail off
    EXPECT_EQ(pla.lastMode, 31);
    // The record was updated while the detail was off. Otherwise switching it on would report an
    // old mode as if it had just changed.
    trace.setDetail(TraceDetail::PlaMode, true);
    pla.resolve(0x1000);
    EXPECT_TRUE(lines().empty());
}

TEST_F(PLATrace, ResolveLinesOnlyForLowAndUpperAddresses) {
    trace.setDetail(TraceDetail::PlaResolve, true);
    // The four addresses straddle the limits: $0007 is traced, $0008 and $7FFF are not, and $E000
    // is.
    pla.resolve(0x0007);
    pla.resolve(0x0008);
    pla.resolve(0x7FFF);
    pla.resolve(0xE000);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(contains(lines()[0], "[PLA] resolve addr=$0007 -> RAM offset=$0007 MCR=$37 mode=31"));
    EXPECT_TRUE(contains(lines()[1], "[PLA] resolve addr=$E000 -> KERNAL ROM offset=$0000"));
}

TEST_F(PLATrace, PortLineOnSetLatch) {
    trace.setDetail(TraceDetail::PlaPort, true);
    // The line appears without any resolve and shows whole latch values, not just the three port
    // bits.
    pla.setLatch(0x35);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(contains(lines()[0], "[PLA] $0001 write old=$37 new=$35"));
}

TEST(PLAState, RoundTripRestoresTheLatchAndReportsTheModeAgain) {
    PLA saved;
    saved.setLatch(0x35);
    StateWriter writer(1);
    writer.beginFile();
    saved.saveState(writer);

    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    EXPECT_TRUE(header.tagIs("PLA0"));
    // Four version bytes and one latch byte.
    EXPECT_EQ(header.length, 5u);

    PLA loaded;
    // Sets lastMode to 31 first, so that the 255 checked below can only come from loadState. No
    // mode has the number 255, so the next resolve sees a change.
    loaded.resolve(0);
    ASSERT_TRUE(loaded.loadState(header, reader));
    EXPECT_EQ(loaded.latch, 0x35);
    EXPECT_FALSE(loaded.hiram);
    EXPECT_EQ(loaded.lastMode, 255);
    // The low bits of $35 are 101: HIRAM is low, so the KERNAL is banked out.
    EXPECT_EQ(loaded.regionAt(0xE000), PlaRegion::Ram);
}

// Builds a file holding one chunk with the given tag and payload.
StateReader readerWithChunk(const char* tag, const std::vector<uint8_t>& payload, ChunkHeader& header) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk(tag);
    writer.writeBytes(payload.data(), payload.size());
    writer.endChunk();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a reader.
    EXPECT_TRUE(reader.readHeader());
    EXPECT_TRUE(reader.nextChunk(header));
    return reader;
}

TEST(PLAState, RefusesOtherTagsWrongVersionsAndShortChunks) {
    struct Case {
        const char* tag;
        std::vector<uint8_t> payload;
    };
    // In order: a foreign tag on an otherwise valid payload, version 2, a version without its
    // latch byte, and a version cut short. The latch byte $30 differs from the initial $37, so a
    // refused load that still stored it would be noticed.
    const Case cases[] = {
        {"MEM0", {1, 0, 0, 0, 0x30}},
        {"PLA0", {2, 0, 0, 0, 0x30}},
        {"PLA0", {1, 0, 0, 0}},
        {"PLA0", {1, 0}},
    };
    for (const Case& c : cases) {
        ChunkHeader header;
        StateReader reader = readerWithChunk(c.tag, c.payload, header);
        PLA pla;
        EXPECT_FALSE(pla.loadState(header, reader)) << c.tag << " " << c.payload.size();
        EXPECT_EQ(pla.latch, 0x37);
    }
}

}  // namespace

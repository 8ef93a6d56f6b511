#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "REURig.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/REU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"

namespace {

using namespace reu_test;

// ---- saved state --------------------------------------------------------------------------------

std::vector<uint8_t> saved(const REU& reu) {
    StateWriter writer(1);
    writer.beginFile();
    reu.saveState(writer);
    return writer.buffer();
}

bool loadInto(REU& reu, const std::vector<uint8_t>& file) {
    StateReader reader;
    reader.loadBuffer(file);
    ChunkHeader header;
    if (!reader.readHeader() || !reader.nextChunk(header)) return false;
    return reu.loadState(header, reader);
}

TEST(ReuState, ArmedTransferAndAutoloadValuesTravel) {
    Rig source(2);
    source.reu.ram[0x3FFFF] = 0x44;
    source.reu.ram[0x00010] = 0x45;
    source.program(0xA0 | kFetch, 0x4000, 0x000010, 1);  // armed, autoload
    source.memory.write(0xDF02, 0x80);                  // a later start value
    source.memory.write(0xDF09, 0xE0);
    const std::vector<uint8_t> file = saved(source.reu);

    struct Row {
        REUModel model;
        size_t ram;
        uint8_t status;
    };
    for (const Row& row : {Row{2, 262144, 0x10}, Row{1, 131072, 0x00}, Row{8, 16777216, 0x10}, Row{0, 0, 0x00}}) {
        SCOPED_TRACE(int(row.model));
        Rig target(row.model);
        ASSERT_TRUE(loadInto(target.reu, file));
        EXPECT_EQ(target.reu.ram.size(), row.ram);
        EXPECT_EQ(target.reu.status, row.status);
        if (row.model == 0) {
            EXPECT_FALSE(target.reu.isEnabled());
            continue;
        }
        EXPECT_TRUE(target.reu.armedForFf00);
        EXPECT_EQ(target.reu.startC64Address, 0x4080);
        if (row.ram > 0x3FFFF) { EXPECT_EQ(target.reu.ram[0x3FFFF], 0x44); }
        target.memory.write(0xFF00, 0);
        EXPECT_EQ(target.run(), 1u);
        EXPECT_EQ(target.memory.ram[0x4080], 0x45);
        EXPECT_EQ(target.c64Register(), 0x4080);  // autoload
    }
    Rig same(2);
    ASSERT_TRUE(loadInto(same.reu, file));
    EXPECT_EQ(saved(same.reu), file);
}

TEST(ReuState, ATransferUnderWayGoesOnAfterALoad) {
    for (uint8_t type : {kStash, kFetch, kSwap, kVerify}) {
        SCOPED_TRACE(int(type));
        const auto fill = [](Rig& rig) {
            for (uint16_t i = 0; i < 64; ++i) rig.memory.ram[0x2000 + i] = uint8_t(i * 3);
            for (uint32_t i = 0; i < 64; ++i) rig.reu.ram[0x300 + i] = uint8_t(i * 3 + (i == 40));
        };
        Rig whole(3), first(3), second(3);
        fill(whole);
        fill(first);
        fill(second);
        const uint32_t cycles = whole.program(0x90 | type, 0x2000, 0x300, 64);
        first.program(0x10 | type, 0x2000, 0x300, 64);
        first.memory.write(0xDF01, 0x90 | type);
        for (int i = 0; i < 21; ++i) first.reu.dmaCycle(true);  // odd: a swap stops between halves
        second.memory.ram = first.memory.ram;
        ASSERT_TRUE(loadInto(second.reu, saved(first.reu)));
        EXPECT_TRUE(second.reu.dmaActive);
        EXPECT_TRUE(second.memory.processorOffBus);
        EXPECT_EQ(21 + second.run(), cycles);
        EXPECT_EQ(second.memory.ram, whole.memory.ram);
        EXPECT_EQ(second.reu.ram, whole.reu.ram);
        EXPECT_EQ(saved(second.reu), saved(whole.reu));
    }
}

// The older layout: no transfer state, so idle, with autoload going back to the loaded registers.
TEST(ReuState, VersionOneLoadsIdle) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("REU0");
    writer.writeU32(1);
    for (uint8_t byte : {0x41, 0xA1}) writer.writeU8(byte);
    writer.writeU16(0x1234);
    writer.writeU16(0x5678);
    writer.writeU8(0x01);
    writer.writeU16(0x0010);
    writer.writeU8(0x00);
    writer.writeU8(0x00);
    writer.writeByteVector(std::vector<uint8_t>(131072, 0x3C));
    writer.endChunk();
    Rig rig(1);
    rig.reu.armedForFf00 = true;
    ASSERT_TRUE(loadInto(rig.reu, writer.buffer()));
    EXPECT_FALSE(rig.reu.armedForFf00);
    EXPECT_EQ(rig.reu.status, 0x40);  // the version bit the older states kept reads 0
    EXPECT_EQ(rig.reu.startC64Address, 0x1234);
    EXPECT_EQ(rig.reu.startReuAddress, 0x5678);
    EXPECT_EQ(rig.reu.startBank, 0x01);
    EXPECT_EQ(rig.reu.startLength, 0x0010);
    EXPECT_EQ(rig.reu.ram[0x1FFFF], 0x3C);
}

std::vector<uint8_t> fileWith(const std::vector<uint8_t>& payload) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("REU0");
    writer.writeBytes(payload.data(), payload.size());
    writer.endChunk();
    return writer.buffer();
}

TEST(ReuState, DamagedChunksAreRefusedWhole) {
    Rig source(1);
    source.reu.ram[7] = 0x99;
    source.program(0x80 | kStash, 0x1000, 0x000020, 3);
    const std::vector<uint8_t> payload = chunkfuzz::splitChunks(saved(source.reu)).at(0).payload;
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    std::vector<Row> rows;
    for (size_t cut : {size_t(3), size_t(10), size_t(20), payload.size() - 1})
        rows.push_back({"cut short", std::vector<uint8_t>(payload.begin(), payload.begin() + ptrdiff_t(cut))});
    const auto patched = [&](const char* name, size_t offset, uint8_t value) {
        std::vector<uint8_t> copy = payload;
        copy.at(offset) = value;
        rows.push_back({name, copy});
    };
    patched("version 6", 0, 6);
    patched("RAM of 65536 bytes", 17, 0x01);
    patched("armed flag 2", payload.size() - 14, 2);
    patched("running flag 2", payload.size() - 6, 2);
    patched("phase 6", payload.size() - 5, 6);
    patched("phase without a transfer", payload.size() - 5, 1);
    patched("BA flag 2", payload.size() - 1, 2);
    std::vector<uint8_t> longer = payload;
    longer.push_back(0);
    rows.push_back({"a byte too many", longer});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig target(1);
        target.reu.ram[1] = 0x10;
        target.memory.write(0xDF02, 0x77);
        const std::vector<uint8_t> before = saved(target.reu);
        EXPECT_FALSE(loadInto(target.reu, fileWith(row.payload)));
        EXPECT_EQ(saved(target.reu), before);
    }
    Rig intact(1);
    EXPECT_TRUE(loadInto(intact.reu, fileWith(payload)));
}

struct ReuFuzzRig {
    Rig rig{1};
    ReuFuzzRig() {
        for (uint32_t i = 0; i < 64; ++i) rig.reu.ram[i * 1024] = uint8_t(i);
        rig.program(0xA0 | kSwap, 0x2000, 0x010000, 0x40, 0x40);
        rig.memory.write(0xDF09, 0xE0);
    }
    void save(StateWriter& writer) const { rig.reu.saveState(writer); }
    bool load(const ChunkHeader& header, StateReader& reader) { return rig.reu.loadState(header, reader); }
    void exercise() {
        rig.memory.write(0xFF00, 0);
        rig.memory.read(0xDF00);
        rig.program(0x90 | kFetch, 0x3000, 0x01FFF0, 0x40);
    }
};

TEST(ReuState, FuzzedChunksAreRefusedOrLoadWhole) {
    const chunkfuzz::Outcome outcome = chunkfuzz::fuzz<ReuFuzzRig>("REU0", 60, 0x2E50);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

// ---- monitor back ends --------------------------------------------------------------------------

TEST(ReuBackEnds, TextsOfEveryBackEnd) {
    Rig rig(1);
    for (uint32_t i = 0; i < 20; ++i) rig.reu.ram[0x1FFF8 + i - (i >= 8 ? 0x20000 : 0)] = uint8_t(0x41 + i);
    rig.reu.ram[0x1FFF9] = 0x0A;
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string blank12(36, ' ');
    const Row rows[] = {
        {"peek wraps", rig.reu.peek(0x21FFF8), "REU[$01FFF8] = $41\n"},
        {"dump of 0 shows 16", rig.reu.dumpRam(0x1FFF8, 0),
         "REU RAM dump from $01FFF8, 16 bytes:\n"
         "01FFF8: 41 0A 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP\n"},
        {"dump of 20", rig.reu.dumpRam(0x1FFF8, 20),
         "REU RAM dump from $01FFF8, 20 bytes:\n"
         "01FFF8: 41 0A 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP\n"
         "000008: 51 52 53 54 " + blank12 + " QRST\n"},
        {"transfer types", REU::transferTypeName(0) + REU::transferTypeName(5) + REU::transferTypeName(2) +
                               REU::transferTypeName(0xFF),
         "C64->REUREU->C64SWAPVERIFY"},
        {"hex", REU::formatHex(0x1AB) + REU::formatHex(7), "AB07"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.text, row.expected) << row.name;

    const std::string dump300 = rig.reu.dumpRam(0x100, 300);
    EXPECT_EQ(dump300.rfind("REU RAM dump from $000100, 256 bytes:\n", 0), 0u);
    EXPECT_EQ(std::count(dump300.begin(), dump300.end(), '\n'), 17);

    EXPECT_EQ(rig.reu.poke(0x20005, 0x7E), "Updated $000005 with value: $7E\n");
    EXPECT_EQ(rig.reu.ram[5], 0x7E);
    EXPECT_EQ(rig.reu.fill(0x30, 0, 0x11), "Filled REU RAM $000030-$000030 with $11\n");
    EXPECT_EQ(rig.reu.ram[0x30], 0x11);
    EXPECT_EQ(rig.reu.ram[0x31], 0x00);
    EXPECT_EQ(rig.reu.fill(0x1FFFE, 4, 0x22), "Filled REU RAM $01FFFE-$000001 with $22\n");
    EXPECT_EQ(rig.reu.ram[0x1FFFF], 0x22);
    EXPECT_EQ(rig.reu.ram[0x00001], 0x22);
    EXPECT_EQ(rig.reu.ram[0x00002], 0x4B);
    // A count far beyond the RAM fills it once and stops.
    EXPECT_EQ(rig.reu.fill(0x10, 0xFFFFFFFF, 0x33), "Filled REU RAM $000010-$00000E with $33\n");
    EXPECT_EQ(std::count(rig.reu.ram.begin(), rig.reu.ram.end(), 0x33), 131072);

    rig.program(0x90 | kFetch, 0x2000, 0x010203, 0, 0x40);
    rig.memory.write(0xDF09, 0xC0);
    EXPECT_EQ(rig.reu.describeRegisters(),
              "REU Registers:\n"
              "  DF00=$C0 DF01=$11 DF02=$00 DF03=$20\n"
              "  DF04=$03 DF05=$02 DF06=$01 DF07=$01\n"
              "  DF08=$00 DF09=$C0 DF0A=$40\n");
    EXPECT_EQ(rig.reu.describeIrq(),
              "REU IRQ:\n"
              "  Status pending:  Y\n"
              "  IRQ line:        active\n"
              "  IRQ mask:        $C0\n"
              "  IRQ enable:      Y\n"
              "  EOB IRQ enable:  Y\n"
              "  Verify IRQ en:   N\n"
              "\nSources:\n"
              "  End of block:    Y\n"
              "  Verify error:    N\n");
    EXPECT_EQ(rig.reu.describeStatus(),
              "REU: Enabled\nModel: Commodore 1700 REU\nSize:  128 KB\n"
              "RAM:   $000000-$01FFFF\n"
              "\nStatus:\n"
              "  $DF00 Status:  $C0  size=N verifyErr=N endBlock=Y irq=Y\n"
              "  $DF01 Command: $11  execute=N type=REU->C64 autoload=N\n"
              "\nTransfer:\n"
              "  C64 address:   $2000\n"
              "  REU address:   $010203\n"
              "  Length:        $0001 / 1 bytes\n"
              "\nControl:\n"
              "  IRQ mask:      $C0  irqEnable=Y eobIrq=Y verifyIrq=N\n"
              "  Addr control:  $40  incC64=Y incREU=N\n");
    EXPECT_EQ(rig.reu.clearRam(), "REU RAM cleared: 128 KB\n");
    EXPECT_EQ(std::count(rig.reu.ram.begin(), rig.reu.ram.end(), 0), 131072);
}

TEST(ReuBackEnds, DisabledUnitAnswersUnavailableAndTouchesNothing) {
    Rig rig(0);
    const std::string none = "REU RAM unavailable - REU disabled\n";
    for (const std::string& text : {rig.reu.clearRam(), rig.reu.peek(0), rig.reu.poke(0, 1), rig.reu.fill(0, 5, 1),
                                    rig.reu.dumpRam(0, 20), rig.reu.describeRegisters(), rig.reu.describeIrq()})
        EXPECT_EQ(text, none);
    EXPECT_TRUE(rig.reu.ram.empty());
    EXPECT_EQ(rig.reu.describeStatus(), "REU: Disabled\nModel: None\nSize:  0 KB\n");
    EXPECT_EQ(rig.reu.selfTest(),
              "REU self-test:\n  Enabled:                       FAIL\n"
              "\nResult: FAIL - REU is disabled or memory is not attached\n");
}

TEST(ReuBackEnds, SelfTestPassesAndLeavesEverythingAsItWas) {
    Rig rig(3);
    for (uint32_t i = 0; i < 0x200; ++i) rig.reu.ram[i] = uint8_t(i ^ 0x5C);
    for (uint16_t i = 0; i < 16; ++i) rig.memory.ram[0x2000 + i] = uint8_t(0xF0 + i);
    rig.program(0xA0 | kFetch, 0x4000, 0x030000, 9, 0xC0);  // armed, autoload
    rig.memory.write(0xDF09, 0xE0);
    const std::vector<uint8_t> reuBefore(rig.reu.ram.begin(), rig.reu.ram.begin() + 0x200);
    const std::vector<uint8_t> c64Before = rig.memory.ram;
    std::array<uint8_t, 11> registersBefore{};
    for (uint16_t i = 0; i < 11; ++i) registersBefore[i] = rig.reu.peekRegister(uint16_t(0xDF00 + i));

    EXPECT_EQ(rig.reu.selfTest(),
              "REU self-test:\n"
              "  Enabled:                       PASS\n"
              "  C64->REU / REU->C64 roundtrip: PASS\n"
              "  4-byte block transfer:         PASS\n"
              "  Swap:                          PASS\n"
              "  Verify match:                  PASS\n"
              "  Verify mismatch:               PASS\n"
              "\nResult: PASS\n");
    EXPECT_EQ(std::vector<uint8_t>(rig.reu.ram.begin(), rig.reu.ram.begin() + 0x200), reuBefore);
    EXPECT_EQ(rig.memory.ram, c64Before);
    for (uint16_t i = 0; i < 11; ++i) EXPECT_EQ(rig.reu.peekRegister(uint16_t(0xDF00 + i)), registersBefore[i]) << i;
    EXPECT_TRUE(rig.reu.armedForFf00);
    EXPECT_FALSE(rig.irq.active);
}

} // namespace

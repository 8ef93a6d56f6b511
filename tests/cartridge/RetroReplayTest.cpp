#include <gtest/gtest.h>

#include "cartridge/RetroReplayMapper.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"
#include "tests/cartridge/FreezerSteps.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/RecordingHost.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;

// Eight 8 KB banks at $8000, bank b filled with $B0+b.
CrtWriter retroReplay() {
    CrtWriter image;
    image.hardwareType(36);
    for (uint16_t b = 0; b < 8; ++b) image.chip(b, 0x8000, Bytes(k8, static_cast<uint8_t>(0xB0 + b)));
    return image;
}

// 'W' writes, 'F' Freeze, 'R' Reset, 'T' ticks `value` single cycles, 'P' a cold reset's power-on.
struct Step {
    char what;
    uint16_t address = 0;
    uint8_t value = 0;
};
Step W(uint16_t address, uint8_t value) { return {'W', address, value}; }
Step T(uint8_t cycles) { return {'T', 0, cycles}; }
const Step F{'F'};
const Step R{'R'};
const Step P{'P'};

enum Mode { Off, EightK, SixteenK, Ultimax };

struct Row {
    const char* name;
    std::vector<Step> steps;
    Mode mode;
    int at8000;  // -1: not checked
    int status;  // $DE00, -1: not checked
    int nmi;
    bool frozen;
};

struct RetroReplayPort {
    RetroReplayPort() {
        port.cartridge.host = &host;
        port.memory.ram[0x8000] = 0x55;
        loaded = port.load(retroReplay());
        mapper = dynamic_cast<RetroReplayMapper*>(port.cartridge.mapper.get());
    }
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            switch (step.what) {
            case 'W': port.memory.write(step.address, step.value); break;
            case 'F': mapper->pressButton(0); break;
            case 'R': mapper->pressButton(1); break;
            case 'T': for (int i = 0; i < step.value; ++i) port.cartridge.tickingMapper->tick(1); break;
            case 'P': port.cartridge.powerOn(); break;
            default: break;
            }
        }
    }
    CartridgePort port;
    RecordingHost host;
    bool loaded = false;
    RetroReplayMapper* mapper = nullptr;
};

TEST(RetroReplay, RegistersFreezeAndKill) {
    const Row rows[] = {
        {"power-on is 16K bank 0", {}, SixteenK, 0xB0, 0x00, 0, false},
        {"$01 is 8K", {W(0xDE00, 0x01)}, EightK, 0xB0, -1, 0, false},
        {"$02 is Ultimax", {W(0xDE00, 0x02)}, Ultimax, 0xB0, -1, 0, false},
        {"$03 is 8K", {W(0xDE00, 0x03)}, EightK, 0xB0, -1, 0, false},
        {"$20 is Ultimax with RAM at $8000", {W(0xDE00, 0x20), W(0x8000, 0x3C)}, Ultimax, 0x3C, 0x00, 0, false},
        {"$22 to $DE01 then $20: 16K with RAM", {W(0xDE01, 0x22), W(0xDE00, 0x20), W(0x8000, 0x3D)}, SixteenK, 0x3D,
         0x02, 0, false},
        {"$98 to $DE01 selects bank 7", {W(0xDE01, 0x98)}, SixteenK, 0xB7, 0x98, 0, false},
        {"$18 to $DE00 selects bank 3", {W(0xDE00, 0x18)}, SixteenK, 0xB3, 0x18, 0, false},
        {"bits 1, 2, 6 are written once; Freeze then ignored", {W(0xDE01, 0x46), W(0xDE01, 0x00), F}, SixteenK, 0xB0,
         0x42, 0, false},
        {"Freeze: status bit 2 at once, NMI, not yet frozen", {W(0xDE00, 0x08), F}, SixteenK, 0xB1, 0x0C, 1, false},
        {"two ticks leave the freeze pending", {W(0xDE00, 0x08), F, T(2)}, SixteenK, 0xB1, 0x0C, 1, false},
        {"the third tick freezes: 8K bank 0", {W(0xDE00, 0x08), F, T(3)}, EightK, 0xB0, 0x08, 1, true},
        {"a second Freeze while frozen does nothing", {F, T(3), F, T(3)}, EightK, 0xB0, 0x00, 1, true},
        {"frozen, $00 stores $01 and stays frozen", {F, T(3), W(0xDE00, 0x00)}, EightK, 0xB0, 0x00, 1, true},
        {"frozen, $40 ends the freeze in 16K", {F, T(3), W(0xDE00, 0x40)}, SixteenK, 0xB0, 0x00, 1, false},
        {"$04 kills; later writes ignored", {W(0xDE00, 0x04), W(0xDE00, 0x00), W(0xDE01, 0x00)}, Off, 0x55, -1, 0,
         false},
        {"Reset revives a killed cartridge", {W(0xDE00, 0x04), R}, SixteenK, 0xB0, 0x00, 0, false},
        {"Reset keeps $DE01's value", {W(0xDE01, 0x46), R}, SixteenK, 0xB0, 0x42, 0, false},
        {"after Reset the once-only bits are open", {W(0xDE01, 0x46), R, W(0xDE01, 0x00)}, SixteenK, 0xB0, 0x00, 0,
         false},
        {"a cold reset clears $DE01", {W(0xDE01, 0x46), W(0xDE00, 0x01), P}, SixteenK, 0xB0, 0x00, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RetroReplayPort rr;
        ASSERT_TRUE(rr.loaded) << rr.port.cartridge.lastError();
        ASSERT_NE(rr.mapper, nullptr);
        ASSERT_EQ(rr.port.cartridge.tickingMapper, rr.mapper);
        rr.run(row.steps);
        EXPECT_EQ(rr.port.cartridge.exromLine, row.mode == Off || row.mode == Ultimax);
        EXPECT_EQ(rr.port.cartridge.gameLine, row.mode == Off || row.mode == EightK);
        if (row.at8000 >= 0) {
            EXPECT_EQ(rr.port.memory.read(0x8000), row.at8000);
        }
        if (row.status >= 0) {
            EXPECT_EQ(rr.port.cartridge.readIO(0xDE00), row.status);
            EXPECT_EQ(rr.port.cartridge.readIO(0xDE01), row.status);
        }
        EXPECT_EQ(rr.port.cartridge.readIO(0xDE02), -1);
        EXPECT_EQ(rr.host.nmi, row.nmi);
        EXPECT_EQ(rr.mapper->frozen, row.frozen);
    }
}

TEST(RetroReplay, FrozenBankZeroAlsoFillsTheUltimaxBuffer) {
    RetroReplayPort rr;
    ASSERT_TRUE(rr.loaded);
    EXPECT_EQ(rr.port.memory.cartHiE000[0], 0xFF);  // not while running
    rr.run({W(0xDE00, 0x10), F, T(3)});
    EXPECT_EQ(rr.port.memory.cartHiE000[0], 0xB0);
    EXPECT_EQ(rr.port.memory.cartLo[0], 0xB0);
}

TEST(RetroReplay, StateOneTickIntoAFreezeFreezesTwoCyclesAfterLoading) {
    RetroReplayPort source;
    ASSERT_TRUE(source.loaded);
    source.run({W(0xDE01, 0x02), W(0xDE00, 0x09), F, T(1)});
    const Bytes saved = saveCart(source.port.cartridge);

    RetroReplayPort target;
    ASSERT_TRUE(loadCart(target.port.cartridge, saved));
    auto* mapper = dynamic_cast<RetroReplayMapper*>(target.port.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    ASSERT_EQ(target.port.cartridge.tickingMapper, mapper);
    EXPECT_EQ(mapper->extendedControl, 0x02);
    EXPECT_TRUE(mapper->extendedWritten);
    EXPECT_EQ(saveCart(target.port.cartridge), saved);
    mapper->tick(1);
    EXPECT_FALSE(mapper->frozen);
    mapper->tick(1);
    EXPECT_TRUE(mapper->frozen);
    EXPECT_FALSE(target.port.cartridge.exromLine);
    EXPECT_TRUE(target.port.cartridge.gameLine);
}

TEST(RetroReplay, SharedNordicReplayImage) {
    CartridgePort port;
    const std::string path = std::string(BRINVALE_TESTDATA_DIR) + "/media/extrom_generic_crt.crt";
    ASSERT_TRUE(port.cartridge.loadCartridge(path)) << port.cartridge.lastError();
    EXPECT_EQ(port.cartridge.mapperName(), "Retro Replay (Subtype 1: Nordic Replay)");
    EXPECT_EQ(port.memory.read(0x8000), 0x4C);
    EXPECT_EQ(port.memory.read(0x8001), 0x09);
    EXPECT_EQ(port.memory.read(0x8002), 0x98);
    EXPECT_EQ(port.memory.read(0xA000), 0xFF);
    port.memory.write(0xDE00, 0x10);
    EXPECT_EQ(port.memory.read(0x8006), 0x4C);
    EXPECT_EQ(port.memory.read(0x8007), 0x6E);
    EXPECT_EQ(port.memory.read(0x8008), 0x9C);
}

// RAM at $8000, the extended register fixed, then one cycle into a freeze.
struct RetroReplayRig : freezer::PortRig {
    RetroReplayRig() {
        port.cartridge.host = &host;
        EXPECT_TRUE(port.load(retroReplay())) << port.cartridge.lastError();
        port.memory.write(0xDE01, 0x02);
        port.memory.write(0xDE00, 0x21);
        dynamic_cast<IHasButton&>(*port.cartridge.mapper).pressButton(0);
        port.cartridge.tickingMapper->tick(1);
    }
    RecordingHost host;
};

TEST(RetroReplay, ChunkFuzz) { chunkfuzz::fuzz<RetroReplayRig>("CART", 12, 0x5324); }

}  // namespace

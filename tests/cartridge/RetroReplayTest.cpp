/*
 * Drives a Retro Replay cartridge through memory writes and button presses and checks its mapping,
 * banks, status, RAM window and saved state. Freeze works in two stages: the press pulses the NMI
 * and shows in the status at once, but Ultimax mode with bank 0 follows only after three write
 * cycles, as the interrupt entry makes them. Tables of steps run on a fresh port per row, and the
 * state tests stop between the two stages, save or hand-build a state, load it into a second port
 * and let the remaining writes finish the freeze.
 */
#include <gtest/gtest.h>

#include "cartridge/RetroReplayMapper.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"
#include "tests/cartridge/FreezerSteps.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/RecordingHost.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;

// Eight 8 KB banks at $8000, bank b filled with $B0+b.
CrtWriter retroReplay() {
    CrtWriter image;
    image.hardwareType(36);
    // The fill makes a single read name its bank: $B2 at $8000, $A000, $E000 or in the I/O window
    // means ROM bank 2.
    for (uint16_t b = 0; b < 8; ++b) image.chip(b, 0x8000, Bytes(k8, static_cast<uint8_t>(0xB0 + b)));
    return image;
}

// 'W' writes, 'F' Freeze, 'R' Reset, 'T' makes `value` processor write cycles down the stack page (the
// interrupt entry's pushes), 'P' a cold reset's power-on.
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

// The four combinations of the two port lines, where true is a released line: Off has both
// released, EightK pulls EXROM low, SixteenK pulls both low, and Ultimax pulls GAME low alone.
enum Mode { Off, EightK, SixteenK, Ultimax };

// The values expected after the last step. `nmi` counts pulses over the whole row, so a freeze
// that is dropped later still leaves 1, and `frozen` stays false while a freeze is merely pending.
struct Row {
    const char* name;
    std::vector<Step> steps;
    Mode mode;
    int at8000;  // -1: not checked
    int status;  // $DE00, -1: not checked
    int nmi;
    bool frozen;
};

// The host is set before the image is loaded, so it is in place for whatever the cartridge asks
// from then on. The constructor only records whether the load worked, so a test must assert
// `loaded` before it runs steps: 'F' and 'R' go through `mapper`, which is null when the load gave
// no Retro Replay.
struct RetroReplayPort {
    RetroReplayPort() {
        port.cartridge.host = &host;
        port.memory.ram[0x8000] = 0x55;
        loaded = port.load(retroReplay());
        mapper = dynamic_cast<RetroReplayMapper*>(port.cartridge.mapper.get());
    }
    // Writes go through the memory, not straight to the mapper, so the address decoding of the
    // current mode applies and the write cycles can be counted.
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            switch (step.what) {
            case 'W': port.memory.write(step.address, step.value); break;
            case 'F': mapper->pressButton(0); break;
            case 'R': mapper->pressButton(1); break;
            case 'T':
                // Each 'T' starts again at $01FF, so T(1) and then T(2) write $01FF, $01FF and
                // $01FE. That still makes three, as the freeze depends on the number of writes and
                // not on their addresses.
                for (int i = 0; i < step.value; ++i) port.memory.write(static_cast<uint16_t>(0x01FF - i), 0x00);
                break;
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
    // In $DE00 bit 0 pulls GAME low, bit 1 releases EXROM, bit 5 puts RAM at $8000, and bits 3, 4
    // and 7 form the bank: $98 has all three set, which gives 3 + 4 = bank 7. The status leaves
    // out the mode and RAM bits, and its bit 2 is the Freeze press: bank 1 with a press reads $08
    // + $04 = $0C. So $46 written to $DE01 reads back as $42.
    const Row rows[] = {
        {"power-on is 8K bank 0", {}, EightK, 0xB0, 0x00, 0, false},
        {"$01 is 16K", {W(0xDE00, 0x01)}, SixteenK, 0xB0, -1, 0, false},
        {"$02 is off", {W(0xDE00, 0x02)}, Off, 0x55, -1, 0, false},
        {"$03 is Ultimax", {W(0xDE00, 0x03)}, Ultimax, 0xB0, -1, 0, false},
        {"$20 is 8K with RAM at $8000", {W(0xDE00, 0x23), W(0x8000, 0x3C), W(0xDE00, 0x20)}, EightK, 0x3C, 0x00, 0,
         false},
        // The PLA selects ROML for a write only in Ultimax: in 8K the C64 RAM below takes it.
        {"an 8K write to $8000 misses the cartridge RAM", {W(0xDE00, 0x20), W(0x8000, 0x3C)}, EightK, 0x00, 0x00, 0,
         false},
        {"an 8K write to $8000 lands in the C64 RAM", {W(0xDE00, 0x20), W(0x8000, 0x3C), W(0xDE00, 0x22)}, Off, 0x3C,
         -1, 0, false},
        {"$23 is Ultimax with RAM at $8000", {W(0xDE00, 0x23), W(0x8000, 0x3D)}, Ultimax, 0x3D, 0x00, 0, false},
        {"the RAM at $8000 follows bits 3-4",
         {W(0xDE00, 0x23), W(0x8000, 0x11), W(0xDE00, 0x2B), W(0x8000, 0x22), W(0xDE00, 0x20)}, EightK, 0x11, 0x00,
         0, false},
        {"$98 to $DE01 selects bank 7", {W(0xDE01, 0x98)}, EightK, 0xB7, 0x98, 0, false},
        {"$18 to $DE00 selects bank 3", {W(0xDE00, 0x18)}, EightK, 0xB3, 0x18, 0, false},
        {"bits 1, 2, 6 are written once; Freeze then ignored", {W(0xDE01, 0x46), W(0xDE01, 0x00), F}, EightK, 0xB0,
         0x42, 0, false},
        {"Freeze: status bit 2 at once, NMI, not yet frozen", {W(0xDE00, 0x08), F}, EightK, 0xB1, 0x0C, 1, false},
        {"two write cycles leave the freeze pending", {W(0xDE00, 0x08), F, T(2)}, EightK, 0xB1, 0x0C, 1, false},
        {"the third write cycle freezes: Ultimax bank 0, the press still shown", {W(0xDE00, 0x08), F, T(3)}, Ultimax,
         0xB0, 0x04, 1, true},
        {"a second Freeze while pending adds no NMI", {W(0xDE00, 0x08), F, T(1), F, T(2)}, Ultimax, 0xB0, 0x04, 1,
         true},
        {"Reset drops a pending freeze", {W(0xDE00, 0x08), F, R, T(3)}, EightK, 0xB0, 0x00, 1, false},
        {"a cold reset drops a pending freeze", {W(0xDE00, 0x08), F, P, T(3)}, EightK, 0xB0, 0x00, 1, false},
        {"a second Freeze while frozen does nothing", {F, T(3), F, T(3)}, Ultimax, 0xB0, 0x04, 1, true},
        {"frozen, a write without bit 6 banks but keeps Ultimax", {F, T(3), W(0xDE00, 0x08)}, Ultimax, 0xB1, 0x0C, 1,
         true},
        {"frozen, $40 ends the freeze in 8K and clears the press", {F, T(3), W(0xDE00, 0x40)}, EightK, 0xB0, 0x00, 1,
         false},
        {"$04 kills; later writes ignored", {W(0xDE00, 0x04), W(0xDE00, 0x00), W(0xDE01, 0x00)}, Off, 0x55, -1, 0,
         false},
        {"Reset revives a killed cartridge", {W(0xDE00, 0x04), R}, EightK, 0xB0, 0x00, 0, false},
        // The reset line re-opens $DE01's once-only bits but leaves their values.
        {"Reset keeps allow bank and the REU bit", {W(0xDE01, 0x46), R}, EightK, 0xB0, 0x42, 0, false},
        {"Reset keeps no-freeze: Freeze still ignored", {W(0xDE01, 0x04), R, F}, EightK, 0xB0, 0x00, 0, false},
        {"after Reset the once-only bits are open", {W(0xDE01, 0x46), R, W(0xDE01, 0x02)}, EightK, 0xB0, 0x02, 0,
         false},
        {"after Reset no-freeze can be cleared", {W(0xDE01, 0x04), R, W(0xDE01, 0x00), F}, EightK, 0xB0, 0x04, 1,
         false},
        {"Reset clears the bank bits of $DE01", {W(0xDE01, 0x98), R}, EightK, 0xB0, 0x00, 0, false},
        {"a cold reset clears both registers", {W(0xDE01, 0x46), W(0xDE00, 0x09), P}, EightK, 0xB0, 0x00, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new cartridge for each row, because once-only bits, a kill or RAM contents would
        // otherwise carry over into the next one.
        RetroReplayPort rr;
        ASSERT_TRUE(rr.loaded) << rr.port.cartridge.lastError();
        ASSERT_NE(rr.mapper, nullptr);
        // The freeze waits for write cycles, not for time.
        ASSERT_EQ(rr.port.cartridge.tickingMapper, nullptr);
        rr.run(row.steps);
        // Off and Ultimax both release EXROM, and Off and 8K both release GAME, so it takes the
        // two checks together to tell the four modes apart.
        EXPECT_EQ(rr.port.cartridge.exromLine, row.mode == Off || row.mode == Ultimax);
        EXPECT_EQ(rr.port.cartridge.gameLine, row.mode == Off || row.mode == EightK);
        if (row.at8000 >= 0) {
            EXPECT_EQ(rr.port.memory.read(0x8000), row.at8000);
        }
        if (row.status >= 0) {
            // Both addresses read the same status, whichever of the two registers was written.
            EXPECT_EQ(rr.port.cartridge.readIO(0xDE00), row.status);
            EXPECT_EQ(rr.port.cartridge.readIO(0xDE01), row.status);
        }
        // $DE02 is the RAM/ROM window only with the REU bit.
        if ((rr.mapper->extendedControl & 0x40) == 0) { EXPECT_EQ(rr.port.cartridge.readIO(0xDE02), -1); }
        EXPECT_EQ(rr.host.nmi, row.nmi);
        // The lines alone can't show a freeze, since writing $03 gives Ultimax with bank 0 as
        // well.
        EXPECT_EQ(rr.mapper->frozen, row.frozen);
    }
}

// One flash chip answers ROML and ROMH: the bank shows again at $A000 (16K) and $E000 (Ultimax).
TEST(RetroReplay, TheBankShowsAtA000AndE000Too) {
    RetroReplayPort rr;
    ASSERT_TRUE(rr.loaded);
    // $11 is bank 2 ($10) with bit 0 for 16K; $13 below keeps the bank and adds bit 1 for Ultimax,
    // which moves the second view from $A000 to $E000.
    rr.run({W(0xDE00, 0x11)});
    EXPECT_EQ(rr.port.memory.read(0xA000), 0xB2);
    rr.run({W(0xDE00, 0x13)});
    EXPECT_EQ(rr.port.memory.read(0xE000), 0xB2);
    // The freeze replaces bank 2 by bank 0, so the NMI vector at $FFFA is fetched from bank 0
    // whatever bank the program had selected.
    rr.run({F, T(3)});
    EXPECT_EQ(rr.port.memory.read(0xE000), 0xB0);
    EXPECT_EQ(rr.port.memory.read(0xFFFA), 0xB0);
}

// What the RAM/ROM window at $DF00 (or $DE02 with the REU bit) answers after the writes.
TEST(RetroReplay, IoWindowShowsRomOrRam) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint16_t address;
        int expected;
    };
    // The window shows the last page of the 8 KB, so $DF10 is offset $1F10, the cell seen at
    // $9F10; with the REU bit $DE10 is offset $1E10, seen at $9E10. Without allow bank, $77
    // written in RAM bank 0 is still read at $DF10 after $28 selects bank 1, while $9F10 already
    // shows bank 1's empty cell. With allow bank, $66 goes to bank 1, and returning to bank 0 with
    // $20 reads $00.
    const Case cases[] = {
        {"$DF00 is the bank's ROM", {W(0xDE00, 0x10)}, 0xDF00, 0xB2},
        {"ROM in the window with the cartridge off", {W(0xDE00, 0x0A)}, 0xDF80, 0xB1},
        {"$20: the window is RAM", {W(0xDE00, 0x20), W(0xDF10, 0x77)}, 0xDF10, 0x77},
        {"the window is the last page of the RAM at $8000", {W(0xDE00, 0x23), W(0x9F10, 0x78)}, 0xDF10, 0x78},
        {"without allow bank the window stays in RAM bank 0",
         {W(0xDE00, 0x20), W(0xDF10, 0x77), W(0xDE00, 0x28)}, 0xDF10, 0x77},
        {"without allow bank $8000 still banks", {W(0xDE00, 0x20), W(0xDF10, 0x77), W(0xDE00, 0x28)}, 0x9F10, 0x00},
        {"allow bank: the window follows the bank",
         {W(0xDE01, 0x02), W(0xDE00, 0x28), W(0xDF10, 0x66), W(0xDE00, 0x20)}, 0xDF10, 0x00},
        {"allow bank: the same cell at $9F10", {W(0xDE01, 0x02), W(0xDE00, 0x28), W(0xDF10, 0x66)}, 0x9F10, 0x66},
        {"REU bit: the window moves to $DE02", {W(0xDE01, 0x40), W(0xDE00, 0x20), W(0xDE10, 0x55)}, 0xDE10, 0x55},
        {"REU bit: $DF00 is free", {W(0xDE01, 0x40), W(0xDE00, 0x20), W(0xDF10, 0x55)}, 0xDF10, -1},
        {"REU bit: $DE10 is RAM offset $1E10", {W(0xDE01, 0x40), W(0xDE00, 0x20), W(0xDE10, 0x55)}, 0x9E10, 0x55},
        {"REU bit: the window stays at $DE02 through Reset",
         {W(0xDE01, 0x40), W(0xDE00, 0x20), W(0xDE10, 0x55), R, W(0xDE00, 0x20)}, 0xDE10, 0x55},
        {"killed: the status is undriven", {W(0xDE00, 0x04)}, 0xDE00, -1},
        {"killed: the window is undriven", {W(0xDE00, 0x04)}, 0xDF00, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetroReplayPort rr;
        ASSERT_TRUE(rr.loaded);
        rr.run(c.steps);
        // I/O addresses are asked of the cartridge itself, as its -1 tells an undriven address
        // from a byte; the RAM cells at $9F10 and $9E10 have to be read through the memory's
        // mapping.
        const int got = c.address >= 0xDE00 && c.address < 0xE000 ? rr.port.cartridge.readIO(c.address)
                                                                   : rr.port.memory.read(c.address);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(RetroReplay, StateOnePushIntoAFreezeFreezesTwoWritesAfterLoading) {
    RetroReplayPort source;
    ASSERT_TRUE(source.loaded);
    // $02 sets allow bank and uses up the once-only write, $09 selects bank 1 in 16K, and the
    // single push leaves 3 - 1 = 2 writes to go.
    source.run({W(0xDE01, 0x02), W(0xDE00, 0x09), F, T(1)});
    const Bytes saved = saveCart(source.port.cartridge);

    RetroReplayPort target;
    ASSERT_TRUE(loadCart(target.port.cartridge, saved));
    // Taken from the cartridge after the load, not from `target.mapper`, which the constructor
    // stored before it.
    auto* mapper = dynamic_cast<RetroReplayMapper*>(target.port.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->extendedControl, 0x02);
    EXPECT_TRUE(mapper->extendedWritten);
    EXPECT_EQ(mapper->freezeWritesLeft, 2);
    // The flag sits in the target's own memory, which has seen no press of Freeze. Loading must
    // switch the counting on, or the pending freeze would never complete.
    EXPECT_TRUE(target.port.memory.countsWriteCycles);
    // Saving again must give the same bytes, and has to be compared here, before the next writes
    // change the count.
    EXPECT_EQ(saveCart(target.port.cartridge), saved);
    // The two pushes that follow the one at $01FF made before saving; the first must not freeze
    // yet.
    target.port.memory.write(0x01FE, 0x00);
    EXPECT_FALSE(mapper->frozen);
    target.port.memory.write(0x01FD, 0x00);
    EXPECT_TRUE(mapper->frozen);
    // Counting ends with the freeze, so later writes are no longer reported.
    EXPECT_FALSE(target.port.memory.countsWriteCycles);
    EXPECT_TRUE(target.port.cartridge.exromLine);  // Ultimax
    EXPECT_FALSE(target.port.cartridge.gameLine);
}

// A state of the version before the count: "CART" 2 around "RRPY" 1, whose freeze was pending on
// a countdown of cycles. It loads waiting for the interrupt's three pushes.
TEST(RetroReplay, VersionOneStateWithAPendingFreezeWaitsForThePushes) {
    // Supplies the wiring, mapper kind, image and RAM for the hand-built state, so that only the
    // fields written as constants below differ from a real cartridge's.
    RetroReplayPort source;
    ASSERT_TRUE(source.loaded);
    StateWriter w;
    w.beginFile();
    w.beginChunk("CART");
    w.writeU32(2);
    w.writeU8(0);
    w.writeU8(static_cast<uint8_t>(source.port.cartridge.wiringMode));
    w.writeU16(static_cast<uint16_t>(source.port.cartridge.mapperKind));
    w.writeByteVector(source.port.cartridge.image);
    w.writeBool(true);   // GAME released
    w.writeBool(false);  // EXROM low: 8K
    w.writeBool(true);
    w.writeByteVector(source.port.cartridge.cartRam);
    // Opened before "CART" is closed, so the mapper's chunk lies inside the cartridge's; the two
    // endChunk calls close the inner one first.
    w.beginChunk("RRPY");
    w.writeU32(1);
    w.writeU8(0x08);  // control: 8K bank 1
    w.writeU8(0x00);
    for (bool flag : {true, true, false, true, false, false, false}) w.writeBool(flag);  // pressed, pending, ...
    w.writeU32(2);    // cycles left of the old fixed delay
    w.endChunk();
    w.endChunk();

    RetroReplayPort target;
    ASSERT_TRUE(loadCart(target.port.cartridge, w.buffer()));
    auto* mapper = dynamic_cast<RetroReplayMapper*>(target.port.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    // The stored 2 counted cycles, not writes, so it is not carried over: the full three writes
    // are due.
    EXPECT_EQ(mapper->freezeWritesLeft, 3);
    EXPECT_EQ(target.port.cartridge.readIO(0xDE00), 0x0C);  // bank 1, the press shown
    // Two of the three writes leave bank 1 mapped; the single one further down completes the
    // freeze and brings bank 0 to $E000.
    target.run({T(2)});
    EXPECT_FALSE(mapper->frozen);
    EXPECT_EQ(target.port.memory.read(0x8000), 0xB1);
    target.run({T(1)});
    EXPECT_TRUE(mapper->frozen);
    EXPECT_EQ(target.port.memory.read(0xE000), 0xB0);
}

// Ties the mapper to one particular image file: the name with its subtype and the bytes of two
// banks are fixed here, so replacing the file means changing these values.
TEST(RetroReplay, SharedNordicReplayImage) {
    CartridgePort port;
    const std::string path = TestData::path("media/extrom_generic_crt.crt");
    ASSERT_TRUE(port.cartridge.loadCartridge(path)) << port.cartridge.lastError();
    EXPECT_EQ(port.cartridge.mapperName(), "Retro Replay (Subtype 1: Nordic Replay)");
    EXPECT_EQ(port.memory.read(0x8000), 0x4C);
    EXPECT_EQ(port.memory.read(0x8001), 0x09);
    EXPECT_EQ(port.memory.read(0x8002), 0x98);
    EXPECT_FALSE(port.cartridge.exromLine);  // 8K
    EXPECT_TRUE(port.cartridge.gameLine);
    // $10 selects bank 2 and keeps the 8K mode, so the bytes below come from another bank through
    // the same window.
    port.memory.write(0xDE00, 0x10);
    EXPECT_EQ(port.memory.read(0x8006), 0x4C);
    EXPECT_EQ(port.memory.read(0x8007), 0x6E);
    EXPECT_EQ(port.memory.read(0x8008), 0x9C);
}

// RAM at $8000, the extended register fixed, then one push into a freeze.
struct RetroReplayRig : freezer::PortRig {
    RetroReplayRig() {
        port.cartridge.host = &host;
        // An EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(port.load(retroReplay())) << port.cartridge.lastError();
        // Written before the button is pressed: bit 2 stays clear, as a set one would make the
        // mapper ignore Freeze.
        port.memory.write(0xDE01, 0x02);
        port.memory.write(0xDE00, 0x21);
        dynamic_cast<IHasButton&>(*port.cartridge.mapper).pressButton(0);
        port.memory.write(0x01FF, 0x00);
    }
    RecordingHost host;
};

TEST(RetroReplay, ChunkFuzz) { chunkfuzz::fuzz<RetroReplayRig>("CART", 12, 0x5324); }

}  // namespace

/*
 * Checks how five related freezer cartridges map memory, answer their buttons and come through
 * saving and loading. Table rows build an image, load it into a CartridgePort, play register
 * writes and button steps, and state the mode, bytes, NMI and reset counts and frozen flag
 * expected at the end. A press of Freeze only starts a count, and the mapping switches on the
 * third write cycle after it, so the order press, then P, is needed to get a frozen cartridge. The
 * other tests carry states from one port to another, alter or cut the saved bytes, and replace the
 * cartridge to see that nothing of the old mapper stays behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "cartridge/ActionReplay2Mapper.h"
#include "cartridge/ActionReplay3Mapper.h"
#include "cartridge/ActionReplay4Mapper.h"
#include "cartridge/ActionReplayMapper.h"
#include "cartridge/AtomicPowerMapper.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"
#include "tests/cartridge/FreezerSteps.h"
#include "tests/cartridge/RecordingHost.h"

namespace {

using namespace freezer;

// Atomic Power's usual image: one 32 KB chip holding the four banks.
CrtWriter atomicImage() {
    // The banks lie one after another in a single chip, so bank b starts at b * 8 KB: bank 2 is
    // the slice from 0x4000, and the row that writes $10 expects its 0xB2. The mapper has to find
    // the slice itself.
    Bytes all;
    for (uint8_t b = 0; b < 4; ++b) {
        const Bytes slice = tagged(b, k8);
        all.insert(all.end(), slice.begin(), slice.end());
    }
    return CrtWriter().hardwareType(9).chip(0, 0x8000, all);
}

// The flag is read from the concrete classes, so a new family member needs its own cast here.
// Without one, ADD_FAILURE marks the test failed but does not stop it, and the caller goes on with
// false.
bool frozenOf(CartridgeMapper* mapper) {
    if (auto* m = dynamic_cast<ActionReplayMapper*>(mapper)) return m->frozen;
    if (auto* m = dynamic_cast<ActionReplay2Mapper*>(mapper)) return m->frozen;
    if (auto* m = dynamic_cast<ActionReplay3Mapper*>(mapper)) return m->frozen;
    if (auto* m = dynamic_cast<ActionReplay4Mapper*>(mapper)) return m->frozen;
    if (auto* m = dynamic_cast<AtomicPowerMapper*>(mapper)) return m->frozen;
    ADD_FAILURE() << "not a freezer of this family";
    return false;
}

void runRow(const Row& row) {
    SCOPED_TRACE(row.name);
    CartridgePort port;
    RecordingHost host;
    playRow(port, host, row);
    // A fatal assertion inside playRow would leave only playRow, so the row has to be stopped here
    // before the mapper is looked at.
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(frozenOf(port.cartridge.mapper.get()), row.frozen);
}

TEST(ActionReplayFamily, RegistersButtonsAndBanks) {
    // Action Replay's rows use bits 0-1 of $DE00 for the mode, bit 2 to kill, bits 3-4 for the
    // bank, bit 5 for RAM and bit 6 to end a freeze. $1B is 3 + (3 << 3), so mode 3, Ultimax, with
    // bank 3; $09 is mode 1, 16K, with bank 1; $48 is bit 6 with bank 1 in 8K.
    const auto ar = [] { return banks(1, 4); };
    // Action Replay 2 is switched through two addresses: a write to $DF00 turns it off, one to
    // $DE00 turns it on and picks the bank. Its freeze comes up in 8K with bank 1, not in Ultimax.
    const auto ar2 = [] { return banks(50, 2); };
    // Action Replay 3 goes off in two ways that must stay apart: after $08 a further $01 still
    // gives bank 1 in 8K, while after $04 a write is ignored until Freeze or Reset. A write while
    // frozen changes the bank but leaves the flag set.
    const auto ar3 = [] { return banks(35, 2); };
    // Action Replay 4 has 16 KB banks, tagged 0xB0 + bank in the lower half and 0xC0 + bank in the
    // upper. Its bits lie elsewhere: $12 is bit 4 for bank 2 with bit 1 for 16K, and $0A is bits 1
    // and 3 together for Ultimax. A write of $00 ends its freeze, with no need of bit 6.
    const auto ar4 = [] { return banks(30, 4, 2 * k8); };
    // After the steps a row gives the mode, the bytes at $8000, $A000 and $E000, one more address
    // with its byte, the NMI and reset counts, and the frozen flag. ROM bytes name their bank, so
    // a wrong bank shows in the value, and kC64Ram at $8000 means the cartridge has let go of that
    // window. The Reset button (R) raises the reset count, a cold reset (C) does not.
    const Row rows[] = {
        // Action Replay: $DE00 is write-only; $DF00 shows the last page of RAM or ROM, the cartridge off included
        {"AR: $20 shows cartridge RAM in 8K", ar, {W(0xDE00, 0x23), W(0x8000, 0x99), W(0xDE00, 0x20)}, EightK, 0x99,
         -1, -1, 0xDE00, -1, 0, 0, false},
        // The PLA selects ROML for a write only in Ultimax, but the cartridge RAM decodes $8000 itself:
        // in 8K it takes the write beside the C64 RAM.
        {"AR: an 8K write to $8000 reaches the cartridge RAM too", ar, {W(0xDE00, 0x20), W(0x8000, 0x99)}, EightK,
         0x99, -1, -1, 0, -1, 0, 0, false},
        {"AR: an 8K write to $8000 lands in the C64 RAM", ar, {W(0xDE00, 0x20), W(0x8000, 0x99), W(0xDE00, 0x22)},
         Off, 0x99, -1, -1, 0, -1, 0, 0, false},
        {"AR: $DF05 is cartridge RAM $1F05 while RAM is on", ar, {W(0xDE00, 0x20), W(0xDF05, 0x77)}, EightK, -1, -1,
         -1, 0xDF05, 0x77, 0, 0, false},
        {"AR: $22 is off with the RAM still at $DF00", ar, {W(0xDE00, 0x22), W(0xDF03, 0x66)}, Off, kC64Ram, -1, -1,
         0xDF03, 0x66, 0, 0, false},
        {"AR: $09 is 16K, the bank again at $A000", ar, {W(0xDE00, 0x09)}, SixteenK, 0xB1, 0xB1, -1, 0xDF00, 0xB1, 0,
         0, false},
        {"AR: a 16 KB chip keeps its own upper half", [] { return banks(1, 2, 2 * k8); }, {W(0xDE00, 0x09)},
         SixteenK, 0xB1, 0xC1, -1, 0xDF00, 0xB1, 0, 0, false},
        {"AR: $1B is Ultimax, bank 3 also at $E000", ar, {W(0xDE00, 0x1B)}, Ultimax, 0xB3, -1, 0xB3, 0xDF00, 0xB3, 0,
         0, false},
        {"AR: $04 kills; $00 later is ignored", ar, {W(0xDE00, 0x04), W(0xDE00, 0x00)}, Off, kC64Ram, -1, -1, 0xDE00,
         -1, 0, 0, false},
        {"AR: killed, $DF00 is undriven", ar, {W(0xDE00, 0x04)}, Off, -1, -1, -1, 0xDF00, -1, 0, 0, false},
        {"AR: Freeze is Ultimax bank 0 and one NMI", ar, {W(0xDE00, 0x08), F, P}, Ultimax, 0xB0, -1, 0xB0, 0xDF00, 0xB0,
         1, 0, true},
        {"AR: frozen, a write without bit 6 banks but keeps Ultimax", ar, {W(0xDE00, 0x08), F, P, W(0xDE00, 0x08)},
         Ultimax, 0xB1, -1, 0xB1, 0xDF00, 0xB1, 1, 0, true},
        {"AR: $48 ends the freeze with 8K bank 1", ar, {F, P, W(0xDE00, 0x48)}, EightK, 0xB1, -1, -1, 0xDF00, 0xB1, 1, 0,
         false},
        {"AR: $48 unfrozen is 8K bank 1", ar, {W(0xDE00, 0x00), W(0xDE00, 0x48)}, EightK, 0xB1, -1, -1, 0xDF00, 0xB1,
         0, 0, false},
        {"AR: Reset is 8K bank 0 with control 0", ar, {W(0xDE00, 0x30), F, P, R}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 1,
         1, false},
        {"AR: Reset revives a killed cartridge", ar, {W(0xDE00, 0x04), R}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 0, 1,
         false},
        {"AR: a cold reset clears the register", ar, {W(0xDE00, 0x1B), C}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 0, 0,
         false},
        {"AR: the RAM keeps its bytes through Reset", ar, {W(0xDE00, 0x23), W(0x8000, 0x99), R, W(0xDE00, 0x20)},
         EightK, 0x99, -1, -1, 0, -1, 0, 1, false},
        // Action Replay 2
        {"AR2: $01 shows bank 1 in 8K", ar2, {W(0xDE00, 0x01)}, EightK, 0xB1, -1, -1, 0xDF00, 0xB1, 0, 0, false},
        {"AR2: a $DF00 write switches off", ar2, {W(0xDE00, 0x01), W(0xDF00, 0x00)}, Off, kC64Ram, -1, -1, 0xDF00, -1,
         0, 0, false},
        {"AR2: any $DE00 write switches on again", ar2, {W(0xDF00, 0), W(0xDE00, 0x00)}, EightK, 0xB0, -1, -1, 0xDE00,
         -1, 0, 0, false},
        {"AR2: Freeze is 8K bank 1", ar2, {F, P}, EightK, 0xB1, -1, -1, 0xDF00, 0xB1, 1, 0, true},
        // Action Replay 3
        {"AR3: $08 releases EXROM but writes still count", ar3, {W(0xDE00, 0x08), W(0xDE00, 0x01)}, EightK, 0xB1, -1,
         -1, 0xDE00, -1, 0, 0, false},
        {"AR3: $08 is off", ar3, {W(0xDE00, 0x08)}, Off, kC64Ram, -1, -1, 0xDF00, -1, 0, 0, false},
        {"AR3: $04 disables until Freeze", ar3, {W(0xDE00, 0x04), W(0xDE00, 0x00)}, Off, kC64Ram, -1, -1, 0xDE00, -1,
         0, 0, false},
        {"AR3: Freeze brings bank 1 back in 8K", ar3, {W(0xDE00, 0x04), F, P}, EightK, 0xB1, -1, -1, 0xDE00, -1, 1, 0,
         true},
        {"AR3: a write does not end the freeze", ar3, {F, P, W(0xDE00, 0x00)}, EightK, 0xB0, -1, -1, 0xDE00, -1, 1, 0,
         true},
        {"AR3: Reset is 8K bank 0", ar3, {W(0xDE00, 0x04), R}, EightK, 0xB0, -1, -1, 0xDE00, -1, 0, 1, false},
        // Action Replay 4
        {"AR4: $12 is 16K bank 2", ar4, {W(0xDE00, 0x12)}, SixteenK, 0xB2, 0xC2, -1, 0xDF07, 0xB2, 0, 0, false},
        {"AR4: $0A is Ultimax bank 0", ar4, {W(0xDE00, 0x0A)}, Ultimax, 0xB0, -1, 0xB0, 0xDE00, -1, 0, 0, false},
        {"AR4: $04 disables; $DF00 undriven", ar4, {W(0xDE00, 0x04), W(0xDE00, 0x00)}, Off, kC64Ram, -1, -1, 0xDF00,
         -1, 0, 0, false},
        {"AR4: Freeze is 16K bank 1", ar4, {F, P}, SixteenK, 0xB1, 0xC1, -1, 0xDF00, 0xB1, 1, 0, true},
        {"AR4: a write ends the freeze", ar4, {F, P, W(0xDE00, 0x00)}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 1, 0, false},
        {"AR4: Reset is 8K bank 0", ar4, {W(0xDE00, 0x13), R}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 0, 1, false},
        // Atomic Power
        {"Atomic: $10 shows the third slice of a 32 KB chip", atomicImage, {W(0xDE00, 0x10)}, EightK, 0xB2, -1, -1,
         0xDF00, 0xB2, 0, 0, false},
        {"Atomic: $04 off, $00 back to 8K", atomicImage, {W(0xDE00, 0x04), W(0xDE00, 0x00)}, EightK, 0xB0, -1, -1,
         0xDE00, -1, 0, 0, false},
        {"Atomic: $04 is off", atomicImage, {W(0xDE00, 0x04)}, Off, kC64Ram, -1, -1, 0xDE00, -1, 0, 0, false},
        {"Atomic: Freeze is Ultimax bank 0 with RAM off", atomicImage, {W(0xDE00, 0x30), F, P}, Ultimax, 0xB0, -1, 0xB0,
         0xDF00, 0xB0, 1, 0, true},
        {"Atomic: bit 6 ends the freeze with the value written", atomicImage, {W(0xDE00, 0x10), F, P, W(0xDE00, 0x50)},
         EightK, 0xB2, -1, -1, 0xDF00, 0xB2, 1, 0, false},
        {"Atomic: $23 is Ultimax with RAM at $8000", atomicImage, {W(0xDE00, 0x23), W(0x8000, 0x3C)}, Ultimax, 0x3C,
         -1, 0xB0, 0xDF00, 0x00, 0, 0, false},
        {"Atomic: $32 is 16K, bank 2's ROM at $8000, RAM at $A000", atomicImage,
         {W(0xDE00, 0x23), W(0x8000, 0x3C), W(0xDE00, 0x32)},
         SixteenK, 0xB2, 0x3C, -1, 0xDF00, 0x00, 0, 0, false},
        // Nordic Power's own mode: $21 already gives RAM at $8000 under ROM at $A000; $22 swaps them.
        {"Atomic: $22 is 16K, bank 0's ROM at $8000, RAM at $A000", atomicImage,
         {W(0xDE00, 0x23), W(0x8000, 0x3C), W(0xDE00, 0x22)}, SixteenK, 0xB0, 0x3C, -1, 0xDF00, 0x00, 0, 0, false},
        {"Atomic: $21 after $22 puts the RAM back at $8000", atomicImage,
         {W(0xDE00, 0x23), W(0x8000, 0x3C), W(0xDE00, 0x22), W(0xDE00, 0x21)}, SixteenK, 0x3C, 0xB0, -1, 0, -1, 0, 0,
         false},
        {"Atomic: $26 kills, nothing answers at $A000", atomicImage, {W(0xDE00, 0x22), W(0xDE00, 0x26)}, Off, kC64Ram,
         -1, -1, 0xDF00, -1, 0, 0, false},
        {"Atomic: $01 is 16K, the slice again at $A000", atomicImage, {W(0xDE00, 0x01)}, SixteenK, 0xB0, 0xB0, -1,
         0xDF00, 0xB0, 0, 0, false},
        {"Atomic: Reset clears the register", atomicImage, {W(0xDE00, 0x13), R}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0,
         0, 1, false},
    };
    for (const Row& row : rows) runRow(row);
}

// Freeze pulls NMI at once but switches only after the interrupt entry's three stack pushes: until
// then every member shows the map the program had.
TEST(ActionReplayFamily, FreezeWaitsForTheInterruptPushes) {
    // The mapping before each press differs from the frozen one in mode, bank or both, so a switch
    // made too early would show.
    const auto ar = [] { return banks(1, 4); };
    const auto ar4 = [] { return banks(30, 4, 2 * k8); };
    // Single writes stand in for the pushes: after F two of them leave 8K bank 1, and the third
    // gives Ultimax bank 0. The NMI count is 1 from the press on. The two reset rows play P after
    // the reset on purpose: those writes would complete a count that was merely paused, so 8K bank
    // 0 at the end proves it was dropped.
    const Row rows[] = {
        {"AR: pressed, the program's 8K bank 1 stays", ar, {W(0xDE00, 0x08), F}, EightK, 0xB1, -1, -1, 0xDF00, 0xB1,
         1, 0, false},
        {"AR: two write cycles are not yet the pushes", ar, {W(0xDE00, 0x08), F, W(0x0100, 0), W(0x0101, 0)}, EightK,
         0xB1, -1, -1, 0xDF00, 0xB1, 1, 0, false},
        {"AR: the third write cycle switches", ar, {W(0xDE00, 0x08), F, W(0x0100, 0), W(0x0101, 0), W(0x0102, 0)},
         Ultimax, 0xB0, -1, 0xB0, 0xDF00, 0xB0, 1, 0, true},
        {"AR: a second press while counting adds no NMI", ar, {W(0xDE00, 0x08), F, F, P}, Ultimax, 0xB0, -1, 0xB0,
         0xDF00, 0xB0, 1, 0, true},
        {"AR: a DMA controller's writes count", ar,
         {W(0xDE00, 0x08), F, Dma(0x2000, 0), Dma(0x2001, 0), Dma(0x2002, 0)}, Ultimax, 0xB0, -1, 0xB0, 0xDF00, 0xB0,
         1, 0, true},
        {"AR: reads do not count", ar, {W(0xDE00, 0x08), F, Rd(0x0100), Rd(0x0101), Rd(0x0102)}, EightK, 0xB1, -1, -1,
         0xDF00, 0xB1, 1, 0, false},
        {"AR: the reset line drops a pending freeze", ar, {W(0xDE00, 0x08), F, L, P}, EightK, 0xB0, -1, -1, 0xDF00,
         0xB0, 1, 0, false},
        {"AR: Reset drops a pending freeze", ar, {W(0xDE00, 0x08), F, R, P}, EightK, 0xB0, -1, -1, 0xDF00, 0xB0, 1, 1,
         false},
        {"AR2: pressed, still off", [] { return banks(50, 2); }, {W(0xDF00, 0), F}, Off, kC64Ram, -1, -1, 0xDF00, -1,
         1, 0, false},
        {"AR3: pressed, still off", [] { return banks(35, 2); }, {W(0xDE00, 0x08), F}, Off, kC64Ram, -1, -1, 0xDF00,
         -1, 1, 0, false},
        {"AR4: pressed, 16K bank 2 stays", ar4, {W(0xDE00, 0x12), F}, SixteenK, 0xB2, 0xC2, -1, 0xDF00, 0xB2, 1, 0,
         false},
        {"Atomic: pressed, 8K bank 2 stays", atomicImage, {W(0xDE00, 0x10), F}, EightK, 0xB2, -1, -1, 0xDF00, 0xB2, 1,
         0, false},
    };
    for (const Row& row : rows) runRow(row);
}

// The numbers are hardware types: 1 is Action Replay, 50, 35 and 30 are Action Replay 2, 3 and 4,
// and 9 is Atomic Power. Button 0 is Freeze on all five, which the calls of pressButton(0) in the
// other tests rely on.
TEST(ActionReplayFamily, ButtonNames) {
    struct Case {
        uint16_t type;
        std::vector<std::string> names;
    };
    const Case cases[] = {{1, {"Freeze", "Reset"}}, {50, {"Freeze"}}, {35, {"Freeze", "Reset"}},
                          {30, {"Freeze", "Reset"}}, {9, {"Freeze", "Reset"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CartridgePort port;
        ASSERT_TRUE(port.load(banks(c.type, 2)));
        auto* buttons = dynamic_cast<IHasButton*>(port.cartridge.mapper.get());
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->buttonCount(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(buttons->buttonName(static_cast<int>(i)), c.names[i]);
        // Index 2 lies past the end for one button as well as for two, and must give an empty
        // name.
        EXPECT_EQ(buttons->buttonName(2), "");
    }
}

// The target port never loads an image: ROM, register and frozen mapping all come from the state.
// $10 picks bank 2, since 0x10 >> 3 is 2, and the freeze must keep that control value and bank
// aside while it shows bank 0.
TEST(ActionReplayFamily, StateTakenFrozenRestoresFrozenAndTheSavedCopy) {
    CartridgePort source;
    ASSERT_TRUE(source.load(banks(1, 4)));
    source.memory.write(0xDE00, 0x10);  // 8K bank 2
    dynamic_cast<IHasButton&>(*source.cartridge.mapper).pressButton(0);
    applyStep(source, P);
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saved));
    auto* mapper = dynamic_cast<ActionReplayMapper*>(target.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->frozen);
    EXPECT_EQ(mapper->savedControl, 0x10);
    EXPECT_EQ(mapper->savedBank, 2);
    EXPECT_TRUE(target.cartridge.exromLine);  // Ultimax
    EXPECT_FALSE(target.cartridge.gameLine);
    EXPECT_EQ(target.memory.read(0xE000), 0xB0);
    // Saving again must give the same bytes, which catches a field that is written but not
    // restored, even if no read here depends on it.
    EXPECT_EQ(saveCart(target.cartridge), saved);
    // $48 is bit 6 with bank 1: the loaded freeze can still be ended, and the 0xB1 below shows
    // that the written value counts, not the kept bank 2.
    target.memory.write(0xDE00, 0x48);
    EXPECT_FALSE(mapper->frozen);
    EXPECT_EQ(target.memory.read(0x8000), 0xB1);
}

// A state saved between the press and the third write cycle keeps the count: the loaded port still
// shows the program's map, counts the two pushes left and then switches. A "CART" chunk of version 2,
// which has no count, loads with no freeze pending.
TEST(ActionReplayFamily, PendingFreezeTravelsWithTheState) {
    struct Case {
        uint16_t type;
        Step off;  // a write that switches the cartridge off before the press
        Mode frozenMode;
    };
    // Each member is switched off by its own register write. Off is no member's frozen mode, so
    // expectLines can tell a pending freeze from a completed one in all five cases.
    const Case cases[] = {{1, W(0xDE00, 0x22), Ultimax}, {50, W(0xDF00, 0x00), EightK}, {35, W(0xDE00, 0x08), EightK},
                          {30, W(0xDE00, 0x04), SixteenK}, {9, W(0xDE00, 0x04), Ultimax}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CartridgePort source;
        ASSERT_TRUE(source.load(banks(c.type, 2)));
        applyStep(source, c.off);
        applyStep(source, F);
        // The first of the three write cycles, so the state is saved with 2 left. Saved straight
        // after the press, a restored count would look the same as one started afresh.
        source.memory.write(0x01FF, 0x00);
        const Bytes saved = saveCart(source.cartridge);

        CartridgePort target;
        ASSERT_TRUE(loadCart(target.cartridge, saved));
        EXPECT_EQ(saveCart(target.cartridge), saved);
        EXPECT_EQ(target.cartridge.mapper->freezeWritesLeft, 2);
        expectLines(target, Off);
        target.memory.write(0x01FE, 0x00);
        expectLines(target, Off);
        target.memory.write(0x01FD, 0x00);
        expectLines(target, c.frozenMode);
        EXPECT_TRUE(frozenOf(target.cartridge.mapper.get()));
        // The memory needs to count only until the third write, and must stop then even when the
        // count came out of a loaded state.
        EXPECT_FALSE(target.memory.countsWriteCycles) << "still counting after the switch";

        // The same state as version 2 wrote it: neither the count byte nor the header-lines flag
        // (version 4) before the mapper's chunk.
        Bytes old = saved;
        const std::string tag = source.cartridge.mapper->chunkTag;
        const auto at = std::search(old.begin(), old.end(), tag.begin(), tag.end());
        ASSERT_NE(at, old.end());
        // The erase leaves the iterator invalid, so the positions needed below are worked out anew
        // from the shortened buffer.
        old.erase(at - 2, at);
        const auto cart = std::search(old.begin(), old.end(), std::begin("CART"), std::end("CART") - 1);
        const size_t lengthAt = static_cast<size_t>(cart - old.begin()) + 4;
        // A chunk starts with a four-byte tag, a four-byte little-endian length and then the
        // version. The length must shrink with the two erased bytes, 0x0102 becoming 0x0100, or
        // the chunk would claim more than it holds. The top byte is cast first because shifting it
        // by 24 as an int could reach the sign bit.
        const uint32_t length = (old[lengthAt] | old[lengthAt + 1] << 8 | old[lengthAt + 2] << 16 |
                                 uint32_t(old[lengthAt + 3]) << 24) - 2;
        for (int i = 0; i < 4; ++i) old[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
        old[lengthAt + 4] = 2;  // the version, little-endian
        CartridgePort older;
        ASSERT_TRUE(loadCart(older.cartridge, old));
        // With no count in the data the loader must settle on zero and leave the memory's counting
        // off, or ordinary writes could later complete a freeze that was not pressed.
        EXPECT_EQ(older.cartridge.mapper->freezeWritesLeft, 0);
        EXPECT_FALSE(older.memory.countsWriteCycles);
        expectLines(older, Off);
    }
}

// Atomic Power takes register writes while switched off: a state saved switched off and loaded over
// another cartridge must have placed its own bank for the write that switches it on again.
TEST(ActionReplayFamily, SwitchedOffAtomicPowerStateRevivesWithItsOwnBank) {
    CartridgePort source;
    ASSERT_TRUE(source.load(atomicImage()));
    source.memory.write(0xDE00, 0x04);
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    // The other image is filled with 0x42, so a bank left over from it would be read at $8000 in
    // place of 0xB0. That can only show once $00 has switched the cartridge back to 8K, which is
    // why the read comes last.
    ASSERT_TRUE(target.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x42))));
    ASSERT_TRUE(loadCart(target.cartridge, saved));
    EXPECT_EQ(saveCart(target.cartridge), saved);
    target.memory.write(0xDE00, 0x00);
    expectLines(target, EightK);
    EXPECT_EQ(target.memory.read(0x8000), 0xB0);
}

// Each family member's chunk, cut short at every length, is refused and changes nothing.
TEST(ActionReplayFamily, TruncatedChunksAreRefusedWhole) {
    for (uint16_t type : {1, 50, 35, 30, 9}) {
        SCOPED_TRACE(type);
        CartridgePort source;
        ASSERT_TRUE(source.load(banks(type, 2)));
        // The press puts a running count into the state that is about to be cut.
        dynamic_cast<IHasButton&>(*source.cartridge.mapper).pressButton(0);
        const Bytes saved = saveCart(source.cartridge);
        const std::string tag = source.cartridge.mapper->chunkTag;
        const auto at = std::search(saved.begin(), saved.end(), tag.begin(), tag.end());
        ASSERT_NE(at, saved.end());
        const size_t lengthAt = static_cast<size_t>(at - saved.begin()) + 4;
        const uint32_t length = saved[lengthAt] | saved[lengthAt + 1] << 8 | saved[lengthAt + 2] << 16 |
                                uint32_t(saved[lengthAt + 3]) << 24;
        // Here cut is the number of payload bytes kept, from none up to one short of the full
        // length; the full length is left out because that state is valid.
        for (uint32_t cut = 0; cut < length; ++cut) {
            SCOPED_TRACE(cut);
            Bytes damaged = saved;
            // Shrink the nested chunk and its parent by the same amount, dropping the tail bytes.
            const size_t payload = lengthAt + 4;
            damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(payload + cut),
                          damaged.begin() + static_cast<std::ptrdiff_t>(payload + length));
            for (int i = 0; i < 4; ++i) damaged[lengthAt + i] = static_cast<uint8_t>(cut >> (8 * i));
            CartridgePort target;
            ASSERT_TRUE(target.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x42))));
            // The picture is taken while the port holds an unrelated cartridge, so a load that
            // changed something before failing would differ from it.
            const CartridgePort::Picture before = target.picture();
            StateReader r;
            r.loadBuffer(damaged);
            ChunkHeader header;
            ASSERT_TRUE(r.readHeader());
            if (!r.nextChunk(header)) continue;  // the parent's length no longer fits: refused by the reader
            EXPECT_FALSE(target.cartridge.loadState(header, r));
            EXPECT_TRUE(target.picture() == before);
        }
    }
}

// The memory's cartridge-RAM switches belong to the mapper: whatever replaces it shows its own ROM.
TEST(ActionReplayFamily, RamSwitchesGoWithTheMapper) {
    // The replacement has RAM of its own, filled with 0x00, and ROM filled with 0x42. If a RAM
    // switch stayed set, $8000 would read 0x00; an image without RAM might not show the
    // difference.
    const CrtWriter withRam = CrtWriter().chip(0, 0x8000, Bytes(k8, 0x42)).ram(Bytes(k8, 0x00));
    struct Case {
        const char* name;
        std::function<void(CartridgePort&)> replace;
    };
    // The lambdas return void, as the ASSERT_ macros require, and a fatal failure inside one
    // leaves only that lambda.
    const Case cases[] = {
        {"another image", [&](CartridgePort& p) { ASSERT_TRUE(p.load(withRam, "other.crt")); }},
        {"eject, then another image",
         [&](CartridgePort& p) {
             p.cartridge.unload();
             EXPECT_FALSE(p.memory.cartRamAtRoml);
             ASSERT_TRUE(p.load(withRam, "other.crt"));
         }},
        {"a state saved with another image",
         [&](CartridgePort& p) {
             CartridgePort other;
             ASSERT_TRUE(other.load(withRam));
             ASSERT_TRUE(loadCart(p.cartridge, saveCart(other.cartridge)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(banks(1, 1)));
        port.memory.write(0xDE00, 0x20);  // RAM at $8000
        // This is fatal because the checks after the replacement would pass by themselves if the
        // switch had never been set.
        ASSERT_TRUE(port.memory.cartRamAtRoml);
        c.replace(port);
        EXPECT_FALSE(port.memory.cartRamAtRoml);
        EXPECT_FALSE(port.memory.cartRamAtRomh);
        EXPECT_EQ(port.memory.read(0x8000), 0x42);
    }
}

// A family member frozen after a control write, as its own table sets it up.
template <uint16_t Type>
struct FrozenRig : PortRig {
    // EXPECT_TRUE stands here because the fatal ASSERT_ macros cannot be used in a constructor.
    // Freeze is pressed with no write cycle after it, so the rig is handed over with the freeze
    // still pending. For Action Replay the $21 before it means 16K with RAM on.
    FrozenRig() {
        // Action Replays 2 and 3 have two banks, the others four.
        const CrtWriter image = Type == 9    ? atomicImage()
                                : Type == 30 ? banks(30, 4, 2 * k8)
                                             : banks(Type, Type == 50 || Type == 35 ? 2 : 4);
        EXPECT_TRUE(port.load(image)) << port.cartridge.lastError();
        port.memory.write(0xDE00, 0x21);
        dynamic_cast<IHasButton&>(*port.cartridge.mapper).pressButton(0);
    }
};

// Each member has its own run, whose last argument ends in the hardware type: 0x5332 ends in 0x32,
// which is 50, and 0x531E in 0x1E, which is 30.
TEST(ActionReplayFamily, ChunkFuzz) {
    chunkfuzz::fuzz<FrozenRig<1>>("CART", 12, 0x5301);
    chunkfuzz::fuzz<FrozenRig<50>>("CART", 12, 0x5332);
    chunkfuzz::fuzz<FrozenRig<35>>("CART", 12, 0x5323);
    chunkfuzz::fuzz<FrozenRig<30>>("CART", 12, 0x531E);
    chunkfuzz::fuzz<FrozenRig<9>>("CART", 12, 0x5309);
}

}  // namespace

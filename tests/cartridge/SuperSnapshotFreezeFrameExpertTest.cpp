// Super Snapshot V4/V5, Freeze Frame, Freeze Frame MK2 and Expert on a cartridge port: registers,
// buttons, ticks, the Expert switch and their state chunks.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "cartridge/ExpertMapper.h"
#include "cartridge/FreezeFrameMK2Mapper.h"
#include "cartridge/FreezeFrameMapper.h"
#include "cartridge/SuperSnapshotV4Mapper.h"
#include "cartridge/SuperSnapshotV5Mapper.h"
#include "tests/cartridge/FreezerSteps.h"
#include "tests/cartridge/RecordingHost.h"

namespace {

using namespace freezer;

// The rows below recognise a bank by its bytes: bank n reads $B0+n in its lower 8 KB and $C0+n in
// its upper 8 KB. In 16K mode bank 1 therefore shows $B1 at $8000 and $C1 in the upper half.
CrtWriter ss4() { return banks(40, 2, 2 * k8); }
CrtWriter ss5() { return banks(20, 4, 2 * k8); }
CrtWriter freezeFrame() { return banks(45, 1); }
CrtWriter mk2() { return banks(77, 2); }
// Freeze Frame MK2's other image shape: one 16 KB chip whose halves are the two banks.
CrtWriter mk2Sixteen() { return banks(77, 1, 2 * k8); }
// An Expert image holds what its RAM starts with (here $B0), and leaves both lines released.
CrtWriter expert() { return banks(6, 1).lines(1, 1); }

// Mappers without a frozen flag give nullopt, which matches the {} that ends their rows; false
// would claim a flag that is clear.
std::optional<bool> frozenOf(CartridgeMapper* mapper) {
    if (auto* m = dynamic_cast<SuperSnapshotV4Mapper*>(mapper)) return m->frozen;
    if (auto* m = dynamic_cast<ExpertMapper*>(mapper)) return m->frozen;
    return std::nullopt;
}

// Appends single-cycle ticks, so ticks({F, P}, 2) plays F, P, T(1), T(1). Separate ticks show the
// cycle on which a freeze ends, which one T(3) would hide.
std::vector<Step> ticks(std::vector<Step> before, int count) {
    for (int i = 0; i < count; ++i) before.push_back(T(1));
    return before;
}

// Plays one row and checks it, then saves the cartridge, loads the chunk into an empty port and
// expects the same lines and bytes there. Each row is thus a test of the saved state as well,
// including rows that stop in the middle of an Expert freeze.
void runRow(const Row& row) {
    SCOPED_TRACE(row.name);
    CartridgePort port;
    RecordingHost host;
    playRow(port, host, row);
    // A failed ASSERT inside playRow leaves only playRow. Without this return the code below could
    // use a mapper that was never attached.
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(frozenOf(port.cartridge.mapper.get()), row.frozen);

    // The state carries the mapping; only Super Snapshot V4 forgets that it was frozen.
    if (dynamic_cast<SuperSnapshotV4Mapper*>(port.cartridge.mapper.get()) && row.frozen == true) return;
    const Bytes saved = saveCart(port.cartridge);
    CartridgePort fresh;
    // The chunk holds the cartridge and not the C64 RAM, so the marker is planted again for rows
    // that end with the cartridge off and read kC64Ram at $8000.
    fresh.memory.ram[0x8000] = kC64Ram;
    ASSERT_TRUE(loadCart(fresh.cartridge, saved)) << fresh.cartridge.lastError();
    expectLines(fresh, row.mode);
    // A negative value in the row means that the address is not compared.
    if (row.at8000 >= 0) { EXPECT_EQ(fresh.memory.read(0x8000), row.at8000); }
    if (row.atE000 >= 0) { EXPECT_EQ(fresh.memory.read(0xE000), row.atE000); }
    // Saving again must give the same bytes, which also covers fields that the mapping does not
    // show.
    EXPECT_EQ(saveCart(fresh.cartridge), saved);
}

// Reads at $DF02 and $DFFF answer from the selected ROM bank, so they reveal the bank even while
// the RAM covers $8000: after $04 they give $B1 although $8000 reads $00. For the freeze, $84 is
// saved by the first press. Writing $80 and pressing again leaves that copy alone, so $00 then $02
// returns to bank 1 ($B1), where a copy taken at the second press would give bank 0. Reset instead
// keeps the current $80 and shows $B0.
TEST(SuperSnapshotV4, RegistersCounterAndFreeze) {
    const Row rows[] = {
        // In 8K the PLA gives the write to the C64 RAM below; the cartridge RAM keeps its byte.
        {"$00 is 8K with the RAM at $8000", ss4, {W(0xDF00, 0x00), W(0x8000, 0x99)}, EightK, 0x00, -1, -1, 0xDF01, 0x00,
         0, 0, false},
        {"$80 is 16K with ROM", ss4, {W(0xDF00, 0x80)}, SixteenK, 0xB0, 0xC0, -1, 0xDF02, 0xB0, 0, 0, false},
        {"$08 switches off", ss4, {W(0xDF00, 0x08)}, Off, kC64Ram, -1, -1, 0xDF00, -1, 0, 0, false},
        {"$84 is 16K with bank 1", ss4, {W(0xDF00, 0x84)}, SixteenK, 0xB1, 0xC1, -1, 0xDFFF, 0xB1, 0, 0, false},
        {"$04 places bank 1 but shows the RAM in 8K", ss4, {W(0xDF00, 0x04), W(0x8000, 0x77)}, EightK, 0x00, -1, -1,
         0xDF02, 0xB1, 0, 0, false},
        {"$DF01 $05 then $04 switches the RAM in", ss4,
         {W(0xDF00, 0x80), W(0xDF01, 0x05), W(0xDF01, 0x04)}, EightK, 0x00, -1, -1, 0xDF01, 0x04, 0,
         0, false},
        {"$DF01 $05 afterwards switches it out again", ss4,
         {W(0xDF00, 0x80), W(0xDF01, 0x05), W(0xDF01, 0x04), W(0xDF01, 0x05)}, SixteenK, 0xB0, 0xC0, -1, 0xDF01, 0x05,
         0, 0, false},
        {"$DF01 $07 after $05 changes nothing", ss4, {W(0xDF00, 0x80), W(0xDF01, 0x05), W(0xDF01, 0x07)}, SixteenK,
         0xB0, 0xC0, -1, 0xDF01, 0x07, 0, 0, false},
        {"$DF01 reads back $33", ss4, {W(0xDF01, 0x33)}, SixteenK, 0xB0, -1, -1, 0xDF01, 0x33, 0, 0, false},
        {"I/O1 is RAM $1F00-$1FFF whatever the registers", ss4, {W(0xDF00, 0x08), W(0xDE05, 0x42)}, Off, -1, -1, -1,
         0xDE05, 0x42, 0, 0, false},
        {"Freeze is Ultimax bank 0 with the RAM at $8000", ss4, {W(0xDF00, 0x84), F, W(0x8000, 0x5C)}, Ultimax, 0x5C,
         -1, 0xB0, 0xDF02, 0xB0, 1, 0, true},
        {"$00 alone does not end the freeze", ss4, {W(0xDF00, 0x84), F, W(0xDF00, 0x00)}, Ultimax, 0x00, -1, 0xB0,
         0xDF01, 0x00, 1, 0, true},
        {"$00 then $02 brings back the control saved at the Freeze", ss4,
         {W(0xDF00, 0x84), F, W(0xDF00, 0x00), W(0xDF00, 0x02)}, SixteenK, 0xB1, 0xC1, -1, 0xDF02, 0xB1, 1, 0, false},
        {"a second Freeze keeps the first saved copy", ss4,
         {W(0xDF00, 0x84), F, W(0xDF00, 0x80), F, W(0xDF00, 0x00), W(0xDF00, 0x02)}, SixteenK, 0xB1, 0xC1, -1, 0xDF02,
         0xB1, 2, 0, false},
        {"Reset ends the freeze with the current registers", ss4, {W(0xDF00, 0x84), F, W(0xDF00, 0x80), R}, SixteenK,
         0xB0, 0xC0, -1, 0xDF02, 0xB0, 1, 1, false},
    };
    for (const Row& row : rows) runRow(row);
}

// In these rows bits 0 and 1 choose the mode: 0 is Ultimax, 1 releases the lines, 2 is 16K and 3
// is 8K. Bits 2 and 4 are the low and high bit of the bank, and bit 3 disables. So $13 is 8K with
// bank 2, and $14 is Ultimax with bank 3. Freeze and Reset both clear the register, which gives
// Ultimax with bank 0 and also undoes a disable.
TEST(SuperSnapshotV5, ControlRegisterAndFreeze) {
    const Row rows[] = {
        {"$02 is 16K and reads back", ss5, {W(0xDE00, 0x02)}, SixteenK, 0xB0, 0xC0, -1, 0xDE00, 0x02, 0, 0, {}},
        {"$08 disables; the read is undriven", ss5, {W(0xDE00, 0x08)}, Off, kC64Ram, -1, -1, 0xDE00, -1, 0, 0, {}},
        {"$14 is Ultimax with bank 3", ss5, {W(0xDE00, 0x14)}, Ultimax, 0xB3, -1, 0xB3, 0xDE80, 0x14, 0, 0, {}},
        {"$13 is 8K with bank 2", ss5, {W(0xDE00, 0x13)}, EightK, 0xB2, -1, -1, 0xDE00, 0x13, 0, 0, {}},
        {"$01 releases both lines", ss5, {W(0xDE00, 0x01)}, Off, kC64Ram, -1, -1, 0xDE00, 0x01, 0, 0, {}},
        {"I/O2 is neither register nor answer", ss5, {W(0xDE00, 0x03), W(0xDF00, 0x02)}, EightK, 0xB0, -1, -1, 0xDF00,
         -1, 0, 0, {}},
        {"Freeze writes control 0: Ultimax bank 0", ss5, {W(0xDE00, 0x13), F}, Ultimax, 0xB0, -1, 0xB0, 0xDE00, 0x00, 1,
         0, {}},
        {"Freeze also re-enables", ss5, {W(0xDE00, 0x08), F}, Ultimax, 0xB0, -1, 0xB0, 0xDE00, 0x00, 1, 0, {}},
        {"Reset clears the register: Ultimax bank 0", ss5, {W(0xDE00, 0x13), R}, Ultimax, 0xB0, -1, 0xB0, 0xDE00, 0x00,
         0, 1, {}},
        {"Reset enables a disabled cartridge", ss5, {W(0xDE00, 0x08), R}, Ultimax, 0xB0, -1, 0xB0, 0xDE00, 0x00, 0, 1,
         {}},
    };
    for (const Row& row : rows) runRow(row);
}

// Several rows first read $DF00 to switch the cartridge off. Otherwise an I/O1 read that did
// nothing, or a write wrongly taken as a switch, could go unnoticed because the ROM was already
// showing.
TEST(FreezeFrame, ReadsSwitchAndFreezeIsUltimax) {
    const Row rows[] = {
        {"an I/O1 read shows the ROM in 8K", freezeFrame, {Rd(0xDF00), Rd(0xDE00)}, EightK, 0xB0, -1, -1, 0, 0, 0, 0, {}},
        {"an I/O2 read switches off", freezeFrame, {Rd(0xDF80)}, Off, kC64Ram, -1, -1, 0, 0, 0, 0, {}},
        {"writes are ignored", freezeFrame, {Rd(0xDF00), W(0xDE00, 0), W(0xDF00, 0)}, Off, kC64Ram, -1, -1, 0, 0, 0, 0,
         {}},
        {"Freeze is Ultimax with the ROM at $8000 and $E000", freezeFrame, {Rd(0xDF00), F}, Ultimax, 0xB0, -1, 0xB0, 0,
         0, 1, 0, {}},
        {"the next I/O1 read ends it", freezeFrame, {F, Rd(0xDE10)}, EightK, 0xB0, -1, -1, 0, 0, 1, 0, {}},
    };
    for (const Row& row : rows) runRow(row);

    CartridgePort port;
    ASSERT_TRUE(port.load(freezeFrame()));
    // The reads that switch the mapping return no data themselves. Their order matters: the $DF00
    // read comes last and leaves the cartridge off, which is why all three windows must then hold
    // nothing but $FF.
    EXPECT_EQ(port.cartridge.readIO(0xDE00), -1);
    EXPECT_EQ(port.cartridge.readIO(0xDF00), -1);
    for (const Bytes* buffer : {&port.memory.cartLo, &port.memory.cartHi, &port.memory.cartHiE000}) {
        EXPECT_EQ(*buffer, Bytes(k8, 0xFF));
    }
}

// Once bank 1 is selected, Freeze leaves it in place and the cold reset returns to bank 0. With
// the single 16 KB chip, bank 1 is the chip's upper half, so $C0 rather than $B1 appears at $8000.
TEST(FreezeFrameMK2, SecondBankUntilColdReset) {
    const Row rows[] = {
        {"bank 0 after attaching", mk2, {}, EightK, 0xB0, -1, -1, 0xDF00, -1, 0, 0, {}},
        {"an I/O1 read selects bank 1", mk2, {Rd(0xDE00)}, EightK, 0xB1, -1, -1, 0xDF00, -1, 0, 0, {}},
        {"an I/O1 write selects bank 1", mk2, {W(0xDEFF, 0x00)}, EightK, 0xB1, -1, -1, 0xDF00, -1, 0, 0, {}},
        {"I/O2 selects nothing", mk2, {Rd(0xDF00), W(0xDF00, 0x01)}, EightK, 0xB0, -1, -1, 0xDF00, -1, 0, 0, {}},
        {"a cold reset brings back bank 0", mk2, {Rd(0xDE00), C}, EightK, 0xB0, -1, -1, 0xDF00, -1, 0, 0, {}},
        {"Freeze only pulses NMI", mk2, {Rd(0xDE00), F}, EightK, 0xB1, -1, -1, 0xDF00, -1, 1, 0, {}},
        {"a 16 KB chip's upper half is bank 1", mk2Sixteen, {W(0xDE00, 0)}, EightK, 0xC0, -1, -1, 0xDF00, -1, 0, 0, {}},
    };
    for (const Row& row : rows) runRow(row);
}

// A press of Freeze only arms the cartridge; the map changes once the three pushes (P) have been
// seen, so T(20) before them has no effect. The freeze then lasts three cycles: two single ticks
// leave it on, the third ends it, and the map of the current switch position returns. A press
// during the freeze neither restarts the count nor pulls NMI again. The same RAM appears at $8000
// and $E000 while frozen, so $31 written to $E000 is read at $8000 afterwards.
TEST(Expert, SwitchFreezeWindowAndReset) {
    const Row rows[] = {
        {"attached: the header's lines, no ROM", expert, {}, Off, kC64Ram, -1, -1, 0xDE00, -1, 0, 0, false},
        {"ON is 8K with the RAM at $8000", expert, {S(1), W(0x8000, 0x99)}, EightK, 0x99, -1, -1, 0xDE00, -1, 0, 0,
         false},
        {"PRG behaves as ON", expert, {S(2), W(0x9FFF, 0x98), W(0x8000, 0x97)}, EightK, 0x97, -1, -1, 0xDF00, -1, 0, 0,
         false},
        {"OFF releases both lines", expert, {S(1), S(0)}, Off, kC64Ram, -1, -1, 0xDE00, -1, 0, 0, false},
        {"position 7 is OFF", expert, {S(1), S(7)}, Off, kC64Ram, -1, -1, 0xDE00, -1, 0, 0, false},
        {"switch 1 does not exist", expert, {S(1), S(0, 1)}, EightK, 0xB0, -1, -1, 0xDE00, -1, 0, 0, false},
        {"I/O changes nothing", expert, {S(1), W(0xDE00, 0x05), W(0xDF00, 0x05), Rd(0xDE00)}, EightK, 0xB0, -1, -1,
         0xDF00, -1, 0, 0, false},
        {"Freeze pulls NMI and keeps the switch's map until the pushes", expert, {S(1), F, T(20)}, EightK, 0xB0, -1,
         -1, 0xDE00, -1, 1, 0, false},
        {"two write cycles are not the three pushes", expert, {F, W(0x01FF, 0), W(0x01FE, 0)}, Off, kC64Ram, -1, -1,
         0xDE00, -1, 1, 0, false},
        {"after the pushes with OFF: Ultimax with the RAM at $8000 and $E000", expert,
         {S(1), W(0x8000, 0x99), S(0), F, P}, Ultimax, 0x99, -1, 0x99, 0xDE00, -1, 1, 0, true},
        {"the push's cycle and the vector's first read leave the freeze", expert, ticks({F, P}, 2), Ultimax, 0xB0, -1,
         0xB0, 0xDE00, -1, 1, 0, true},
        {"the vector's second read ends it", expert, ticks({F, P}, 3), Off, kC64Ram, -1, -1, 0xDE00, -1, 1, 0, false},
        {"a tick of 3 ends it at once", expert, {F, P, T(3)}, Off, kC64Ram, -1, -1, 0xDE00, -1, 1, 0, false},
        {"a second press while frozen changes nothing", expert, {F, P, T(2), F, T(1)}, Off, kC64Ram, -1, -1, 0xDE00,
         -1, 1, 0, false},
        {"after a freeze under ON the RAM is back at $8000 in 8K", expert, {S(1), F, P, W(0xE000, 0x31), T(3)}, EightK,
         0x31, -1, -1, 0xDE00, -1, 1, 0, false},
        {"Reset ends the freeze and asks for a warm reset", expert, {S(2), F, P, R}, EightK, 0xB0, -1, -1, 0xDE00, -1,
         1, 1, false},
        {"Reset drops a freeze still waiting for its pushes", expert, {S(2), F, R, P}, EightK, 0xB0, -1, -1, 0xDE00, -1,
         1, 1, false},
        {"a cold reset holds the reset line: the freeze ends", expert, {F, P, C}, Off, kC64Ram, -1, -1, 0xDE00, -1, 1,
         0, false},
    };
    for (const Row& row : rows) runRow(row);
}

// Indexes outside the switch get harmless answers instead of failing: a general name, "?" for a
// position name, and 0 for a count or position. The names array runs one past the last position
// for this reason.
TEST(Expert, SwitchDescription) {
    ExpertMapper expert;
    const IHasSwitch& sw = expert;
    EXPECT_EQ(sw.switchCount(), 1);
    EXPECT_EQ(sw.switchName(0), "Expert Switch");
    EXPECT_EQ(sw.switchName(1), "Switch");
    EXPECT_EQ(sw.positionCount(0), 3);
    EXPECT_EQ(sw.positionCount(1), 0);
    const char* names[] = {"OFF", "ON", "PRG", "?"};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(sw.positionName(0, p), names[p]);
    EXPECT_EQ(sw.positionName(0, -1), "?");
    EXPECT_EQ(sw.positionName(1, 0), "?");
    expert.switchPosition = 2;
    EXPECT_EQ(sw.position(0), 2);
    EXPECT_EQ(sw.position(1), 0);
}

// The number of names doubles as the first button index that does not exist. It must give an empty
// name, and pressing it must leave the saved chunk byte for byte the same.
TEST(Freezers, ButtonNames) {
    struct Case {
        std::function<CrtWriter()> image;
        std::vector<std::string> names;
    };
    const Case cases[] = {{ss4, {"Freeze", "Reset"}},
                          {ss5, {"Freeze", "Reset"}},
                          {freezeFrame, {"Freeze"}},
                          {mk2, {"Freeze"}},
                          {expert, {"Freeze", "Reset"}}};
    for (const Case& c : cases) {
        CartridgePort port;
        ASSERT_TRUE(port.load(c.image()));
        SCOPED_TRACE(port.cartridge.mapperName());
        // The pointer form of the cast yields null for a mapper without buttons, so the next line
        // can report it; a reference cast would throw.
        auto* buttons = dynamic_cast<IHasButton*>(port.cartridge.mapper.get());
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->buttonCount(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(buttons->buttonName(static_cast<int>(i)), c.names[i]);
        EXPECT_EQ(buttons->buttonName(int(c.names.size())), "");
        // A button without a number does nothing.
        const Bytes before = saveCart(port.cartridge);
        buttons->pressButton(int(c.names.size()));
        EXPECT_EQ(saveCart(port.cartridge), before);
    }
}

// A state saved inside a Super Snapshot V4 freeze keeps the copy the freeze will bring back, but is
// not frozen: the loaded machine runs with the registers of the moment it was saved.
TEST(SuperSnapshotV4, StateKeepsTheSavedCopyButNotTheFreeze) {
    CartridgePort source;
    ASSERT_TRUE(source.load(ss4()));
    source.memory.write(0xDF00, 0x84);
    // The press stores the control value $84. The write that follows changes only the current
    // registers, so the chunk holds two different values to tell apart.
    dynamic_cast<IHasButton&>(*source.cartridge.mapper).pressButton(0);
    source.memory.write(0xDF00, 0x81);  // the freezer's own mapping: 8K ROM bank 0
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saved));
    auto& mapper = dynamic_cast<SuperSnapshotV4Mapper&>(*target.cartridge.mapper);
    EXPECT_FALSE(mapper.frozen);
    EXPECT_EQ(mapper.regs.control, 0x81);
    EXPECT_EQ(mapper.saved.control, 0x84);
    expectLines(target, EightK);
    EXPECT_EQ(target.memory.read(0x8000), 0xB0);
    // A rising bit 1 still brings the copy back.
    target.memory.write(0xDF00, 0x02);
    // The mapping comes from the saved $84, which is 16K with bank 1, and not from the $02 just
    // written.
    expectLines(target, SixteenK);
    EXPECT_EQ(target.memory.read(0x8000), 0xB1);
}

TEST(Expert, StateKeepsTheRemainingFreezeCycles) {
    CartridgePort source;
    ASSERT_TRUE(source.load(expert()));
    auto& running = dynamic_cast<ExpertMapper&>(*source.cartridge.mapper);
    // With the switch at ON, the end of the freeze must lead to 8K, which differs from both the
    // frozen map and a released cartridge.
    running.setPosition(0, 1);
    running.pressButton(0);
    // Three writes in a row down the stack page, like the pushes of a 6502 interrupt entry,
    // complete the armed freeze and start its count of 3. The tick below leaves 2, the value
    // expected after loading.
    for (uint16_t address : {0x01FF, 0x01FE, 0x01FD}) source.memory.write(address, 0x00);
    running.tick(1);
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saved));
    auto& mapper = dynamic_cast<ExpertMapper&>(*target.cartridge.mapper);
    EXPECT_TRUE(mapper.frozen);
    EXPECT_EQ(mapper.countdown, 2);
    expectLines(target, Ultimax);
    // The RAM's second place at $E000 has to be set up again by the load, and taken away when the
    // count runs out.
    EXPECT_TRUE(target.memory.cartRamAtRomh);
    mapper.tick(1);
    EXPECT_TRUE(mapper.frozen);
    mapper.tick(1);
    EXPECT_FALSE(mapper.frozen);
    expectLines(target, EightK);
    EXPECT_FALSE(target.memory.cartRamAtRomh);

    // A position the switch does not have is refused, and the running cartridge stays.
    running.switchPosition = 5;
    EXPECT_FALSE(loadCart(target.cartridge, saveCart(source.cartridge)));
    // Position 1 came with the first load, so the refused chunk, which carries 5, has not replaced
    // it.
    EXPECT_EQ(dynamic_cast<ExpertMapper&>(*target.cartridge.mapper).switchPosition, 1);
}

// The Expert ticks on the run loop's per-step path, the others do not.
TEST(Freezers, OnlyTheExpertTicks) {
    for (const auto& image : {ss4, ss5, freezeFrame, mk2, expert}) {
        CartridgePort port;
        ASSERT_TRUE(port.load(image()));
        SCOPED_TRACE(port.cartridge.mapperName());
        const bool expected = port.cartridge.mapperKind == MapperKind::Expert;
        // Comparing with the mapper alone would accept a leftover pointer to some other mapper.
        // The second check demands null for cartridges that do not tick.
        EXPECT_EQ(port.cartridge.tickingMapper == port.cartridge.mapper.get(), expected);
        EXPECT_EQ(port.cartridge.tickingMapper != nullptr, expected);
    }
}

// A Freeze Frame chunk naming a mode the hardware lacks is refused whole.
TEST(FreezeFrame, UnknownModeInTheChunkIsRefused) {
    CartridgePort source;
    ASSERT_TRUE(source.load(freezeFrame()));
    auto& mapper = dynamic_cast<FreezeFrameMapper&>(*source.cartridge.mapper);
    mapper.mode = 3;
    // The mode was set directly on the mapper, so the save carries the 3 along and it falls to the
    // load to refuse it.
    const Bytes damaged = saveCart(source.cartridge);
    CartridgePort target;
    // The target runs a different kind of cartridge, so a load that replaced the mapper before
    // checking the mode would show up in the picture.
    ASSERT_TRUE(target.load(banks(0, 1)));
    const CartridgePort::Picture before = target.picture();
    EXPECT_FALSE(loadCart(target.cartridge, damaged));
    EXPECT_TRUE(target.picture() == before);
}

}  // namespace

// The Final Cartridge family (III, I, Plus) and the KCS Power Cartridge on a cartridge port.
#include <gtest/gtest.h>

#include <functional>

#include "cartridge/FinalCartridgeIIIMapper.h"
#include "cartridge/FinalCartridgeMapper.h"
#include "cartridge/FinalCartridgePlusMapper.h"
#include "cartridge/KCSPowerMapper.h"
#include "support/ChunkFuzz.h"
#include "tests/cartridge/FreezerSteps.h"

namespace {

using namespace freezer;

// A 16 KB chip of bank b: ROML half $B0+b, ROMH half $C0+b; the I/O window's first byte ($3E00)
// reads $E0+b and its last ($3FFF) $F0+b.
Bytes fc3Chip(uint8_t bank) {
    // The halves are filled first and the two I/O marker bytes set afterwards, since both lie in
    // the upper half and the fill would wipe them. Reads at $8000 and $A000 see only the fill
    // values, reads in I/O the markers.
    Bytes data(2 * k8, static_cast<uint8_t>(0xB0 + bank));
    std::fill(data.begin() + k8, data.end(), static_cast<uint8_t>(0xC0 + bank));
    data[0x3E00] = static_cast<uint8_t>(0xE0 + bank);
    data[0x3FFF] = static_cast<uint8_t>(0xF0 + bank);
    return data;
}

// All four banks are present and differ in every tag, so a single read shows both the bank and the
// half: $C2 at $A000 is the upper half of bank 2.
CrtWriter finalCartridgeIII() {
    CrtWriter image;
    image.hardwareType(3).lines(0, 0);
    for (uint8_t b = 0; b < 4; ++b) image.chip(b, 0x8000, fc3Chip(b));
    return image;
}

// One 16 KB chip, ROML $B0 with $1F at $1F10, ROMH $C0.
CrtWriter finalCartridge() {
    // The single $1F is the only byte of its value, so an I/O read returning it proves the offset
    // $1F10 and not merely that some ROM byte answered.
    Bytes data(2 * k8, 0xB0);
    std::fill(data.begin() + k8, data.end(), uint8_t{0xC0});
    data[0x1F10] = 0x1F;
    return CrtWriter().hardwareType(13).lines(0, 0).chip(0, 0x8000, data);
}

// Three 8 KB chips: $8000 $B0, $A000 $C0, $E000 $D0.
CrtWriter finalCartridgePlus() {
    // The header lines are EXROM high and GAME low, Ultimax, in which the $E000 chip is visible
    // and the $A000 chip is not.
    return CrtWriter()
        .hardwareType(29)
        .lines(1, 0)
        .chip(0, 0x8000, Bytes(k8, 0xB0))
        .chip(0, 0xA000, Bytes(k8, 0xC0))
        .chip(0, 0xE000, Bytes(k8, 0xD0));
}

// The single-chip layout: 32 KB at load address 0, its slices $A0, $D0, $B0, $C0.
CrtWriter finalCartridgePlusOneChip() {
    // The order of the slices is the point here: $D0 at offset $2000 belongs at $E000, $B0 at
    // $4000 at $8000 and $C0 at $6000 at $A000. The first slice, $A0, must not show at $8000.
    Bytes data;
    for (uint8_t tag : {0xA0, 0xD0, 0xB0, 0xC0}) data.insert(data.end(), k8, tag);
    return CrtWriter().hardwareType(29).lines(1, 0).chip(0, 0x0000, data);
}

// ROML $B0 with $1E at $1E02, ROMH $C0.
CrtWriter kcsPower() {
    // The byte at $1E02 differs from its surroundings, so the answer to a read of $DE02 shows that
    // the I/O address picks the offset.
    Bytes low(k8, 0xB0);
    low[0x1E02] = 0x1E;
    return CrtWriter().hardwareType(2).lines(0, 0).chip(0, 0x8000, low).chip(0, 0xA000, Bytes(k8, 0xC0));
}

// Rows of the family's tables; the frozen state is Final Cartridge III's alone.
void checkRows(const std::vector<Row>& rows) {
    // Each row gets a new port and a new recording host, so register values and the NMI and reset
    // counts start afresh and the rows can be reordered freely.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort port;
        RecordingHost host;
        playRow(port, host, row);
        // Tests whether the optional holds a value, not what the value is: a row with false is
        // still checked, and only a row with none skips the cast, which would fail for the other
        // mappers.
        if (row.frozen) {
            auto* fc3 = dynamic_cast<FinalCartridgeIIIMapper*>(port.cartridge.mapper.get());
            ASSERT_NE(fc3, nullptr);
            EXPECT_EQ(fc3->frozen, *row.frozen);
        }
    }
}

constexpr auto none = std::nullopt;

// The expected modes follow from the register's bits: 0-1 pick the bank, bit 4 is the EXROM level,
// bit 5 the GAME level, bit 6 clear pulses NMI and bit 7 hides the register. $61 is binary 0110
// 0001: bank 1, EXROM low, GAME high, no NMI, so 8K. $10 has EXROM high, GAME low and bit 6 clear,
// so Ultimax with one NMI.
TEST(FinalCartridgeFamily, FinalCartridgeIIIRegisterFreezeAndReset) {
    // After the mode a row lists the bytes at $8000, $A000 and $E000 (-1 where none is stated), an
    // I/O address with its answer, the NMI and warm reset counts and the frozen flag. The counts
    // are totals over the row's steps, so {F, W $02} expects two NMIs: one from the button, one
    // from the write.
    const auto fc3 = finalCartridgeIII;
    checkRows({
        {"attached: the header's 16K with bank 0", fc3, {}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 0, false},
        {"$10 is Ultimax bank 0 and pulses NMI", fc3, {W(0xDFFF, 0x10)}, Ultimax, 0xB0, -1, 0xB0, 0, -1, 1, 0, false},
        {"$40 is 16K without NMI", fc3, {W(0xDFFF, 0x40)}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 0, false},
        {"$42 is 16K bank 2", fc3, {W(0xDFFF, 0x42)}, SixteenK, 0xB2, 0xC2, -1, 0, -1, 0, 0, false},
        {"$61 is 8K bank 1", fc3, {W(0xDFFF, 0x61)}, EightK, 0xB1, -1, -1, 0, -1, 0, 0, false},
        {"$73 is off, no bank placed, no NMI", fc3, {W(0xDFFF, 0x42), W(0xDFFF, 0x73)}, Off, kC64Ram, -1, -1, 0xDE00,
         0xE3, 0, 0, false},
        {"each write with bit 6 clear pulses again", fc3, {W(0xDFFF, 0x00), W(0xDFFF, 0x02), W(0xDFFF, 0x01)},
         SixteenK, 0xB1, -1, -1, 0, -1, 3, 0, false},
        {"a write to $DFFE does nothing", fc3, {W(0xDFFE, 0x10)}, SixteenK, 0xB0, -1, -1, 0, -1, 0, 0, false},
        {"$DE00 reads $3E00 of the bank's chip", fc3, {W(0xDFFF, 0x41)}, SixteenK, -1, -1, -1, 0xDE00, 0xE1, 0, 0,
         false},
        {"$DFFF reads $3FFF of the bank's chip", fc3, {W(0xDFFF, 0x43)}, SixteenK, -1, -1, -1, 0xDFFF, 0xF3, 0, 0,
         false},
        {"Freeze is Ultimax bank 0 and one NMI", fc3, {W(0xDFFF, 0x42), F}, Ultimax, 0xB0, -1, 0xB0, 0xDFFF, 0xF0, 1,
         0, true},
        // The freezer leaves the freeze by writing the register: its handler returns to the program.
        {"frozen, $42 sets 16K bank 2 and ends the freeze", fc3, {F, W(0xDFFF, 0x42)}, SixteenK, 0xB2, 0xC2, -1, 0, -1,
         1, 0, false},
        {"frozen, $73 switches off", fc3, {F, W(0xDFFF, 0x73)}, Off, kC64Ram, -1, -1, 0, -1, 1, 0, false},
        {"frozen, a write with bit 6 clear still pulses", fc3, {F, W(0xDFFF, 0x02)}, SixteenK, 0xB2, 0xC2, -1, 0, -1,
         2, 0, false},
        // Bit 7 hides the register until the reset line or Freeze.
        {"$C1 hides the register: $40 is ignored", fc3, {W(0xDFFF, 0xC1), W(0xDFFF, 0x40)}, SixteenK, 0xB1, 0xC1, -1,
         0, -1, 0, 0, false},
        {"$F0 switches off for good", fc3, {W(0xDFFF, 0xF0), W(0xDFFF, 0x40), W(0xDFFF, 0x00)}, Off, kC64Ram, -1, -1,
         0, -1, 0, 0, false},
        {"Reset shows a hidden register again", fc3, {W(0xDFFF, 0xF0), R, W(0xDFFF, 0x41)}, SixteenK, 0xB1, 0xC1, -1,
         0, -1, 0, 1, false},
        {"Freeze reaches a hidden register", fc3, {W(0xDFFF, 0xF0), F}, Ultimax, 0xB0, -1, 0xB0, 0, -1, 1, 0, true},
        {"after Freeze a hidden register takes writes", fc3, {W(0xDFFF, 0xF0), F, W(0xDFFF, 0x41)}, SixteenK, 0xB1,
         0xC1, -1, 0, -1, 1, 0, false},
        {"a second Freeze pulses again", fc3, {F, F}, Ultimax, 0xB0, -1, 0xB0, 0, -1, 2, 0, true},
        {"Reset clears the register: 16K bank 0", fc3, {F, W(0xDFFF, 0x42), R}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 1,
         1, false},
        {"Freeze then Reset before any write is 16K bank 0", fc3, {F, R}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 1, 1,
         false},
        {"Reset brings an off cartridge back in 16K", fc3, {W(0xDFFF, 0x73), F, R}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 1,
         1, false},
    });
}

// The I/O reads that switch a cartridge happen after the lines and the reads at $8000-$E000 are checked.
TEST(FinalCartridgeFamily, FinalCartridgePlusAndKcs) {
    // This cartridge switches on the access alone, read or write: I/O1 turns it off and I/O2 on,
    // and the written value plays no part. Freeze pulses NMI but leaves the lines as they were,
    // which is why the row that is off stays off.
    const auto fc = finalCartridge;
    // $10 and $00 differ only in bit 4, which separates Ultimax from off. Bit 7 hides the
    // register, after which $DF00 no longer answers.
    const auto fcp = finalCartridgePlus;
    // In I/O1, address bit 1 gives the EXROM level, and a read sets GAME high while a write sets
    // it low. So reading $DE02 makes both high (off) and writing $DE02 gives Ultimax. The upper
    // half of I/O2 reports the lines: EXROM in bit 7 and GAME in bit 6 over the bus's low six
    // bits, so in Ultimax $FF on the bus reads as $80 | $3F = $BF.
    const auto kcs = kcsPower;
    checkRows({
        // Final Cartridge
        {"FC: $DE10 answers $1F10 and switches off", fc, {Rd(0xDE10)}, Off, kC64Ram, -1, -1, 0xDE10, 0x1F, 0, 0, none},
        {"FC: $DF10 answers the same byte and switches on", fc, {Rd(0xDE10), Rd(0xDF10)}, SixteenK, 0xB0, 0xC0, -1,
         0xDF10, 0x1F, 0, 0, none},
        {"FC: a write to I/O1 switches off, to I/O2 on", fc, {W(0xDE00, 0), W(0xDF00, 0)}, SixteenK, 0xB0, 0xC0, -1, 0,
         -1, 0, 0, none},
        {"FC: Freeze keeps 16K and pulses NMI", fc, {F}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 1, 0, none},
        {"FC: Freeze while off stays off", fc, {W(0xDE00, 0), F}, Off, kC64Ram, -1, -1, 0, -1, 1, 0, none},
        {"FC: Reset switches it back on in 16K", fc, {W(0xDE00, 0), R}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 1, none},
        // Final Cartridge Plus
        {"FC+: $10 is Ultimax and $DF00 answers $7F", fcp, {W(0xDF00, 0x10)}, Ultimax, 0xB0, -1, 0xD0, 0xDF00, 0x7F, 0,
         0, none},
        {"FC+: $90 hides the register, keeps Ultimax", fcp, {W(0xDF00, 0x90)}, Ultimax, 0xB0, -1, 0xD0, 0xDF00, -1, 0,
         0, none},
        {"FC+: $00 switches off", fcp, {W(0xDF00, 0x10), W(0xDF00, 0x00)}, Off, kC64Ram, -1, -1, 0xDF80, -1, 0, 0,
         none},
        {"FC+: I/O1 is neither register nor answer", fcp, {W(0xDE00, 0x00)}, Ultimax, 0xB0, -1, 0xD0, 0xDE00, -1, 0, 0,
         none},
        {"FC+: one 32 KB chip skips its first 8 KB", finalCartridgePlusOneChip, {W(0xDF00, 0x10)}, Ultimax, 0xB0, -1,
         0xD0, 0, -1, 0, 0, none},
        {"FC+: Freeze and Reset keep Ultimax", fcp, {W(0xDF00, 0x10), F, R}, Ultimax, 0xB0, -1, 0xD0, 0, -1, 1, 1,
         none},
        // KCS Power Cartridge
        {"KCS: attached 16K", kcs, {}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 0, none},
        {"KCS: reading $DE02 releases EXROM (off)", kcs, {Rd(0xDE02)}, Off, kC64Ram, -1, -1, 0xDE02, 0x1E, 0, 0, none},
        {"KCS: reading $DE00 is 8K", kcs, {Rd(0xDE00)}, EightK, 0xB0, -1, -1, 0xDE00, 0xB0, 0, 0, none},
        {"KCS: writing $DE00 is 16K", kcs, {Rd(0xDE02), W(0xDE00, 0)}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 0, none},
        {"KCS: writing $DE02 is Ultimax", kcs, {W(0xDE02, 0)}, Ultimax, 0xB0, -1, -1, 0, -1, 0, 0, none},
        // The last write leaves its value on the bus.
        {"KCS: $DF80 in Ultimax is $80 OR the bus's low six bits", kcs, {W(0xDE02, 0xFF)}, Ultimax, -1, -1, -1, 0xDF80,
         0xBF, 0, 0, none},
        {"KCS: $DFFF in 8K is $40 OR the bus's low six bits", kcs, {Rd(0xDE00), W(0xDF90, 0x2A)}, EightK, -1, -1, -1,
         0xDFFF, 0x6A, 0, 0, none},
        {"KCS: RAM at $DF10", kcs, {W(0xDF10, 0x55)}, SixteenK, -1, -1, -1, 0xDF10, 0x55, 0, 0, none},
        {"KCS: nothing is written at $DF90", kcs, {W(0xDF90, 0x66)}, SixteenK, -1, -1, -1, 0xDF10, 0x00, 0, 0, none},
        {"KCS: Freeze is 8K and one NMI", kcs, {F}, EightK, 0xB0, -1, -1, 0, -1, 1, 0, none},
        {"KCS: Reset is 16K and a warm reset", kcs, {Rd(0xDE02), R}, SixteenK, 0xB0, 0xC0, -1, 0, -1, 0, 1, none},
    });
}

TEST(FinalCartridgeFamily, ButtonNames) {
    for (const auto& image : {finalCartridgeIII, finalCartridge, finalCartridgePlus, kcsPower}) {
        CartridgePort port;
        ASSERT_TRUE(port.load(image()));
        auto* buttons = dynamic_cast<IHasButton*>(port.cartridge.mapper.get());
        // Buttons are reached through the interface instead of the concrete mapper, so one loop
        // serves all four types.
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->buttonCount(), 2);
        EXPECT_EQ(buttons->buttonName(0), "Freeze");
        EXPECT_EQ(buttons->buttonName(1), "Reset");
        // An index past the last button gives an empty name.
        EXPECT_EQ(buttons->buttonName(2), "");
    }
}

// Without a memory the buttons do nothing, not even the NMI.
TEST(FinalCartridgeFamily, ButtonsNeedTheirPort) {
    RecordingHost host;
    Cartridge cartridge;
    // The host is connected, so an NMI or a warm reset would be counted. Zero counts below
    // therefore mean that the mappers held back, not that nobody was listening.
    cartridge.host = &host;
    FinalCartridgeIIIMapper fc3;
    fc3.attachCartridge(&cartridge);
    fc3.pressButton(0);
    fc3.pressButton(1);
    EXPECT_FALSE(fc3.frozen);
    FinalCartridgeMapper fc;
    fc.attachCartridge(&cartridge);
    fc.pressButton(0);
    fc.pressButton(1);
    EXPECT_EQ(host.nmi, 0);
    EXPECT_EQ(host.warm, 0);
}

TEST(FinalCartridgeFamily, FinalCartridgeIIIStateTakenFrozen) {
    CartridgePort source;
    ASSERT_TRUE(source.load(finalCartridgeIII()));
    source.memory.write(0xDFFF, 0xE2);  // 8K bank 2, the register hidden
    // Freezing after the hidden write gives the state two different register values to carry: the
    // one from before the freeze and the one that holds during it.
    dynamic_cast<IHasButton&>(*source.cartridge.mapper).pressButton(0);
    const Bytes saved = saveCart(source.cartridge);

    CartridgePort target;
    ASSERT_TRUE(loadCart(target.cartridge, saved)) << target.cartridge.lastError();
    auto* mapper = dynamic_cast<FinalCartridgeIIIMapper*>(target.cartridge.mapper.get());
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->frozen);
    // The register from before the freeze is kept apart from the active one, and its decoded bank
    // has to come back along with the raw value.
    EXPECT_EQ(mapper->savedControl.value, 0xE2);
    EXPECT_EQ(mapper->savedControl.bank, 2);
    EXPECT_EQ(mapper->control.value, FinalCartridgeIIIMapper::kFrozenValue);
    // EXROM high and GAME low is Ultimax, so bank 0 shows at $E000 and in I/O although bank 2 was
    // selected before the freeze.
    EXPECT_TRUE(target.cartridge.exromLine);
    EXPECT_FALSE(target.cartridge.gameLine);
    EXPECT_EQ(target.memory.read(0xE000), 0xB0);
    EXPECT_EQ(target.cartridge.readIO(0xDFFF), 0xF0);
    // Saving again must give the same bytes; this also catches fields that the checks above do not
    // name.
    EXPECT_EQ(saveCart(target.cartridge), saved);
    // The handler's write is taken, though the register was hidden before the Freeze.
    target.memory.write(0xDFFF, 0x63);
    EXPECT_FALSE(mapper->frozen);
    EXPECT_FALSE(target.cartridge.exromLine);
    EXPECT_TRUE(target.cartridge.gameLine);
    EXPECT_EQ(target.memory.read(0x8000), 0xB3);
}

// Each chunk's registers come back; KCS keeps nothing and comes back as a fresh 16K cartridge.
TEST(FinalCartridgeFamily, StatesRestoreTheLines) {
    struct Case {
        const char* name;
        std::function<CrtWriter()> image;
        std::vector<Step> steps;
        Mode mode;
        int at8000;
        bool sameSave = true;  // KCS comes back with the lines of a fresh mapper
        int atDF05 = -2;       // -2: not checked
    };
    // The KCS row leaves Ultimax before the save and expects 16K after it, so the second save
    // differs from the first. The $99 written to its RAM must still answer at $DF05.
    const Case cases[] = {
        {"FC3 off", finalCartridgeIII, {W(0xDFFF, 0x73)}, Off, kC64Ram},
        {"FC3 reset before any write", finalCartridgeIII, {F, R}, SixteenK, 0xB0},
        {"FC off", finalCartridge, {W(0xDE00, 0)}, Off, kC64Ram},
        {"FC+ off", finalCartridgePlus, {W(0xDF00, 0x00)}, Off, kC64Ram},
        {"FC+ hidden in Ultimax", finalCartridgePlus, {W(0xDF00, 0xD0)}, Ultimax, 0xB0},
        {"KCS in Ultimax comes back 16K", kcsPower, {W(0xDE02, 0), W(0xDF05, 0x99)}, SixteenK, 0xB0, false, 0x99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort source;
        ASSERT_TRUE(source.load(c.image()));
        for (const Step& step : c.steps) applyStep(source, step);
        const Bytes saved = saveCart(source.cartridge);
        CartridgePort target;
        // The target's own memory needs the marker, because the state loaded here is the
        // cartridge's alone and a row that is off reads the RAM beneath.
        target.memory.ram[0x8000] = kC64Ram;
        ASSERT_TRUE(loadCart(target.cartridge, saved)) << target.cartridge.lastError();
        // Turns the mode back into line levels: EXROM is high in Off and Ultimax, GAME in Off and
        // 8K, so 16K expects both low.
        EXPECT_EQ(target.cartridge.exromLine, c.mode == Off || c.mode == Ultimax);
        EXPECT_EQ(target.cartridge.gameLine, c.mode == Off || c.mode == EightK);
        EXPECT_EQ(target.memory.read(0x8000), c.at8000);
        EXPECT_EQ(saveCart(target.cartridge) == saved, c.sameSave);
        if (c.atDF05 != -2) {
            EXPECT_EQ(target.cartridge.readIO(0xDF05), c.atDF05);
        }
    }
}

// Whatever held the memory's cartridge-RAM switches, KCS shows its own ROM at $8000 and its 128
// bytes only in I/O2.
TEST(FinalCartridgeFamily, KcsAfterAnActionReplayWithRamSwitchedIn) {
    // Two ways of replacing the cartridge are tried from the same start: loading a state over it,
    // and unloading before a new attach. Both must clear the switch that put cartridge RAM at
    // $8000.
    const CrtWriter actionReplay = CrtWriter().hardwareType(1).chip(0, 0x8000, Bytes(k8, 0xA1));
    for (bool throughState : {false, true}) {
        SCOPED_TRACE(throughState ? "state saved with KCS" : "eject, insert KCS");
        CartridgePort port;
        ASSERT_TRUE(port.load(actionReplay));
        port.memory.write(0xDE00, 0x20);  // RAM at $8000
        // Makes sure the RAM really is switched in; without that the checks below would pass
        // without testing the change-over.
        ASSERT_TRUE(port.memory.cartRamAtRoml);
        if (throughState) {
            CartridgePort other;
            ASSERT_TRUE(other.load(kcsPower()));
            ASSERT_TRUE(loadCart(port.cartridge, saveCart(other.cartridge)));
        } else {
            port.cartridge.unload();
            ASSERT_TRUE(port.load(kcsPower(), "kcs.crt"));
        }
        EXPECT_EQ(port.memory.read(0x8000), 0xB0);
        // The last byte of the window is read too, so RAM left over only part of the 8 KB would
        // show.
        EXPECT_EQ(port.memory.read(0x9FFF), 0xB0);
        EXPECT_EQ(port.memory.read(0xA000), 0xC0);
    }
}

// Brings one mapper type into a state worth saving, with its registers away from their starting
// values, for the fuzz run below. EXPECT is used in the constructor because ASSERT returns from
// the function, which a constructor does not allow.
template <uint16_t Type>
struct FreezerRig : PortRig {
    FreezerRig() {
        const CrtWriter images[] = {kcsPower(), finalCartridgeIII(), finalCartridge(), finalCartridgePlus()};
        for (const CrtWriter& image : images) {
            // Offset $17 is the low byte of the CRT header's big-endian hardware type, enough to
            // tell these types apart, as all are below 256.
            if (image.bytes()[0x17] == Type) {
                EXPECT_TRUE(port.load(image)) << port.cartridge.lastError();
            }
        }
        // The same value suits each type: for III it is Ultimax with bank 2 and no NMI, for Plus
        // it has bit 4 set and stays in Ultimax, for type 13 the access alone switches on, and for
        // KCS it lands in RAM.
        port.memory.write(Type == 3 ? 0xDFFF : 0xDF00, 0x52);
        // KCS keeps no registers: frozen, its own save would not come back as it was.
        if (Type != 2) dynamic_cast<IHasButton&>(*port.cartridge.mapper).pressButton(0);
    }
};

// Each type has a run of its own, because the rig's constructor picks the image and the register
// address from the template argument.
TEST(FinalCartridgeFamily, ChunkFuzz) {
    chunkfuzz::fuzz<FreezerRig<3>>("CART", 12, 0x5203);
    chunkfuzz::fuzz<FreezerRig<13>>("CART", 12, 0x520D);
    chunkfuzz::fuzz<FreezerRig<29>>("CART", 12, 0x521D);
    chunkfuzz::fuzz<FreezerRig<2>>("CART", 12, 0x5202);
}

}  // namespace

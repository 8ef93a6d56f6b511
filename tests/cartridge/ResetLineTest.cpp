/*
 * Plays short scripts of register accesses, freezes and resets against emulated C64 cartridges and
 * checks what is left: the mapping lines, the byte at $8000 and, where a row asks for it, one I/O
 * byte. One shared loop loads each row's image into a fresh port, applies the steps in order and
 * compares the end state. Three tables cover registers that a warm reset clears, boards that a
 * cold reset clears the same way, and boards whose latches a warm reset leaves alone.
 */
#include <gtest/gtest.h>

#include "tests/cartridge/FreezerSteps.h"

// What the reset line of a warm reset does to each kind whose registers sit on it: the registers
// go back to their reset values, the cartridge RAM keeps its bytes.

namespace {

using namespace freezer;

// The $A000 half of bank b is filled with $C0+b, apart from the $B0 expected at $8000 for bank 0,
// so a mix-up of the two halves would show.
CrtWriter easyFlash() {
    CrtWriter image;
    image.hardwareType(32).lines(1, 0);
    for (uint8_t b = 0; b < 4; ++b) image.chip(b, 0x8000, tagged(b, k8)).chip(b, 0xA000, Bytes(k8, 0xC0 + b));
    return image;
}

// The expectations describe the state after the last step, so a row may go on after the reset to
// make a hidden effect visible. In the Retro Replay RAM row $23 opens the RAM, $3C is stored at
// $8000, the reset clears the register, and the closing $20 maps the RAM again to find $3C.
struct LineRow {
    const char* name;
    CrtWriter image;
    std::vector<Step> steps;
    Mode mode;
    int at8000;        // -1: not checked
    uint16_t ioAddress;  // 0: none
    int io;
};

// A failed load ends the whole loop, because ASSERT_TRUE returns from this function; the rows
// after it are then not played. A failed EXPECT lets the table run on.
void playLineRows(const LineRow* begin, const LineRow* end) {
    for (const LineRow* row = begin; row != end; ++row) {
        SCOPED_TRACE(row->name);
        CartridgePort port;
        RecordingHost host;
        port.cartridge.host = &host;
        // The C64 RAM under $8000 gets a known byte, to be read there if the cartridge is still
        // switched off at the end.
        port.memory.ram[0x8000] = kC64Ram;
        ASSERT_TRUE(port.load(row->image)) << port.cartridge.lastError();
        for (const Step& step : row->steps) applyStep(port, step);
        expectLines(port, row->mode);
        if (row->at8000 >= 0) { EXPECT_EQ(port.memory.read(0x8000), row->at8000); }
        if (row->ioAddress != 0) { EXPECT_EQ(port.cartridge.readIO(row->ioAddress), row->io); }
        EXPECT_EQ(host.warm, 0) << "the line is the reset's, not a request for one";
    }
}

// Deduces the row count from the array, so a row added to a table is played without a count to
// update.
template <size_t N>
void playLineRows(const LineRow (&rows)[N]) {
    playLineRows(rows, rows + N);
}

TEST(ResetLine, RegistersGoBackAndTheRamStays) {
    // The steps first move the registers off their reset values, since a reset that did nothing
    // would pass otherwise. In the $DE01 row, $46 sets bits 1, 2 and 6 and $08 picks bank 1;
    // afterwards the status reads $42: bits 1 and 6 remain, the bank bit is gone, and bit 2 stands
    // for a Freeze press there.
    const LineRow rows[] = {
        {"AR: 8K with bank 0", banks(1, 4), {W(0xDE00, 0x1A), L}, EightK, 0xB0, 0, 0},
        {"AR: a killed cartridge comes back", banks(1, 4), {W(0xDE00, 0x04), L}, EightK, 0xB0, 0, 0},
        {"AR: a freeze ends", banks(1, 4), {F, L}, EightK, 0xB0, 0, 0},
        {"AR: the RAM keeps its bytes", banks(1, 4), {W(0xDE00, 0x23), W(0x8000, 0x99), L, W(0xDE00, 0x20)}, EightK,
         0x99, 0, 0},
        {"Atomic Power: 8K with bank 0", banks(9, 4), {W(0xDE00, 0x0A), L}, EightK, 0xB0, 0, 0},
        {"AR3: the locked latch loads 0", banks(35, 2), {W(0xDE00, 0x05), L}, EightK, 0xB0, 0, 0},
        {"AR4: the locked latch loads 0", banks(30, 4), {W(0xDE00, 0x0D), L}, EightK, 0xB0, 0, 0},
        {"Retro Replay: a killed cartridge comes back in 8K", banks(36, 8), {W(0xDE00, 0x04), L}, EightK, 0xB0, 0, 0},
        {"Retro Replay: the RAM keeps its bytes", banks(36, 8),
         {W(0xDE00, 0x23), W(0x8000, 0x3C), L, W(0xDE00, 0x20)}, EightK, 0x3C, 0, 0},
        {"EasyFlash: bank and control clear, the jumper boots Ultimax, the I/O RAM stays", easyFlash(),
         {W(0xDE00, 0x03), W(0xDE02, 0x07), W(0xDF00, 0x5A), L}, Ultimax, 0xB0, 0xDF00, 0x5A},
        {"GMod2: bank 0 with EXROM pulled low", banks(60, 8), {W(0xDE00, 0x45), L}, EightK, 0xB0, 0, 0},
        {"Final Cartridge III: 16K with bank 0", banks(3, 4, 2 * k8), {W(0xDFFF, 0x52), L}, SixteenK, 0xB0, 0, 0},
        {"Final Cartridge III: a freeze ends", banks(3, 4, 2 * k8), {W(0xDFFF, 0x42), F, L}, SixteenK, 0xB0, 0, 0},
        {"Final Cartridge III: a hidden register takes writes again", banks(3, 4, 2 * k8),
         {W(0xDFFF, 0xF2), L, W(0xDFFF, 0x41)}, SixteenK, 0xB1, 0, 0},
        {"Retro Replay: $DE01 keeps its once-only bits", banks(36, 8), {W(0xDE01, 0x46), W(0xDE00, 0x08), L}, EightK,
         0xB0, 0xDE00, 0x42},
        {"Final Cartridge: switched off, back in 16K", banks(13, 1, 2 * k8), {Rd(0xDE00), L}, SixteenK, 0xB0, 0, 0},
        {"KCS Power: switched off, back in 16K", banks(2, 1), {Rd(0xDE02), L}, SixteenK, 0xB0, 0, 0},
        {"Super Snapshot V5: a disabled cartridge comes back in Ultimax", banks(20, 4, 2 * k8), {W(0xDE00, 0x08), L},
         Ultimax, 0xB0, 0, 0},
        {"Super Snapshot V4: a freeze ends", banks(40, 2, 2 * k8), {W(0xDF00, 0x80), F, L}, SixteenK, 0xB0, 0, 0},
        {"Expert: the freeze mapping ends, the switch decides", banks(6, 1), {S(1), F, L}, EightK, 0xB0, 0, 0},
        {"Magic Desk: bank 0, switched on", banks(19, 8), {W(0xDE00, 0x85), L}, EightK, 0xB0, 0, 0},
        // A flip-flop that must come up showing the ROM for the cartridge to start sits on the line.
        {"Freeze Frame: switched off, back in 8K", banks(45, 1), {Rd(0xDF00), L}, EightK, 0xB0, 0, 0},
        {"Freeze Frame: a freeze ends in 8K", banks(45, 1), {F, L}, EightK, 0xB0, 0, 0},
        {"Action Replay 2: switched off, back in 8K with bank 0", banks(50, 2), {W(0xDE00, 0x01), W(0xDF00, 0x00), L},
         EightK, 0xB0, 0xDF00, 0xB0},
        {"Action Replay 2: a freeze ends in bank 0", banks(50, 2), {F, L}, EightK, 0xB0, 0, 0},
    };
    playLineRows(rows);
}

// Power comes up with the reset line held low: a cold reset clears what the line clears, also on
// boards that do nothing else at power-on.
TEST(ResetLine, PowerHoldsTheLine) {
    // The writes and expected results are those of the same boards in the table above; just the
    // kind of reset differs.
    const LineRow rows[] = {
        {"AR3: the latch loads 0", banks(35, 2), {W(0xDE00, 0x05), C}, EightK, 0xB0, 0, 0},
        {"AR4: the latch loads 0", banks(30, 4), {W(0xDE00, 0x0D), C}, EightK, 0xB0, 0, 0},
        {"Final Cartridge III: 16K with bank 0", banks(3, 4, 2 * k8), {W(0xDFFF, 0x52), C}, SixteenK, 0xB0, 0, 0},
        {"Super Snapshot V5: Ultimax with bank 0", banks(20, 4, 2 * k8), {W(0xDE00, 0x08), C}, Ultimax, 0xB0, 0, 0},
    };
    playLineRows(rows);
}

// Boards whose latch or flip-flop has no reset input: a warm reset leaves bank, lock and lines.
TEST(ResetLine, LatchesWithoutTheLineKeepTheirState) {
    // Bank 0 would prove nothing here, so each row selects another one first. For Super Games, $09
    // selects bank 1 and sets the lock; the $00 written after the reset would bring back bank 0 if
    // the lock had been lost, yet $B1 is still read.
    const LineRow rows[] = {
        {"Ocean: the bank stays", banks(5, 8), {W(0xDE00, 0x03), L}, EightK, 0xB3, 0, 0},
        {"Super Games: bank and lock stay", banks(8, 4, 2 * k8), {W(0xDF00, 0x09), L, W(0xDF00, 0x00)}, SixteenK,
         0xB1, 0, 0},
        {"C64 Game System: the bank stays", banks(15, 8), {W(0xDE02, 0x00), L}, EightK, 0xB2, 0, 0},
        {"Dinamic: the bank stays", banks(17, 8), {Rd(0xDE03), L}, EightK, 0xB3, 0, 0},
        {"Comal 80: the bank stays", banks(21, 4, 2 * k8).lines(0, 0), {W(0xDE00, 0x02), L}, SixteenK, 0xB2, 0, 0},
        {"Freeze Frame MK2: bank 1 stays until the power goes", banks(77, 2), {Rd(0xDE00), L}, EightK, 0xB1, 0, 0},
    };
    playLineRows(rows);
}

}  // namespace

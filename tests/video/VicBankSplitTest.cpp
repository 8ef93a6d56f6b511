#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "VicFixture.h"
#include "board/CIA2.h"

namespace {

// Text line 100 (rc 1) with the character set at $3000 of the bank: code 1 is blank in bank 0 and
// solid in bank 1, so each cell shows the bank its g-access read. The matrix row (all code 1) was
// fetched on line 99 (the same in every bank). CIA2's port A selects the bank (its writes reach the chip).
struct BankRig : VicPixelRig {
    BankRig() {
        vic.writeRegister(0xD020, 2);
        vic.writeRegister(0xD021, 6);
        vic.writeRegister(0xD018, 0x1C); // matrix $0400, characters $3000
        vic.bankSource = &cia2;
        cia2.vic = &vic;
        for (size_t bank = 0; bank < 0x10000; bank += 0x4000) {
            for (int column = 0; column < 40; ++column) memory.ram[bank + 0x0400 + size_t(6 * 40 + column)] = 1;
            for (int row = 0; row < 8; ++row) memory.ram[bank + 0x3008 + size_t(row)] = bank == 0x4000 ? 0xFF : 0x00;
        }
        for (int column = 0; column < 40; ++column) memory.colorRam[size_t(6 * 40 + column)] = 7;
        cia2.writeRegister(0x2, 0x03);
        cia2.writeRegister(0x0, 0x03); // bank 0
    }
    // True when cell `column` of `line` shows the solid bank-1 character.
    bool solid(int column, int line = 100) const { return pixel(31 + 8 * column, line) == 7; }

    CIA2 cia2;
};

} // namespace

// PA0/PA1 drive the top address lines of the chip's fetches directly: a $DD00 write made in phi2
// of cycle c reaches the g-access of cycle c + 1 (cell c - 14), and the line may switch banks as
// often as it is written (fetchsplit: each of six-cycle stores shows from the cell after it).
TEST(VicBankSplit, PortWriteReachesTheNextCyclesGraphicsFetch) {
    struct Case {
        std::vector<std::pair<int, uint8_t>> writes; // (cycle the chip stands before, $DD00 value)
        int firstSolid, lastSolid;
    };
    const Case cases[] = {
        {{{25, 0x02}}, 10, 39},             // made in cycle 24: cell 10's g-access (cycle 25) reads bank 1
        {{{26, 0x02}}, 11, 39},
        {{{25, 0x02}, {31, 0x03}}, 10, 15}, // and back to bank 0 six cycles later
        {{{14, 0x02}, {54, 0x03}}, 0, 38},  // the line's first and last g-accesses
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.firstSolid * 100 + tc.lastSolid);
        BankRig rig;
        for (auto [cycle, value] : tc.writes) {
            rig.runTo(100, cycle);
            rig.cia2.writeRegister(0x0, value);
        }
        rig.draw(100);
        for (int column = 0; column < 40; ++column)
            EXPECT_EQ(rig.solid(column), column >= tc.firstSolid && column <= tc.lastSolid) << "column " << column;
        rig.draw(101);
        EXPECT_EQ(rig.solid(0, 101), tc.writes.back().second == 0x02) << "the next line starts in the bank last written";
    }
}

// The port's direction register moves the lines too: an input bit floats high, which selects the
// lower banks, and the fetches follow the change from the next cycle on.
TEST(VicBankSplit, DirectionWriteMovesTheBankLikeAPortWrite) {
    BankRig rig;
    rig.cia2.writeRegister(0x0, 0x00); // both outputs low: bank 3
    rig.runTo(100, 20);
    rig.cia2.writeRegister(0x2, 0x01); // PA1 floats high, PA0 stays low: bank 1
    rig.draw(100);
    EXPECT_FALSE(rig.solid(4));
    EXPECT_TRUE(rig.solid(5));
    EXPECT_TRUE(rig.solid(39));
}

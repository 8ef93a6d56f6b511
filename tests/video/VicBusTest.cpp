// The chip's side of the memory bus through its own interface: the bank of each line and of each
// cycle's fetches, the reads through the board's view (the character ROM, the Ultimax window), and the
// span of RAM the board reports writes into.
#include <gtest/gtest.h>

#include "VicUnitBench.h"
#include "video/VicBus.h"

// The port's write lands in phi2 of the cycle the chip ran last: the fetches from the cycle the chip
// stands before on read the new bank; the line's log keeps the bank it changed to last.
TEST(VicBus, BankChangeReachesTheFetchesFromItsCycle) {
    VicBus bus;
    bus.resetLines(312, 0x0000);
    bus.startLine(100, 0x4000);
    EXPECT_FALSE(bus.bankChanged(100, 20, 0x4000)) << "the same bank";
    EXPECT_FALSE(bus.bankChangedInLine());
    EXPECT_TRUE(bus.bankChanged(100, 20, 0x8000));
    EXPECT_TRUE(bus.bankChanged(100, 30, 0xC000));
    EXPECT_TRUE(bus.bankChangedInLine());
    EXPECT_EQ(bus.fetchBank(19), 0x4000);
    EXPECT_EQ(bus.fetchBank(20), 0x8000);
    EXPECT_EQ(bus.fetchBank(29), 0x8000);
    EXPECT_EQ(bus.fetchBank(30), 0xC000);
    EXPECT_EQ(bus.lineBank(100), 0xC000);
    EXPECT_EQ(bus.lineBank(99), 0x0000);
    EXPECT_EQ(bus.lineBank(400), 0) << "outside the frame";
    bus.startLine(101, 0xC000);
    EXPECT_FALSE(bus.bankChangedInLine());
    EXPECT_EQ(bus.fetchBank(0), 0xC000);
}

// Reads through the board's view: the character ROM at $1000-$1FFF of banks 0 and 2, RAM elsewhere;
// the idle access at $3FFF, which in the Ultimax view is the cartridge's $FFFF; without a view the
// chip reads $FF.
TEST(VicBus, ReadsThroughTheBoardsView) {
    VicTestMemory memory;
    memory.ram[0x1234] = 0x11;
    memory.ram[0x9234] = 0x22;
    memory.ram[0x5234] = 0x33;
    memory.charRom[0x234] = 0x44;
    memory.ram[0x3FFF] = 0x55;
    memory.ram[0x7FFF] = 0x66;
    memory.ultimaxRom[0x1FFF] = 0x77;
    VicBus bus;
    bus.resetLines(312, 0x0000);
    bus.setLineBank(1, 0x4000);
    bus.setLineBank(2, 0x8000);
    struct Case {
        int line;
        uint16_t address;
        uint8_t value;
    };
    for (const Case& tc : {Case{0, 0x1234, 0x44}, Case{1, 0x1234, 0x33}, Case{2, 0x1234, 0x44}, Case{0, 0x3FFF, 0x55},
                           Case{1, 0x7FFF, 0x66}}) {
        EXPECT_EQ(bus.read(&memory.view, tc.address, tc.line), tc.value) << tc.line << " " << tc.address;
    }
    EXPECT_EQ(bus.idleFetch(&memory.view, 1), 0x66);
    bus.settleIdleBank(0);
    EXPECT_EQ(bus.idleByte(&memory.view), 0x55);
    memory.ultimax = true;
    EXPECT_EQ(bus.idleFetch(&memory.view, 0), 0x77);
    EXPECT_EQ(bus.idleByte(&memory.view), 0x77);
    EXPECT_EQ(bus.read(&memory.view, 0x1234, 0), 0x11) << "no character ROM in the Ultimax view";
    EXPECT_EQ(bus.read(nullptr, 0x1234, 0), 0xFF);
    EXPECT_EQ(bus.idleFetch(nullptr, 0), 0xFF);
    bus.startLine(5, 0x0000);
    bus.bankChanged(5, 20, 0x4000);
    memory.ultimax = false;
    EXPECT_EQ(bus.cycleRead(&memory.view, 19, 0x1234), 0x44);
    EXPECT_EQ(bus.cycleRead(&memory.view, 20, 0x1234), 0x33);
}

// Within a line the watched span only grows; a fresh one starts it over.
TEST(VicBus, WatchedSpanGrowsWithinALine) {
    VicBus bus;
    WriteWatch watch;
    bus.watch(watch, 0x2000, 0x27FF, true);
    EXPECT_EQ(watch.from, 0x2000);
    EXPECT_EQ(watch.size, 0x800);
    bus.watch(watch, 0x0400, 0x07E7, false);
    EXPECT_EQ(watch.from, 0x0400);
    EXPECT_EQ(watch.size, 0x2400);
    bus.watch(watch, 0x3FFF, 0x3FFF, true);
    EXPECT_EQ(watch.from, 0x3FFF);
    EXPECT_EQ(watch.size, 1);
}

// The bases of character set, matrix and bitmap by $D018 in a bank, and a loaded log of another
// length refitted to the frame with its bank bits only.
TEST(VicBus, PointersAndLoadedLogs) {
    VicBus bus;
    bus.updatePointers(0x4000, 0x1A);
    EXPECT_EQ(bus.charBase(), 0x4000 + 5 * 2048);
    EXPECT_EQ(bus.matrixBase(), 0x4000 + 1 * 1024);
    EXPECT_EQ(bus.bitmapBase(), 0x4000 + 8192);
    bus.fitLoaded(263, 0x8000);
    EXPECT_EQ(bus.lines(), 263u);
    EXPECT_EQ(bus.lineBank(100), 0x8000);
    bus.setLineBank(3, 0x4123);
    bus.fitLoaded(263, 0);
    EXPECT_EQ(bus.lineBank(3), 0x4000);
}

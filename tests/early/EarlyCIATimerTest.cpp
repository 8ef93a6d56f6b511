// The early CIA pair's timers, interrupt control and CNT input, chip by chip: CIA1 counts a step's
// cycles by underflows, CIA2 has a timer design of its own (one-shots keep the latch, force loads keep
// the flag, timer B counts pending events).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/TraceManager.h"

namespace {

struct Cia1Rig {
    IRQLine irq;
    CIA1 chip;
    Cia1Rig() {
        chip.irqLine = &irq;
        chip.reset();
        chip.setVideoMode(VideoMode::PAL);
    }
    void write(unsigned reg, uint8_t value) { chip.writeRegister(static_cast<uint16_t>(0xDC00 + reg), value); }
    uint8_t read(unsigned reg) { return chip.readRegister(static_cast<uint16_t>(0xDC00 + reg)); }
    bool irqAsserted() const { return (irq.sourceMask & 0x01) != 0; }
};

struct Cia2Rig {
    CPU cpu;
    CIA2 chip;
    Cia2Rig() {
        chip.cpu = &cpu;
        chip.reset();
        chip.setVideoMode(VideoMode::PAL);
    }
    void write(unsigned reg, uint8_t value) { chip.writeRegister(static_cast<uint16_t>(0xDD00 + reg), value); }
    uint8_t read(unsigned reg) { return chip.readRegister(static_cast<uint16_t>(0xDD00 + reg)); }
};

template <class Rig>
void loadTimerA(Rig& rig, uint16_t latch) {
    rig.write(4, static_cast<uint8_t>(latch));
    rig.write(5, static_cast<uint8_t>(latch >> 8));
}

template <class Rig>
void loadTimerB(Rig& rig, uint16_t latch) {
    rig.write(6, static_cast<uint8_t>(latch));
    rig.write(7, static_cast<uint8_t>(latch >> 8));
}

// Cycles (counted from the start write) at which timer A's flag appears, ticking one cycle at a time.
template <class Rig>
std::vector<int> underflowCycles(Rig& rig, int cycles) {
    std::vector<int> seen;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        rig.chip.tick(1);
        if (rig.chip.icr.flags & 0x01) {
            seen.push_back(cycle);
            rig.read(13);
        }
    }
    return seen;
}

// CIA1's timer A runs out every latch cycles; CIA2's, as the 6526's, one cycle after it reaches 0.
TEST(EarlyCiaTimers, ContinuousTimerAPeriodOfEachChip) {
    Cia1Rig cia1;
    loadTimerA(cia1, 4);
    cia1.write(14, 0x01);
    EXPECT_EQ(underflowCycles(cia1, 12), (std::vector<int>{4, 8, 12}));
    Cia2Rig cia2;
    loadTimerA(cia2, 4);
    cia2.write(14, 0x01);
    EXPECT_EQ(underflowCycles(cia2, 15), (std::vector<int>{5, 10, 15}));

    // The same counts in one step of 10: two underflows, counter 2, flag standing.
    Cia1Rig block;
    loadTimerA(block, 4);
    block.write(14, 0x01);
    block.chip.tick(10);
    EXPECT_EQ(block.chip.timerA, 2);
    EXPECT_EQ(block.chip.icr.flags & 0x01, 0x01);
}

// A one-shot with latch 3 and a step of 10: one underflow, the timer stops, the rest of the step is
// not counted. CIA1 stops at 0, CIA2 with the latch in its counter.
TEST(EarlyCiaTimers, OneShotStopsWithEachChipsCounter) {
    Cia1Rig cia1;
    loadTimerA(cia1, 3);
    cia1.write(14, 0x09);
    cia1.chip.tick(10);
    EXPECT_EQ(cia1.chip.timerA, 0);
    EXPECT_EQ(cia1.chip.cra & 0x01, 0);
    EXPECT_EQ(cia1.read(13), 0x01);
    cia1.chip.tick(10);
    EXPECT_EQ(cia1.read(13), 0x00) << "no second underflow";

    Cia2Rig cia2;
    loadTimerA(cia2, 3);
    cia2.write(14, 0x09);
    cia2.chip.tick(10);
    EXPECT_EQ(cia2.chip.timerA, 3);
    EXPECT_EQ(cia2.chip.cra & 0x01, 0);
    EXPECT_EQ(cia2.read(13), 0x01);
    cia2.chip.tick(10);
    EXPECT_EQ(cia2.read(13), 0x00) << "no second underflow";
}

// Loading the counter: only a start edge or a force load takes the latch; a force load clears the
// timer's flag on CIA1 and leaves it on CIA2.
TEST(EarlyCiaTimers, CounterLoadsAndForceLoadFlags) {
    struct Case {
        const char* what;
        bool cia2;
        unsigned controlRegister;
    };
    for (const Case c : {Case{"CIA1 A", false, 14}, Case{"CIA1 B", false, 15}, Case{"CIA2 A", true, 14},
                         Case{"CIA2 B", true, 15}}) {
        SCOPED_TRACE(c.what);
        const uint8_t flag = c.controlRegister == 14 ? 0x01 : 0x02;
        auto check = [&](auto& rig, uint16_t& counter) {
            const unsigned latchLow = c.controlRegister == 14 ? 4 : 6;
            rig.write(latchLow, 0x34);
            rig.write(latchLow + 1, 0x12);
            EXPECT_EQ(counter, 0) << "a latch write while stopped loads nothing";
            rig.write(c.controlRegister, 0x01);
            EXPECT_EQ(counter, 0x1234) << "the start edge loads";
            rig.chip.tick(0x30);
            EXPECT_EQ(counter, 0x1234 - 0x30);
            rig.write(c.controlRegister, 0x01);
            EXPECT_EQ(counter, 0x1234 - 0x30) << "start while running does not reload";
            rig.chip.icr.flags |= flag;
            rig.write(c.controlRegister, 0x11);
            EXPECT_EQ(counter, 0x1234) << "force load";
            EXPECT_EQ(rig.chip.icr.flags & flag, c.cia2 ? flag : 0);
            EXPECT_EQ(rig.read(c.controlRegister) & 0x10, 0) << "the force-load bit is not kept";
        };
        if (c.cia2) {
            Cia2Rig rig;
            check(rig, c.controlRegister == 14 ? rig.chip.timerA : rig.chip.timerB);
        } else {
            Cia1Rig rig;
            check(rig, c.controlRegister == 14 ? rig.chip.timerA : rig.chip.timerB);
        }
    }
}

TEST(EarlyCiaTimers, LowByteReadTakesASnapshotForTheHighByte) {
    Cia1Rig rig;
    loadTimerA(rig, 0x0105);
    rig.write(14, 0x01);
    EXPECT_EQ(rig.read(4), 0x05);
    rig.chip.tick(0x10);  // the counter drops below $0100 meanwhile
    EXPECT_EQ(rig.read(5), 0x01) << "the high byte of the snapshot";
    EXPECT_EQ(rig.read(5), 0x00) << "a second high read is live";

    Cia2Rig cia2;
    loadTimerB(cia2, 0x0203);
    cia2.write(15, 0x01);
    EXPECT_EQ(cia2.read(6), 0x03);
    cia2.chip.tick(0x08);
    EXPECT_EQ(cia2.read(7), 0x02);
    EXPECT_EQ(cia2.read(7), 0x01);
}

// Timer B counting timer-A underflows: CIA1 at the moment of each underflow; CIA2 through pending
// counts, which it also collects while timer B is stopped and counts once it starts.
TEST(EarlyCiaTimers, TimerBCountsTimerAUnderflows) {
    Cia1Rig cia1;
    loadTimerA(cia1, 2);
    loadTimerB(cia1, 2);
    cia1.write(15, 0x41);
    cia1.write(14, 0x01);
    cia1.chip.tick(2);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0);
    EXPECT_EQ(cia1.chip.timerB, 1);
    cia1.chip.tick(2);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0x02) << "the second timer-A underflow";
    EXPECT_EQ(cia1.chip.timerB, 2);

    Cia2Rig cia2;
    loadTimerA(cia2, 2);
    loadTimerB(cia2, 2);
    cia2.write(15, 0x40);  // timer-A mode, stopped
    cia2.write(14, 0x01);
    cia2.chip.tick(6);
    EXPECT_EQ(cia2.chip.pendingTimerAUnderflows, 2u);
    EXPECT_EQ(cia2.chip.icr.flags & 0x02, 0);
    cia2.write(15, 0x41);
    cia2.chip.tick(1);
    EXPECT_EQ(cia2.chip.pendingTimerAUnderflows, 0u);
    EXPECT_EQ(cia2.chip.icr.flags & 0x02, 0x02) << "the two stored underflows were counted";
}

// A count of timer B at 0 wraps to $FFFF without an interrupt; a one-shot underflow stops counting and
// leaves the rest pending.
TEST(EarlyCiaTimers, CountedTimerBEdges) {
    Cia1Rig cia1;
    cia1.write(15, 0x21);  // CNT edges
    cia1.chip.timerB = 0;
    cia1.chip.setCNT(false);
    EXPECT_EQ(cia1.chip.timerB, 0xFFFF);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0);

    Cia2Rig cia2;
    cia2.write(15, 0x29);  // CNT edges, one-shot
    cia2.chip.timerB = 2;
    for (int edge = 0; edge < 5; ++edge) {
        cia2.chip.setCNT(false);
        cia2.chip.setCNT(true);
    }
    EXPECT_EQ(cia2.chip.pendingCntEdges, 5u) << "CIA2 counts edges only when it ticks";
    cia2.chip.tick(1);
    EXPECT_EQ(cia2.chip.icr.flags & 0x02, 0x02);
    EXPECT_EQ(cia2.chip.timerB, 0);
    EXPECT_EQ(cia2.chip.crb & 0x01, 0);
    EXPECT_EQ(cia2.chip.pendingCntEdges, 3u) << "edges after the one-shot underflow stay pending";
}

// Pending counts as large as a saved state can hold are counted by arithmetic: the result is the one a
// count-by-count loop would give, with a handful of underflow records instead of billions.
TEST(EarlyCiaTimers, HugePendingCountsAreCountedArithmetically) {
    struct Case {
        uint16_t latch;
        uint16_t counter;
        uint32_t pending;
        bool oneShot;
        uint16_t counterAfter;
        uint32_t pendingAfter;
    };
    const Case cases[] = {
        {1, 1, 0xFFFFFFFFu, false, 1, 0},
        {1000, 1000, 0xFFFFFFFFu, false, uint16_t(1000 - (0xFFFFFFFFu - 1000) % 1000), 0},
        {0, 0, 0xFFFFFFFFu, false, uint16_t(0x10000 - (0xFFFFFFFFu - 0x10000) % 0x10000), 0},
        {7, 5, 0xFFFFFFFFu, true, 0, 0xFFFFFFFFu - 5},
        {9, 5, 4, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latch);
        TraceManager trace;
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Cia2, true);
        trace.setDetail(TraceDetail::CiaTimer, true);
        Cia2Rig rig;
        rig.chip.traceManager = &trace;
        rig.chip.timerBLatch = c.latch;
        rig.chip.timerB = c.counter;
        rig.chip.crb = c.oneShot ? 0x49 : 0x41;
        rig.chip.pendingTimerAUnderflows = c.pending;
        rig.chip.tick(1);
        EXPECT_EQ(rig.chip.timerB, c.counterAfter);
        EXPECT_EQ(rig.chip.pendingTimerAUnderflows, c.pendingAfter);
        EXPECT_EQ(rig.chip.icr.flags & 0x02, c.pending >= c.counter ? 0x02 : 0);
        EXPECT_LE(trace.bufferedLineCount(), 2u);
    }
}

TEST(EarlyCiaTimers, Cia1SerialRegisterShiftsOnTimerAUnderflows) {
    Cia1Rig rig;
    loadTimerA(rig, 1);
    rig.write(14, 0x41);  // serial output mode, continuous
    rig.chip.setCNT(true);
    rig.chip.tick(7);
    EXPECT_EQ(rig.chip.icr.flags & 0x08, 0);
    rig.chip.tick(1);
    EXPECT_EQ(rig.chip.sdr, 0xFF) << "eight high CNT bits";
    EXPECT_EQ(rig.chip.shiftCount, 0);
    EXPECT_EQ(rig.chip.icr.flags & 0x08, 0x08);
}

TEST(EarlyCiaTimers, Cia1TimerACountsCntOnlyInCntMode) {
    Cia1Rig rig;
    loadTimerA(rig, 2);
    rig.write(14, 0x21);
    for (int edge = 0; edge < 2; ++edge) {
        rig.chip.setCNT(false);
        rig.chip.setCNT(true);
    }
    EXPECT_EQ(rig.chip.icr.flags & 0x01, 0x01);
    EXPECT_EQ(rig.chip.timerA, 2);
    rig.chip.tick(100);
    EXPECT_EQ(rig.chip.timerA, 2) << "cycles do not count in CNT mode";
}

// ---------------------------------------------------------------------------------------------
// Interrupt control

TEST(EarlyCiaInterrupts, IcrReadReportsEnabledSourcesAndClearsAll) {
    Cia1Rig rig;
    rig.write(13, 0x81);  // timer A enabled
    rig.chip.icr.flags = 0x02;
    rig.chip.tick(1);
    EXPECT_EQ(rig.chip.icr.flags, 0x82) << "bit 7 follows any flag, enabled or not";
    EXPECT_FALSE(rig.irqAsserted());
    EXPECT_EQ(rig.read(13), 0x02) << "no bit 7 for a disabled source";
    EXPECT_EQ(rig.chip.icr.flags, 0x00);

    loadTimerA(rig, 1);
    rig.write(14, 0x01);
    rig.chip.tick(1);
    EXPECT_TRUE(rig.irqAsserted());
    EXPECT_EQ(rig.read(13), 0x81);
    EXPECT_FALSE(rig.irqAsserted());
    rig.write(13, 0x01);  // bit 7 clear: disable
    EXPECT_EQ(rig.chip.icr.mask, 0x00);
}

TEST(EarlyCiaInterrupts, Cia2DrivesTheNmiInputOnEveryChange) {
    Cia2Rig rig;
    rig.chip.icr.flags = 0x01;
    EXPECT_FALSE(rig.cpu.nmiPending);
    rig.write(13, 0x81);
    EXPECT_TRUE(rig.chip.nmiOutput);
    EXPECT_TRUE(rig.cpu.nmiPending) << "enabling a pending source raises NMI at once";
    rig.cpu.nmiPending = false;
    EXPECT_EQ(rig.read(13), 0x81);
    EXPECT_FALSE(rig.chip.nmiOutput);
    rig.chip.setInterruptMask(0x00);
    rig.chip.icr.flags = 0x01;
    rig.chip.setInterruptMask(0x01);
    EXPECT_TRUE(rig.cpu.nmiPending) << "a new rising edge";
}

// Addresses outside the chip's sixteen registers read $FF and change nothing.
TEST(EarlyCiaInterrupts, ForeignAddressesAreRefused) {
    Cia1Rig cia1;
    Cia2Rig cia2;
    for (uint16_t address : {uint16_t(0xDC10), uint16_t(0xDD0D), uint16_t(0x000D), uint16_t(0xDBFF)}) {
        cia1.chip.icr.flags = 0x01;
        EXPECT_EQ(cia1.chip.readRegister(address), 0xFF) << address;
        cia1.chip.writeRegister(address, 0x7F);
        EXPECT_EQ(cia1.chip.icr.flags, 0x01) << address;
    }
    for (uint16_t address : {uint16_t(0xDD10), uint16_t(0xDC0D), uint16_t(0xDCFF)}) {
        cia2.chip.icr.flags = 0x01;
        EXPECT_EQ(cia2.chip.readRegister(address), 0xFF) << address;
        cia2.chip.writeRegister(address, 0x00);
        EXPECT_EQ(cia2.chip.icr.flags, 0x01) << address;
        EXPECT_EQ(cia2.chip.pra, 0x07) << address;
    }
}

}  // namespace

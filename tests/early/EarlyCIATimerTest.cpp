// The early CIA pair's timers, interrupt control and CNT input, chip by chip: both count as the 6526
// (a latch L runs out every L + 1 counts; tests/differential/CIATimerPeriodTest.cpp holds the periods
// against the current chips), CIA1 counts a step's cycles by underflows, CIA2 has a timer design of
// its own (one-shots keep the latch, force loads keep the flag, timer B counts pending events).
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

// The ways a timer is set going, for the step table below.
enum class Mode { Continuous, OneShot, ChainedB, CntEdges, Reloaded };

struct StepRow {
    bool cia2;
    unsigned timer;  // 0 = A, 1 = B
    Mode mode;
    uint16_t latch;
};

template <class Rig>
void setGoing(Rig& rig, const StepRow& row) {
    const unsigned latchLow = row.timer == 0 ? 4 : 6;
    const unsigned control = row.timer == 0 ? 14 : 15;
    rig.write(latchLow, static_cast<uint8_t>(row.latch));
    rig.write(latchLow + 1, static_cast<uint8_t>(row.latch >> 8));
    switch (row.mode) {
    case Mode::Continuous:
    case Mode::Reloaded: rig.write(control, 0x11); break;
    case Mode::OneShot: rig.write(control, 0x19); break;
    case Mode::ChainedB:
        loadTimerA(rig, 2);
        rig.write(15, 0x51);
        rig.write(14, 0x11);
        break;
    case Mode::CntEdges: rig.write(control, 0x31); break;
    }
}

template <class Rig>
void expectSameTimers(const Rig& a, const Rig& b, int cycle) {
    ASSERT_EQ(a.chip.timerA, b.chip.timerA) << "cycle " << cycle;
    ASSERT_EQ(a.chip.timerB, b.chip.timerB) << "cycle " << cycle;
    ASSERT_EQ(a.chip.timerAHold, b.chip.timerAHold) << "cycle " << cycle;
    ASSERT_EQ(a.chip.timerBHold, b.chip.timerBHold) << "cycle " << cycle;
    ASSERT_EQ(a.chip.icr.flags, b.chip.icr.flags) << "cycle " << cycle;
    ASSERT_EQ(a.chip.cra, b.chip.cra) << "cycle " << cycle;
    ASSERT_EQ(a.chip.crb, b.chip.crb) << "cycle " << cycle;
}

// A run-loop step counts its cycles in one pass, through paths that only subtract (and the quiet
// stretch between events); a step of 1 to 7 cycles, or of 100, must leave every timer as the same
// cycles ticked one at a time: counter, kept cycle, flags, start bits. A CNT edge every 21 cycles and
// (for the reloaded rows) a force load with a new latch, both between steps, and an ICR read every
// 500 cycles.
template <class Rig>
void stepsAgreeWithSingleCycles(const StepRow& row, uint32_t blockSteps) {
    Rig single, stepped;
    setGoing(single, row);
    setGoing(stepped, row);
    int done = 0;
    for (uint32_t step = 0; done < 6000; ++step) {
        const uint32_t cycles = blockSteps != 0 ? blockSteps : 1 + (step * 5 + step / 3) % 7;
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) single.chip.tick(1);
        stepped.chip.tick(cycles);
        const int before = done;
        done += int(cycles);
        expectSameTimers(single, stepped, done);
        if (done / 21 != before / 21 && row.mode == Mode::CntEdges) {
            for (Rig* rig : {&single, &stepped}) {
                rig->chip.setCNT(false);
                rig->chip.setCNT(true);
            }
        }
        if (done / 700 != before / 700 && row.mode == Mode::Reloaded) {
            for (Rig* rig : {&single, &stepped}) {
                const uint16_t latch = static_cast<uint16_t>(row.latch + done % 5);
                rig->write(row.timer == 0 ? 4 : 6, static_cast<uint8_t>(latch));
                rig->write(row.timer == 0 ? 5 : 7, static_cast<uint8_t>(latch >> 8));
                rig->write(row.timer == 0 ? 14 : 15, 0x11);
            }
        }
        if (done / 500 != before / 500) {
            single.read(13);
            stepped.read(13);
        }
    }
}

TEST(EarlyCiaTimers, StepsOfAnyLengthCountAsSingleCycles) {
    for (const bool cia2 : {false, true}) {
        for (const unsigned timer : {0u, 1u}) {
            for (const Mode mode : {Mode::Continuous, Mode::OneShot, Mode::ChainedB, Mode::CntEdges, Mode::Reloaded}) {
                if (mode == Mode::ChainedB && timer == 0) continue;
                for (const uint16_t latch : {0, 1, 2, 3, 4, 100, 4000}) {
                    const StepRow row{cia2, timer, mode, latch};
                    for (const uint32_t block : {0u, 100u}) {
                        SCOPED_TRACE(std::string(cia2 ? "CIA2" : "CIA1") + (timer == 0 ? " A" : " B") + " mode " +
                                     std::to_string(int(mode)) + " latch " + std::to_string(latch) + " block " +
                                     std::to_string(block));
                        if (cia2) {
                            stepsAgreeWithSingleCycles<Cia2Rig>(row, block);
                        } else {
                            stepsAgreeWithSingleCycles<Cia1Rig>(row, block);
                        }
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// In one step of 10 a timer of latch 4 started at its beginning: the kept cycle, then two
// underflows (cycles 5 and 10), and the counter just reloaded and keeping its value.
TEST(EarlyCiaTimers, OneStepCountsSeveralPeriods) {
    Cia1Rig block;
    loadTimerA(block, 4);
    block.write(14, 0x01);
    block.chip.tick(10);
    EXPECT_EQ(block.chip.timerA, 4);
    EXPECT_TRUE(block.chip.timerAHold);
    EXPECT_EQ(block.chip.icr.flags & 0x01, 0x01);
    block.chip.tick(2);
    EXPECT_EQ(block.chip.timerA, 3);
}

// A one-shot with latch 3 and a step of 10: one underflow (at cycle 4), the timer stops, the rest of
// the step is not counted. CIA1 stops at 0, CIA2 with the latch in its counter.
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
            EXPECT_EQ(counter, 0x1234 - 0x2F) << "the first cycle keeps the loaded value";
            rig.write(c.controlRegister, 0x01);
            EXPECT_EQ(counter, 0x1234 - 0x2F) << "start while running does not reload";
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

// Timer B counting timer-A underflows (timer A on a latch of 2 runs out at cycles 3, 6, 9, ...), on a
// latch of 2 runs out at every third: CIA1 at the moment of each underflow; CIA2 through pending
// counts, which it also collects while timer B is stopped and counts once it starts.
TEST(EarlyCiaTimers, TimerBCountsTimerAUnderflows) {
    Cia1Rig cia1;
    loadTimerA(cia1, 2);
    loadTimerB(cia1, 2);
    cia1.write(15, 0x41);
    cia1.write(14, 0x01);
    cia1.chip.tick(8);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0);
    EXPECT_EQ(cia1.chip.timerB, 0) << "two counts";
    cia1.chip.tick(1);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0x02) << "the third timer-A underflow";
    EXPECT_EQ(cia1.chip.timerB, 2);

    Cia2Rig cia2;
    loadTimerA(cia2, 2);
    loadTimerB(cia2, 2);
    cia2.write(15, 0x40);  // timer-A mode, stopped
    cia2.write(14, 0x01);
    cia2.chip.tick(9);
    EXPECT_EQ(cia2.chip.pendingTimerAUnderflows, 3u);
    EXPECT_EQ(cia2.chip.icr.flags & 0x02, 0);
    cia2.write(15, 0x41);
    cia2.chip.tick(1);
    EXPECT_EQ(cia2.chip.pendingTimerAUnderflows, 0u);
    EXPECT_EQ(cia2.chip.icr.flags & 0x02, 0x02) << "the three stored underflows were counted";
    EXPECT_EQ(cia2.chip.timerB, 2);
}

// A count that finds timer B at 0 runs it out and reloads it, as on the 6526 (no wrap to $FFFF); a
// one-shot underflow stops counting and leaves the rest pending.
TEST(EarlyCiaTimers, CountedTimerBEdges) {
    Cia1Rig cia1;
    loadTimerB(cia1, 5);
    cia1.write(15, 0x21);  // CNT edges
    cia1.chip.timerB = 0;
    cia1.chip.setCNT(false);
    EXPECT_EQ(cia1.chip.timerB, 5);
    EXPECT_EQ(cia1.chip.icr.flags & 0x02, 0x02);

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
    EXPECT_EQ(cia2.chip.pendingCntEdges, 2u) << "edges after the one-shot underflow (the third) stay pending";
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
    // A continuous timer: counter + 1 counts to the first underflow, then periods of latch + 1.
    auto after = [](uint16_t latch, uint16_t counter, uint32_t pending) {
        return uint16_t(latch - (pending - (counter + 1u)) % (latch + 1u));
    };
    const Case cases[] = {
        {1, 1, 0xFFFFFFFFu, false, after(1, 1, 0xFFFFFFFFu), 0},
        {1000, 1000, 0xFFFFFFFFu, false, after(1000, 1000, 0xFFFFFFFFu), 0},
        {0, 0, 0xFFFFFFFFu, false, 0, 0},
        {0xFFFF, 0xFFFF, 0xFFFFFFFFu, false, after(0xFFFF, 0xFFFF, 0xFFFFFFFFu), 0},
        {7, 5, 0xFFFFFFFFu, true, 0, 0xFFFFFFFFu - 6},
        {9, 5, 4, false, 1, 0},
        {9, 5, 6, false, 9, 0},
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
        EXPECT_EQ(rig.chip.icr.flags & 0x02, c.pending > c.counter ? 0x02 : 0);
        EXPECT_LE(trace.bufferedLineCount(), 2u);
    }
}

// Timer A on a latch of 1 runs out every other cycle: eight underflows take 16 cycles.
TEST(EarlyCiaTimers, Cia1SerialRegisterShiftsOnTimerAUnderflows) {
    Cia1Rig rig;
    loadTimerA(rig, 1);
    rig.write(14, 0x41);  // serial output mode, continuous
    rig.chip.setCNT(true);
    rig.chip.tick(15);
    EXPECT_EQ(rig.chip.icr.flags & 0x08, 0);
    rig.chip.tick(1);
    EXPECT_EQ(rig.chip.sdr, 0xFF) << "eight high CNT bits";
    EXPECT_EQ(rig.chip.shiftCount, 0);
    EXPECT_EQ(rig.chip.icr.flags & 0x08, 0x08);
}

// A latch of 2 runs out at the third edge.
TEST(EarlyCiaTimers, Cia1TimerACountsCntOnlyInCntMode) {
    Cia1Rig rig;
    loadTimerA(rig, 2);
    rig.write(14, 0x21);
    for (int edge = 0; edge < 3; ++edge) {
        EXPECT_EQ(rig.chip.icr.flags & 0x01, 0) << edge;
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
    EXPECT_FALSE(rig.irqAsserted()) << "the cycle after the start keeps the latch";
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

#include <gtest/gtest.h>

#include "board/CIATimer.h"

namespace {

// A timer started on the processor clock, with its pipeline cycled as the chip cycles it.
struct StartedTimer {
    explicit StartedTimer(uint16_t latch, uint8_t control = CIATimer::kStart) {
        timer.reset();
        timer.writeLatchLow(latch & 0xFF);
        timer.writeLatchHigh(latch >> 8);  // a stopped timer loads two cycles on
        timer.writeControl(control);
    }
    // Runs one cycle; true on an underflow.
    bool cycle(bool oneShot = false) {
        timer.beginCycle();
        return timer.cycle(CIATimer::kCountsClockA, oneShot);
    }
    CIATimer timer;
};

TEST(CIATimerUnit, ResetLoadsAllOnesAndStops) {
    CIATimer timer;
    timer.reset();
    EXPECT_EQ(timer.counter, 0xFFFF);
    EXPECT_EQ(timer.latch, 0xFFFF);
    EXPECT_EQ(timer.control, 0);
    EXPECT_TRUE(timer.settled());
}

// The high-byte write loads the stopped counter in the second cycle; the start's first count lands
// in the third, and from then on the counter moves every cycle. The cycle it would reach zero in
// reloads it: a running timer never shows the zero.
TEST(CIATimerUnit, AStartedTimerCountsFromTheThirdCycleAndReloadsAtZero) {
    StartedTimer t(3);
    const struct {
        uint16_t counter;
        bool underflow;
    } expected[] = {{0xFFFF, false}, {3, false}, {3, false}, {2, false}, {1, false}, {3, true}};
    for (const auto& e : expected) {
        const bool underflow = t.cycle();
        EXPECT_EQ(t.timer.counter, e.counter);
        EXPECT_EQ(underflow, e.underflow);
    }
}

TEST(CIATimerUnit, AnUnderflowTogglesAndPulsesTheOutputAndAOneShotStops) {
    StartedTimer t(1, CIATimer::kStart | CIATimer::kOneShot | CIATimer::kOutputOnPort);
    EXPECT_TRUE(t.timer.toggle) << "the start edge sets the toggle flip-flop";
    int underflows = 0;
    for (int cycle = 0; cycle < 8; ++cycle) {
        if (t.cycle(true)) {
            ++underflows;
            EXPECT_TRUE(t.timer.pulse);
            EXPECT_TRUE(t.timer.output()) << "pulse mode shows the one-cycle pulse";
            EXPECT_FALSE(t.timer.toggle);
        }
    }
    EXPECT_EQ(underflows, 1);
    EXPECT_EQ(t.timer.control & CIATimer::kStart, 0) << "a one-shot timer stops at its underflow";
    EXPECT_EQ(t.timer.counter, 1) << "and holds its latch";
    EXPECT_FALSE(t.timer.output()) << "the pulse lasts one cycle";
}

// A latch write in the cycle of a reload is what the counter takes.
TEST(CIATimerUnit, ALatchWriteInTheReloadCycleFeedsTheReload) {
    StartedTimer t(2);
    while (!t.cycle()) {
    }
    t.timer.writeLatchLow(0x40);
    EXPECT_EQ(t.timer.counter, 0x40);
    t.cycle();
    t.timer.writeLatchLow(0x50);
    EXPECT_EQ(t.timer.counter, 0x40) << "the count behind a reload is swallowed, and a later write only sets the latch";
    EXPECT_EQ(t.timer.latch, 0x50);
}

TEST(CIATimerUnit, TheLowByteReadKeepsASnapshotTheHighByteReadEnds) {
    CIATimer timer;
    timer.reset();
    timer.counter = 0x1234;
    EXPECT_EQ(timer.readLow(), 0x34);
    EXPECT_TRUE(timer.snapshotValid);
    EXPECT_EQ(timer.snapshot, 0x1234);
    timer.counter = 0x1100;
    EXPECT_EQ(timer.readHigh(), 0x11) << "the high byte reads the live counter";
    EXPECT_FALSE(timer.snapshotValid);
}

// A quiet span ends while the counter is still above 1, so the cycle that underflows runs in full.
TEST(CIATimerUnit, AQuietSpanStopsShortOfTheUnderflow) {
    StartedTimer t(100);
    for (int cycle = 0; cycle < 4; ++cycle) t.cycle();
    ASSERT_EQ(t.timer.counts, 0x07);
    uint32_t span = 1000;
    ASSERT_TRUE(t.timer.limitQuietSpan(CIATimer::kCountsClockA, span));
    EXPECT_EQ(span, t.timer.counter - 1u);
    t.timer.countQuietly(span);
    EXPECT_EQ(t.timer.counter, 1);

    CIATimer stopped;
    stopped.reset();
    span = 1000;
    ASSERT_TRUE(stopped.limitQuietSpan(CIATimer::kCountsClockA, span));
    EXPECT_EQ(span, 1000u) << "a stopped timer does not limit the span";
    stopped.countQuietly(span);
    EXPECT_EQ(stopped.counter, 0xFFFF);
}

}  // namespace

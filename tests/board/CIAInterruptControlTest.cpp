#include <gtest/gtest.h>

#include "board/CIAInterruptControl.h"

namespace {

// The unit as the chip runs it: beginCycle, the latch decision, then endCycle; answers whether the
// IR latch set in the cycle.
bool runCycle(CIAInterruptControl& icr) {
    icr.beginCycle();
    const bool latch = icr.latchDue();
    if (latch) icr.setLatch();
    icr.endCycle();
    return latch;
}

struct IcrUnit : ::testing::Test {
    IcrUnit() { icr.reset(); }
    CIAInterruptControl icr;
};

// An enabled flag raised in a cycle sets IR in the next one, not in its own.
TEST_F(IcrUnit, AnEnabledFlagSetsTheLatchOneCycleLater) {
    icr.writeMask(0x81);
    runCycle(icr);
    icr.raise(CIAInterruptControl::kTimerA);
    EXPECT_FALSE(icr.pending());
    EXPECT_TRUE(runCycle(icr));
    EXPECT_TRUE(icr.pending());
    EXPECT_EQ(icr.read(), 0x81);
    EXPECT_EQ(icr.flags, 0) << "a read clears flags and latch";
}

TEST_F(IcrUnit, AMaskedFlagNeverSetsTheLatch) {
    icr.raise(CIAInterruptControl::kAlarm);
    for (int cycle = 0; cycle < 3; ++cycle) EXPECT_FALSE(runCycle(icr));
    EXPECT_EQ(icr.read(), CIAInterruptControl::kAlarm);
}

// A read in the cycle before the latch would set holds the latch off, but still answers IR.
TEST_F(IcrUnit, AReadInTheCycleBeforeHoldsTheLatchOffButReadsIr) {
    icr.writeMask(0x81);
    runCycle(icr);
    icr.raise(CIAInterruptControl::kTimerA);
    icr.beginCycle();
    EXPECT_EQ(icr.read(), 0x81) << "the condition of this cycle reads as IR";
    icr.endCycle();
    EXPECT_FALSE(runCycle(icr)) << "the read of the cycle before holds the latch off";
    EXPECT_FALSE(icr.pending());
}

// Timer B underflowing right after a read loses its flag but still interrupts.
TEST_F(IcrUnit, TimerBRightAfterAReadLosesItsFlagNotItsInterrupt) {
    icr.writeMask(0x82);
    runCycle(icr);
    icr.beginCycle();
    icr.read();
    icr.endCycle();
    icr.beginCycle();
    icr.timerBUnderflow();
    icr.endCycle();
    EXPECT_EQ(icr.flags & CIAInterruptControl::kTimerB, 0);
    EXPECT_TRUE(runCycle(icr));
    EXPECT_EQ(icr.read(), 0x80);
}

// A processor write comes after the cycle's interrupt decision. A single write clearing the mask in
// the underflow cycle counts from the next cycle, too late to stop the interrupt; the second write
// of a read-modify-write pair (the first one in the cycle before) still reaches the decision.
TEST_F(IcrUnit, OnlyTheSecondOfTwoBackToBackMaskWritesStopsTheUnderflowsInterrupt) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair);
        icr.reset();
        icr.writeMask(0x81);
        runCycle(icr);
        runCycle(icr);
        if (pair) icr.writeMask(0x81);  // the first write, in the cycle before the underflow
        icr.beginCycle();
        icr.raise(CIAInterruptControl::kTimerA);
        icr.endCycle();
        icr.writeMask(0x01);
        EXPECT_EQ(runCycle(icr), !pair);
    }
}

TEST_F(IcrUnit, SettledOnlyWhenNothingIsOnItsWay) {
    EXPECT_TRUE(icr.settled());
    icr.writeMask(0x81);
    EXPECT_FALSE(icr.settled()) << "a written mask waits for the next cycle";
    runCycle(icr);
    runCycle(icr);
    EXPECT_TRUE(icr.settled());
    icr.raise(CIAInterruptControl::kTimerA);
    EXPECT_FALSE(icr.settled()) << "an enabled flag is on its way to the latch";
    runCycle(icr);
    EXPECT_TRUE(icr.pending());
    EXPECT_TRUE(icr.settled()) << "a set latch with its flag standing is steady";
}

}  // namespace

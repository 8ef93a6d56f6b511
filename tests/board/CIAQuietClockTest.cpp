/*
 * Sets the loop's time and deadline by hand and checks how elapsed cycles split into quiet and
 * ticked ones, and how a wake cuts a span short.
 */
#include <gtest/gtest.h>

#include "board/CIAQuietClock.h"

namespace {

// The bookkeeping of a quiet span against the run loop's clock, without a chip.
TEST(CIAQuietClockUnit, ACatchUpTakesTheSpanFirstAndTheRestRunsInFull) {
    CIARunClock loop;
    loop.now = 100;
    loop.due = 1000;
    CIAQuietClock clock;
    clock.bind(&loop);
    EXPECT_FALSE(clock.behind());
    clock.startSpan(30);
    // Bound at 100, a span of 30 covers cycles 101 to 130, so 131 is the first one outside it.
    EXPECT_EQ(clock.quietUntil(), 131u);

    loop.now = 150;
    ASSERT_TRUE(clock.behind());
    // 150 - 100 makes 50 cycles due: 30 quiet, 20 left over.
    const uint32_t due = clock.takeDue(loop.now);
    EXPECT_EQ(due, 50u);
    EXPECT_EQ(clock.takeQuietPart(due), 30u) << "the span, not more";
    EXPECT_FALSE(clock.inSpan());
    EXPECT_FALSE(clock.behind());
}

TEST(CIAQuietClockUnit, AWakeEndsTheSpanAndPullsTheLoopsDueCycleIn) {
    CIARunClock loop;
    loop.now = 10;
    loop.due = 500;
    CIAQuietClock clock;
    clock.bind(&loop);
    clock.startSpan(400);
    // Without the wake the span would last until 411 and the loop's deadline would stay at 500.
    clock.wake();
    EXPECT_FALSE(clock.inSpan());
    EXPECT_EQ(clock.wakeAt, 11u);
    EXPECT_EQ(loop.due, 11u) << "the loop looks at the chip on the next cycle";
    EXPECT_EQ(clock.quietUntil(), clock.nextCycle());
}

TEST(CIAQuietClockUnit, UnboundItIsNeverBehind) {
    CIAQuietClock clock;
    clock.bind(nullptr);
    EXPECT_FALSE(clock.behind());
    clock.wake();  // no loop to tell
    EXPECT_EQ(clock.wakeAt, 1u);
}

}  // namespace

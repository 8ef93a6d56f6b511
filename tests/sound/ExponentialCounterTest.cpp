/*
 * Tests the divider on its own: which counter values set its period, and how counted matches reach
 * that period and bring the count back to zero through clocked pipeline steps.
 */
#include <gtest/gtest.h>

#include "sound/ExponentialCounter.h"

TEST(ExponentialCounter, PeriodChangesOnlyAtTheCounterMarks) {
    struct Case {
        uint8_t counter;
        uint32_t periodAt;  // the period below the mark, going down
    };
    const Case cases[] = {{0xFF, 1}, {0x5D, 2}, {0x36, 4}, {0x1A, 8}, {0x0E, 16}, {0x06, 30}, {0x00, 1}};
    ExponentialCounter divider;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.counter));
        EXPECT_EQ(ExponentialCounter::periodAt(c.counter), c.periodAt);
        divider.follow(c.counter);
        EXPECT_EQ(divider.period(), c.periodAt);
        // For the last case 0x00 - 1 wraps to 0xFF, which is itself a mark, but its period is also
        // 1, so the expectation holds.
        divider.follow(static_cast<uint8_t>(c.counter - 1));
        EXPECT_EQ(divider.period(), c.periodAt) << "a value between the marks keeps the period";
    }
}

// On reaching its period the divider resets its count through a pipeline: two cycles, or one at period 1.
TEST(ExponentialCounter, ReachingThePeriodResetsThroughThePipeline) {
    ExponentialCounter divider;
    divider.follow(0x36);
    // Three matches stay one short of period 4, so the pipeline is still idle; the fourth starts
    // it.
    for (int i = 0; i < 3; ++i) divider.countMatch();
    EXPECT_EQ(divider.pipeline(), 0);
    divider.countMatch();
    EXPECT_EQ(divider.count(), 4u);
    EXPECT_FALSE(divider.clockPipeline());
    EXPECT_EQ(divider.count(), 4u);
    EXPECT_TRUE(divider.clockPipeline());
    EXPECT_EQ(divider.count(), 0u);

    divider.follow(0xFF);
    // The count is back at 0, so one match reaches period 1.
    divider.countMatch();
    EXPECT_TRUE(divider.clockPipeline());
    EXPECT_FALSE(divider.clockPipeline());
}

#include <gtest/gtest.h>

#include "sound/RateCounter.h"

namespace {

// Cycles until the counter flags a match (bounded).
uint32_t cyclesToMatch(RateCounter& counter) {
    uint32_t n = 0;
    while (!counter.matched() && n < 2 * RateCounter::kWrap) {
        counter.clock();
        ++n;
    }
    return n;
}

}  // namespace

TEST(RateCounter, MatchesOncePerPeriodAndPassesALoweredCompareValue) {
    RateCounter counter;
    counter.selectRate(2);
    EXPECT_EQ(cyclesToMatch(counter), 63u) << "from zero up to the compare value 62, then the flag";
    counter.takeMatch();
    EXPECT_EQ(cyclesToMatch(counter), 63u);
    counter.takeMatch();
    counter.selectRate(7);
    for (int i = 0; i < 200; ++i) counter.clock();
    counter.selectRate(2);
    EXPECT_EQ(counter.cyclesToCompare(), RateCounter::kWrap - 200 + 62);
    EXPECT_EQ(cyclesToMatch(counter), RateCounter::kWrap - 200 + 62 + 1) << "the delay bug: on to the wrap";
}

// Counting ahead and folding matches must leave what single cycles leave.
TEST(RateCounter, CountAndFoldAgreeWithSingleCycles) {
    for (const uint64_t cycles : {0ull, 1ull, 2ull, 9ull, 10ull, 11ull, 12345ull}) {
        SCOPED_TRACE(cycles);
        RateCounter stepped;
        RateCounter folded;
        stepped.selectRate(0);
        folded.selectRate(0);
        const uint32_t ahead = folded.cyclesToCompare();
        folded.count(ahead);
        for (uint32_t i = 0; i < ahead; ++i) stepped.clock();
        // From here every match only restarts the counter, as an envelope at rest takes it.
        for (uint64_t i = 0; i < cycles; ++i) {
            if (stepped.matched()) {
                stepped.takeMatch();
            }
            stepped.clock();
        }
        folded.foldMatches(cycles);
        EXPECT_EQ(folded.value(), stepped.value());
        EXPECT_EQ(folded.matched(), stepped.matched());
    }
}

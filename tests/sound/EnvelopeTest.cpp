#include <gtest/gtest.h>

#include <memory>

#include "sound/Envelope.h"
#include "sound/SID.h"

namespace {

// Cycles until the counter shows the given value (bounded).
uint64_t cyclesUntilCounter(Envelope& env, uint8_t value, uint64_t limit = 10000000) {
    uint64_t n = 0;
    while (env.counter() != value && n < limit) {
        env.clock();
        ++n;
    }
    return n;
}

// Cycles from one counter step to the next.
uint64_t stepLength(Envelope& env) {
    const uint8_t start = env.counter();
    uint64_t n = 0;
    while (env.counter() == start && n < 10000000) {
        env.clock();
        ++n;
    }
    return n;
}

Envelope gatedAtFullLevel(uint8_t a, uint8_t d, uint8_t s, uint8_t r) {
    Envelope env;
    env.setRates(a, d, s, r);
    env.gateOn();
    cyclesUntilCounter(env, 0xFF);
    return env;
}

}  // namespace

TEST(Envelope, AttackStepsOncePerRatePeriod) {
    const uint32_t periods[16] = {9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251};
    for (uint8_t nibble = 0; nibble < 16; ++nibble) {
        SCOPED_TRACE(static_cast<int>(nibble));
        Envelope env;
        env.setRates(nibble, 0, 15, 0);
        env.gateOn();
        cyclesUntilCounter(env, 2);
        EXPECT_EQ(stepLength(env), periods[nibble]);
        EXPECT_EQ(stepLength(env), periods[nibble]);
    }
}

TEST(Envelope, DecayAndReleaseStepThroughTheExponentialDivider) {
    struct Case {
        uint8_t counter;  // a value inside the divider's range
        uint64_t cycles;  // rate period 9 times the divider period
    };
    const Case cases[] = {{200, 9}, {0x5D, 18}, {60, 18}, {0x36, 36}, {30, 36}, {0x1A, 72},
                          {20, 72}, {0x0E, 144}, {10, 144}, {0x06, 270}, {3, 270}};
    Envelope env = gatedAtFullLevel(0, 0, 15, 0);
    env.gateOff();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.counter));
        cyclesUntilCounter(env, c.counter);
        ASSERT_EQ(env.counter(), c.counter);
        stepLength(env);  // the divider's period changes as the counter passes its marks
        EXPECT_EQ(stepLength(env), c.cycles);
    }
    cyclesUntilCounter(env, 0);
    EXPECT_EQ(env.state(), Envelope::Idle);
    env.clock(100000.0);
    EXPECT_EQ(env.counter(), 0) << "release holds at zero";
}

// The ADSR delay bug as testADSRDelayBug.asm sets it up: attack 7 (313 cycles a step) takes the
// counter to 1, 200 cycles pass, then attack 2 (63 cycles) is written. The rate counter is already past
// 62, so it runs on to its wrap at 2^15 - 1 and then 63 more cycles before the next step.
TEST(Envelope, LoweredRateWaitsForTheRateCounterToWrap) {
    Envelope env;
    env.setRates(7, 0, 15, 0);
    env.gateOn();
    cyclesUntilCounter(env, 1);
    env.clock(200.0);
    ASSERT_EQ(env.counter(), 1);
    const uint32_t count = env.rateCounter().value();
    ASSERT_GT(count, 62u);
    env.setRates(2, 0, 15, 0);
    const uint64_t wait = stepLength(env);
    // To the wrap, one full new period from zero, then the match is taken a cycle later and the step
    // passes a two-cycle pipeline.
    EXPECT_EQ(wait, (RateCounter::kWrap - count) + 63 + 3);
    EXPECT_GT(wait, 32000u) << "far beyond the 63 cycles the new rate promises";
    EXPECT_EQ(stepLength(env), 63u);
}

TEST(Envelope, DecayStopsOnlyAtTheExactSustainLevel) {
    Envelope env = gatedAtFullLevel(0, 0, 8, 0);
    env.clock(20000.0);
    EXPECT_EQ(env.state(), Envelope::Sustain);
    EXPECT_EQ(env.counter(), 0x88);
    // Sustain raised above the counter: the counter does not climb; the decay runs on to zero.
    env.setRates(0, 0, 12, 0);
    env.clock(100000.0);
    EXPECT_EQ(env.counter(), 0);
    // Sustain lowered: decay resumes and stops at the new level.
    Envelope low = gatedAtFullLevel(0, 0, 15, 0);
    low.clock(1000.0);
    EXPECT_EQ(low.counter(), 0xFF);
    low.setRates(0, 0, 4, 0);
    low.clock(100000.0);
    EXPECT_EQ(low.counter(), 0x44);
}

TEST(Envelope, GateEdgesPassThroughThePipelineAndEnv3LagsACycle) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    // The chip banks its cycles; going through voice() runs them before looking.
    const auto env = [&]() -> const Envelope& { return sid->voice(2).envelope; };
    sid->writeRegister(0xD413, 0x00);
    sid->writeRegister(0xD414, 0xF0);
    sid->writeRegister(0xD412, 0x41);
    EXPECT_NE(env().state(), Envelope::Attack) << "a gate edge is taken on the next cycles";
    sid->clock(3);
    EXPECT_EQ(env().state(), Envelope::Attack);
    sid->clock(3000);
    EXPECT_EQ(sid->readRegister(0xD41C), 0xFF);
    sid->writeRegister(0xD412, 0x40);
    sid->clock(3);
    EXPECT_EQ(env().state(), Envelope::Release);
    uint8_t before = env().counter();
    while (env().counter() == before) {
        before = env().counter();
        sid->clock(1);
    }
    // ENV3 shows the counter as it stood when the cycle began.
    EXPECT_EQ(sid->readRegister(0xD41C), before);
    sid->clock(1);
    EXPECT_EQ(sid->readRegister(0xD41C), env().counter());
    sid->clock(20000);
    EXPECT_EQ(env().state(), Envelope::Idle);
    EXPECT_EQ(sid->readRegister(0xD41C), 0x00);
}

// Gate off and on again before release has stepped away from zero: the counter steps down from
// zero and wraps to $FF, then releases from there.
TEST(Envelope, CounterFlipsFromZeroToFF) {
    Envelope env;
    env.setRates(0, 0, 0, 0);
    env.gateOn();
    env.clock(3.0);  // attack taken, no step yet
    ASSERT_EQ(env.counter(), 0);
    env.gateOff();
    bool flipped = false;
    for (int i = 0; i < 40 && !flipped; ++i) {
        env.clock();
        flipped = env.counter() == 0xFF;
    }
    EXPECT_TRUE(flipped);
}

TEST(Envelope, StateSnapshotRoundTripsAndRefusesImpossibleValues) {
    Envelope env = gatedAtFullLevel(3, 5, 8, 9);
    env.clock(1234.0);
    Envelope copy;
    copy.setRates(3, 5, 8, 9);
    ASSERT_TRUE(copy.restoreSnapshot(env.snapshot()));
    for (int i = 0; i < 50000; ++i) {
        env.clock();
        copy.clock();
        ASSERT_EQ(copy.counter(), env.counter()) << i;
    }
    auto bad = env.snapshot();
    bad[5] = 0;  // a divider period of zero
    EXPECT_FALSE(copy.restoreSnapshot(bad));
    bad = env.snapshot();
    bad[2] = RateCounter::kWrap;
    EXPECT_FALSE(copy.restoreSnapshot(bad));
}

// The divider reaches its period in the cycle of a rate match and goes back to 0 only when the step
// it starts comes through: a state saved in between holds count == period, which must load, and the
// copy must go on as the original does.
TEST(Envelope, AStateSavedAsTheDividerReachesItsPeriodLoads) {
    Envelope env = gatedAtFullLevel(3, 5, 8, 9);
    env.gateOff();
    bool found = false;
    for (int i = 0; i < 200000 && !found; ++i) {
        env.clock();
        const auto s = env.snapshot();
        found = s[4] == s[5] && s[5] > 1;
    }
    ASSERT_TRUE(found) << "no cycle with the divider at its period";
    Envelope copy;
    copy.setRates(3, 5, 8, 9);
    ASSERT_TRUE(copy.restoreSnapshot(env.snapshot()));
    for (int i = 0; i < 20000; ++i) {
        env.clock();
        copy.clock();
        ASSERT_EQ(copy.counter(), env.counter()) << i;
    }
    auto bad = env.snapshot();
    bad[4] = bad[5] + 1;  // past the period: no divider counts there
    EXPECT_FALSE(copy.restoreSnapshot(bad));
}

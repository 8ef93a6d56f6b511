#include <gtest/gtest.h>

#include <memory>

#include "sound/Envelope.h"
#include "sound/SID.h"

namespace {

// Cycles of clock(1) calls until the envelope leaves the given state (bounded).
uint64_t cyclesUntilLeaving(Envelope& env, int32_t state, uint64_t limit) {
    uint64_t n = 0;
    while (env.state() == state && n < limit) {
        env.clock(1.0);
        ++n;
    }
    return n;
}

Envelope atFullLevel(uint8_t a, uint8_t d, uint8_t s, uint8_t r) {
    Envelope env;
    env.setRates(a, d, s, r);
    env.gateOn();
    cyclesUntilLeaving(env, Envelope::Attack, 100000000);
    return env;
}

}  // namespace

TEST(Envelope, AttackZeroReachesFullLevelAfterTheTableCycles) {
    Envelope env;
    env.setRates(0, 0, 15, 0);
    env.gateOn();
    // 255 steps of 8.021 cycles = 2045.355 cycles: the counter reaches 255 in the 2046th cycle.
    EXPECT_EQ(cyclesUntilLeaving(env, Envelope::Attack, 10000), 2046u);
    EXPECT_EQ(env.state(), Envelope::Decay);
    EXPECT_EQ(env.counter(), 255);
    EXPECT_DOUBLE_EQ(env.level(), 1.0);

    Envelope bulk;
    bulk.setRates(0, 0, 15, 0);
    bulk.gateOn();
    bulk.clock(2045.0);
    EXPECT_EQ(bulk.state(), Envelope::Attack);
    EXPECT_EQ(bulk.counter(), 254);
    bulk.clock(1.0);
    EXPECT_EQ(bulk.state(), Envelope::Decay);
}

TEST(Envelope, PeriodsScaleWithTheClockAndDecayReleaseShareTheAttackStep) {
    Envelope env;
    env.setRates(0, 0, 0, 0);
    EXPECT_NEAR(env.attackPeriod(), 8.021, 1e-9);
    EXPECT_DOUBLE_EQ(env.decayPeriod(), env.attackPeriod());
    EXPECT_DOUBLE_EQ(env.releasePeriod(), env.attackPeriod());
    env.setClock(985248.0);
    EXPECT_NEAR(env.attackPeriod(), 7.727, 0.001);
    env.setRates(15, 9, 0, 4);
    EXPECT_DOUBLE_EQ(env.decayPeriod(), 1002.673 * 985248.0 / 1022727.0);
    EXPECT_DOUBLE_EQ(env.releasePeriod(), 152.593 * 985248.0 / 1022727.0);
    // Reported times keep the documented decay/release values.
    EXPECT_DOUBLE_EQ(env.releaseTime(), 0.114);
}

TEST(Envelope, FullReleaseLastsTheDocumentedTime) {
    struct Case {
        uint8_t nibble;
        double seconds;
    };
    // A full release from 255 takes 756 steps through the exponential divider.
    for (const Case c : {Case{0, 0.006}, Case{4, 0.114}, Case{8, 0.3}}) {
        SCOPED_TRACE(static_cast<int>(c.nibble));
        Envelope env = atFullLevel(0, 0, 15, c.nibble);
        env.clock(1.0);  // settles into sustain at 255
        ASSERT_EQ(env.counter(), 255);
        env.gateOff();
        EXPECT_EQ(env.exponentialPeriod(), 1u);
        const uint64_t cycles = cyclesUntilLeaving(env, Envelope::Release, 100000000);
        EXPECT_EQ(env.state(), Envelope::Idle);
        EXPECT_NEAR(static_cast<double>(cycles), 756 * env.releasePeriod(), 2.0);
        EXPECT_NEAR(cycles / 1022727.0, c.seconds, c.seconds * 0.02);
    }
}

TEST(Envelope, DecayStopsAtSustainAndFollowsSustainChanges) {
    Envelope env = atFullLevel(0, 0, 8, 0);
    env.clock(20000.0);
    EXPECT_EQ(env.state(), Envelope::Sustain);
    EXPECT_EQ(env.counter(), 136);

    Envelope top = atFullLevel(0, 0, 15, 0);
    top.clock(top.decayPeriod());  // one decay period at sustain 15 enters Sustain unchanged
    EXPECT_EQ(top.state(), Envelope::Sustain);
    EXPECT_EQ(top.counter(), 255);
    top.setRates(0, 0, 8, 0);  // SR $F0 -> $80
    top.clock(1.0);
    EXPECT_EQ(top.counter(), 136);

    // Sustain raised above the counter during decay: the next decay step lifts the counter to it.
    Envelope low = atFullLevel(0, 15, 2, 0);
    ASSERT_EQ(low.state(), Envelope::Decay);
    low.setRates(0, 15, 8, 0);
    low.setLevel(100.0 / 255.0);
    low.clock(low.decayPeriod());
    EXPECT_EQ(low.state(), Envelope::Sustain);
    EXPECT_EQ(low.counter(), 136);
}

TEST(Envelope, ReleaseExponentialPeriodAndGateOnDuringRelease) {
    Envelope env = atFullLevel(0, 0, 15, 0);
    env.setLevel(50.0 / 255.0);
    env.gateOff();
    EXPECT_EQ(env.counter(), 50);
    EXPECT_EQ(env.exponentialPeriod(), 4u);
    env.clock(3 * env.releasePeriod() + 0.5);
    EXPECT_EQ(env.counter(), 50);
    env.clock(env.releasePeriod());
    EXPECT_EQ(env.counter(), 49);

    env.setLevel(80.0 / 255.0);
    env.gateOn();
    env.clock(env.attackPeriod() + 0.01);
    EXPECT_EQ(env.state(), Envelope::Attack);
    EXPECT_EQ(env.counter(), 81);
}

TEST(Envelope, ChipGateEdgesAndEnv3ReadBack) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    const Envelope& env = sid->voice(2).envelope;
    sid->writeRegister(0xD413, 0x00);  // AD
    sid->writeRegister(0xD414, 0xF0);  // SR: sustain 15, release 0
    sid->writeRegister(0xD412, 0x40);
    EXPECT_EQ(env.state(), Envelope::Idle);
    sid->writeRegister(0xD412, 0x41);
    EXPECT_EQ(env.state(), Envelope::Attack);
    sid->clock(3000);
    EXPECT_EQ(sid->readRegister(0xD41C), 0xFF);
    sid->writeRegister(0xD412, 0x41);  // gate already set: no edge
    EXPECT_NE(env.state(), Envelope::Attack);
    sid->writeRegister(0xD412, 0x40);
    EXPECT_EQ(env.state(), Envelope::Release);
    sid->clock(10000);
    EXPECT_EQ(env.state(), Envelope::Idle);
    EXPECT_EQ(sid->readRegister(0xD41C), 0x00);
}

TEST(Envelope, DefaultRatesBeforeAnyWriteAttackInATenthOfASecond) {
    Envelope env;
    EXPECT_NEAR(env.attackPeriod(), 401.069, 0.001);
    env.gateOn();
    const uint64_t cycles = cyclesUntilLeaving(env, Envelope::Attack, 1000000);
    EXPECT_NEAR(cycles / 1022727.0, 0.1, 0.001);
}

#include <gtest/gtest.h>

#include <memory>

#include "sound/Oscillator.h"
#include "sound/SID.h"

namespace {

// Independent model of the 23-bit noise LFSR: feedback is bit 22 XOR bit 17, shifted in at bit 0.
uint32_t lfsrStep(uint32_t r) {
    const uint32_t feedback = ((r >> 22) & 1) ^ ((r >> 17) & 1);
    return ((r << 1) | feedback) & 0x7FFFFF;
}

struct WaveCase {
    const char* name;
    uint8_t control;
    unsigned pulseWidth;
    uint32_t accumulator;
    int32_t model;
    uint16_t raw;
    uint16_t shaped;
};

}  // namespace

TEST(Oscillator, WaveformOutputsAtGivenAccumulatorValues) {
    const WaveCase cases[] = {
        {"saw mid", 0x20, 0x800, 0x800000, 0, 0x800, 0x800},
        {"saw top", 0x20, 0x800, 0xFFFFFF, 0, 0xFFF, 0xFFF},
        {"saw bottom", 0x20, 0x800, 0x000000, 0, 0x000, 0x000},
        {"tri peak", 0x10, 0x800, 0x800000, 0, 0xFFF, 0xFFF},
        {"tri end", 0x10, 0x800, 0xFFFFFF, 0, 0x000, 0x000},
        {"tri rising quarter", 0x10, 0x800, 0x400000, 0, 0x800, 0x800},
        {"pulse high", 0x40, 0x800, 0x7FFFFF, 0, 0xFFF, 0xFFF},
        {"pulse low", 0x40, 0x800, 0x800000, 0, 0x000, 0x000},
        {"pulse width 0 never high", 0x40, 0x000, 0x000000, 0, 0x000, 0x000},
        {"pulse width fff", 0x40, 0xFFF, 0xFFEFFF, 0, 0xFFF, 0xFFF},
        {"no waveform", 0x00, 0x800, 0x123456, 0, 0x000, 0x000},
        {"tri+pulse 6581", 0x50, 0x800, 0x7FFFFF, 0, 0xFFF, 3357},
        {"tri+pulse 8580", 0x50, 0x800, 0x7FFFFF, 1, 0xFFF, 3767},
        {"tri+pulse, pulse low", 0x50, 0x800, 0x800000, 0, 0x000, 0x000},
        {"tri+saw 6581", 0x30, 0x800, 0x7FFFFF, 0, 0x7FF, 1316},
        {"tri+saw 8580", 0x30, 0x800, 0x7FFFFF, 1, 0x7FF, 1732},
        {"noise after reset", 0x80, 0x800, 0x000000, 0, 0xFFF, 0xFFF},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Oscillator osc;
        osc.setModel(c.model);
        osc.setPulseWidth(c.pulseWidth);
        osc.setControl(c.control);
        osc.setAccumulator(c.accumulator);
        EXPECT_EQ(osc.waveformValue(), c.raw);
        EXPECT_EQ(osc.shapedValue(), c.shaped);
        EXPECT_EQ(osc.readOsc3(), c.shaped >> 4);
    }
}

TEST(Oscillator, DacLevelPerModel) {
    Oscillator osc;
    osc.setControl(0x20);
    osc.setAccumulator(0);
    EXPECT_NEAR(osc.dacLevel(), -0.985, 1e-12);
    osc.setModel(1);
    EXPECT_NEAR(osc.dacLevel(), -1.0, 1e-12);
    osc.setAccumulator(0xFFFFFF);
    EXPECT_DOUBLE_EQ(osc.dacLevel(), 1.0);
    osc.setModel(0);
    EXPECT_DOUBLE_EQ(osc.dacLevel(), 1.0);  // 1.015 is clamped
    osc.setControl(0x00);
    EXPECT_DOUBLE_EQ(osc.dacLevel(), 0.0);  // no waveform rests at the midpoint
}

TEST(Oscillator, NoiseShiftsOnEachRiseOfAccumulatorBit19) {
    Oscillator osc;
    osc.setFrequency(0x1000);
    osc.setControl(0x80);
    // $1000 per cycle: bit 19 first rises after 128 cycles, then every 256, so 16 times per period.
    osc.clock(127);
    EXPECT_EQ(osc.noiseRegister(), 0x7FFFFFu);
    osc.clock(1);
    EXPECT_EQ(osc.noiseRegister(), 0x7FFFFEu);
    EXPECT_EQ(osc.noiseByte(), 0xFE);
    EXPECT_EQ(osc.noise(), 0xFEF);

    Oscillator period;
    period.setFrequency(0x1000);
    period.setControl(0x80);
    period.clock(4096);  // one full period
    uint32_t expected = 0x7FFFFF;
    for (int i = 0; i < 16; ++i) expected = lfsrStep(expected);
    EXPECT_EQ(period.noiseRegister(), expected);
    EXPECT_TRUE(period.wrapped());
}

TEST(Oscillator, NoiseSequenceFollowsTheLfsrAndOutputTaps) {
    Oscillator osc;
    osc.setFrequency(0xFFFF);
    osc.setControl(0x80);
    uint32_t reference = 0x7FFFFF;
    uint32_t bit19 = 0;
    uint32_t acc = 0;
    for (int cycle = 0; cycle < 20000; ++cycle) {
        osc.clock(1);
        acc = (acc + 0xFFFF) & 0xFFFFFF;
        const uint32_t now = (acc >> 19) & 1;
        if (now && !bit19) reference = lfsrStep(reference);
        bit19 = now;
        ASSERT_EQ(osc.noiseRegister(), reference) << "cycle " << cycle;
    }
    const uint32_t r = reference;
    const uint8_t byte = static_cast<uint8_t>((((r >> 20) & 1) << 7) | (((r >> 18) & 1) << 6) |
                                              (((r >> 14) & 1) << 5) | (((r >> 11) & 1) << 4) |
                                              (((r >> 9) & 1) << 3) | (((r >> 5) & 1) << 2) |
                                              (((r >> 2) & 1) << 1) | (r & 1));
    EXPECT_EQ(osc.noiseByte(), byte);
    EXPECT_EQ(osc.waveformValue(), (byte << 4) | (byte >> 4));
}

TEST(Oscillator, FrequencyZeroAndTestBitHoldEverything) {
    Oscillator still;
    still.setControl(0x80);
    still.clock(100000);
    EXPECT_EQ(still.accumulator(), 0u);
    EXPECT_FALSE(still.wrapped());
    EXPECT_EQ(still.noiseRegister(), 0x7FFFFFu);

    Oscillator test;
    test.setFrequency(0x4000);
    test.setControl(0x80);
    test.clock(5000);
    EXPECT_NE(test.noiseRegister(), 0x7FFFFFu);
    test.setControl(0x88);  // rising TEST resets
    EXPECT_EQ(test.accumulator(), 0u);
    EXPECT_EQ(test.noiseRegister(), 0x7FFFFFu);
    test.clock(5000);
    EXPECT_EQ(test.accumulator(), 0u);
    EXPECT_EQ(test.noiseRegister(), 0x7FFFFFu);
}

TEST(Oscillator, HardSyncAndRingModulationThroughTheChip) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    // Voice 3 is one step short of wrapping; voice 1 syncs to it.
    sid->writeRegister(0xD40E, 0x00);
    sid->writeRegister(0xD40F, 0x80);
    sid->voice(2).oscillator.setAccumulator(0xFF0000);
    sid->writeRegister(0xD400, 0x34);
    sid->writeRegister(0xD401, 0x12);
    sid->writeRegister(0xD404, 0x22);  // SAW + SYNC
    sid->clock(1);                      // voice 3 goes to $FF8000, no wrap
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x1234u);
    sid->clock(1);  // voice 3 wraps during this call; voice 1 ran before it and saw no wrap yet
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x2468u);
    EXPECT_TRUE(sid->voice(2).oscillator.wrapped());
    sid->clock(7);  // voice 1 sees the wrap of the previous call: held at its frequency the whole call
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x1234u);
    EXPECT_FALSE(sid->voice(2).oscillator.wrapped());
    sid->clock(3);  // no wrap in the previous call: voice 1 runs freely again
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x1234u * 4);

    // Ring: voice 1's triangle is inverted while voice 3's accumulator has bit 23 set.
    auto ring = std::make_unique<SID>(44100.0);
    ring->setVideoMode(0);
    ring->writeRegister(0xD404, 0x14);  // TRI + RING
    Oscillator& v1 = ring->voice(0).oscillator;
    Oscillator& v3 = ring->voice(2).oscillator;
    v1.setAccumulator(0x400000);
    v3.setAccumulator(0x000000);
    EXPECT_EQ(v1.waveformValue(), 0x800);
    v3.setAccumulator(0x800000);
    EXPECT_EQ(v1.waveformValue(), 0x7FF);
    ring->writeRegister(0xD404, 0x10);  // ring off: no inversion
    EXPECT_EQ(v1.waveformValue(), 0x800);
}

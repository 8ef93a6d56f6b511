#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "sound/NoiseGenerator.h"
#include "sound/Oscillator.h"
#include "sound/PhaseAccumulator.h"
#include "sound/SID.h"
#include "sound/WaveformSelector.h"
#include "sound/WaveformTables.h"

namespace {

// Independent model of the 23-bit noise LFSR: feedback is bit 22 XOR bit 17, shifted in at bit 0.
uint32_t lfsrStep(uint32_t r) {
    const uint32_t feedback = ((r >> 22) & 1) ^ ((r >> 17) & 1);
    return ((r << 1) | feedback) & 0x7FFFFF;
}

uint8_t tapsOf(uint32_t r) {
    return static_cast<uint8_t>(((r >> 20) & 1) << 7 | ((r >> 18) & 1) << 6 | ((r >> 14) & 1) << 5 |
                                ((r >> 11) & 1) << 4 | ((r >> 9) & 1) << 3 | ((r >> 5) & 1) << 2 |
                                ((r >> 2) & 1) << 1 | (r & 1));
}

// An oscillator standing at the given accumulator with the selection applied for a cycle.
Oscillator standing(int32_t model, uint8_t control, unsigned pulseWidth, uint32_t accumulator) {
    Oscillator osc;
    osc.setModel(model);
    osc.setPulseWidth(pulseWidth);
    osc.setControl(control);
    osc.setAccumulator(accumulator);
    osc.clock(2);  // frequency 0: the pulse comparison reaches the selector a cycle late
    return osc;
}

}  // namespace

TEST(Oscillator, SingleWaveformsAtGivenAccumulatorValues) {
    struct Case {
        const char* name;
        uint8_t control;
        unsigned pulseWidth;
        uint32_t accumulator;
        uint16_t value;
    };
    const Case cases[] = {
        {"saw mid", 0x20, 0x800, 0x800000, 0x800},
        {"saw top", 0x20, 0x800, 0xFFFFFF, 0xFFF},
        {"saw bottom", 0x20, 0x800, 0x000000, 0x000},
        {"tri peak", 0x10, 0x800, 0x7FFFFF, 0xFFE},
        {"tri end", 0x10, 0x800, 0xFFFFFF, 0x000},
        {"tri rising quarter", 0x10, 0x800, 0x400000, 0x800},
        {"pulse low below the width", 0x40, 0x800, 0x7FFFFF, 0x000},
        {"pulse high from the width on", 0x40, 0x800, 0x800000, 0xFFF},
        {"pulse width 0 always high", 0x40, 0x000, 0x000000, 0xFFF},
        {"pulse width fff", 0x40, 0xFFF, 0xFFEFFF, 0x000},
        {"no waveform", 0x00, 0x800, 0x123456, 0x000},
    };
    for (int32_t model : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " model " << model);
            const Oscillator osc = standing(model, c.control, c.pulseWidth, c.accumulator);
            EXPECT_EQ(osc.waveformValue(), c.value);
        }
    }
}

TEST(Oscillator, CombinedWaveformsNeverExceedTheirComponentsAndThe6581IsThinner) {
    for (unsigned waveform : {3u, 5u, 6u, 7u}) {
        SCOPED_TRACE(waveform);
        int bits6581 = 0;
        int bits8580 = 0;
        for (unsigned index = 0; index < 4096; ++index) {
            const unsigned folded = (index & 0x800) ? (~index & 0x7FF) : (index & 0x7FF);
            const uint16_t tri = static_cast<uint16_t>(folded << 1);
            const uint16_t components = static_cast<uint16_t>(((waveform & 1) ? tri : 0xFFF) & ((waveform & 2) ? index : 0xFFF));
            const uint16_t a = WaveformTables::forModel(0).table(waveform)[index];
            const uint16_t b = WaveformTables::forModel(1).table(waveform)[index];
            ASSERT_EQ(a & ~components, 0) << index;
            ASSERT_EQ(b & ~components, 0) << index;
            bits6581 += __builtin_popcount(a);
            bits8580 += __builtin_popcount(b);
        }
        EXPECT_LT(bits6581, bits8580);
        EXPECT_GT(bits8580, 0);
    }
}

// The shift follows the rise of accumulator bit 19 by two cycles: one to latch, one to shift.
TEST(Oscillator, NoiseShiftsTwoCyclesAfterBit19Rises) {
    Oscillator osc;
    osc.setAccumulator(0);
    osc.setNoiseRegister(0x7FFFFF);
    osc.setFrequency(0x1000);
    osc.setControl(0x80);
    osc.clock(128);  // bit 19 rises on the 128th cycle
    EXPECT_EQ(osc.accumulator(), 0x80000u);
    EXPECT_EQ(osc.noiseRegister(), 0x7FFFFFu);
    osc.clock(1);
    EXPECT_EQ(osc.noiseRegister(), 0x7FFFFFu);
    osc.clock(1);
    EXPECT_EQ(osc.noiseRegister(), 0x7FFFFEu);
    EXPECT_EQ(osc.noiseGenerator().byte(), 0xFE);

    Oscillator run;
    run.setAccumulator(0);
    run.setNoiseRegister(0x7FFFFF);
    run.setFrequency(0xFFFF);
    run.setControl(0x80);
    uint32_t reference = 0x7FFFFF;
    uint32_t acc = 0;
    int pending = 0;
    for (int cycle = 0; cycle < 20000; ++cycle) {
        run.clock(1);
        const uint32_t next = (acc + 0xFFFF) & 0xFFFFFF;
        if (~acc & next & 0x80000) {
            pending = 2;
        } else if (pending != 0 && --pending == 0) {
            reference = lfsrStep(reference);
        }
        acc = next;
        ASSERT_EQ(run.noiseRegister(), reference) << "cycle " << cycle;
    }
    EXPECT_EQ(run.noiseGenerator().byte(), tapsOf(reference));
}

// The test bit does not clear the register at once: it stops the shift in its first phase and the cells
// charge to one over a model-dependent time; its release completes the shift with bit 0 = NOT bit 17.
TEST(Oscillator, TestBitChargesTheNoiseRegisterSlowlyPerModel) {
    for (int32_t model : {0, 1}) {
        SCOPED_TRACE(model);
        Oscillator osc;
        osc.setModel(model);
        osc.setNoiseRegister(0);
        osc.setControl(0x88);
        EXPECT_EQ(osc.accumulator(), 0u);
        osc.clock(NoiseGenerator::chargeCycles(model) - 1);
        EXPECT_EQ(osc.noiseRegister(), 0u);
        osc.clock(1);
        EXPECT_EQ(osc.noiseRegister(), 0x400000u) << "the top cell charges first";
        osc.clock(30000000);
        EXPECT_EQ(osc.noiseRegister(), 0x7FFFFFu);
        osc.setControl(0x80);
        EXPECT_EQ(osc.noiseRegister(), 0x7FFFFEu);
        osc.setControl(0x88);
        osc.setControl(0x80);
        EXPECT_EQ(osc.noiseRegister(), 0x7FFFFCu);
    }
}

// Setting the test bit together with a noise combination whose selector output is low pulls the
// tapped cells low at once; the release shifts them on with the test bit's inverted feedback. A
// program on real chips clears the register so (seven times $F8 then $80), walks it with seventeen
// test bit pulses under noise alone, and reads $7F after one ordinary shift, on either model.
TEST(Oscillator, TestBitWithANoiseCombinationClearsTheTappedCells) {
    struct Case {
        int32_t model;
        uint32_t start;
    };
    for (const Case& c : {Case{0, 0x7FFFFF}, Case{0, 0x2A5A5A}, Case{1, 0x7FFFFF}, Case{1, 0x0}}) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " start " << std::hex << c.start);
        Oscillator osc;
        osc.setModel(c.model);
        osc.setNoiseRegister(c.start);
        osc.setControl(0xF8);
        EXPECT_EQ(osc.noiseRegister(), c.start & ~NoiseGenerator::kTapMask) << "at once";
        osc.clock(6);
        osc.setControl(0x80);
        for (int round = 1; round < 7; ++round) {
            osc.setControl(0xF8);
            osc.clock(6);
            osc.setControl(0x80);
            osc.clock(6);
        }
        EXPECT_EQ(osc.noiseRegister(), 0x000001u) << "zeros shifted through, the last feedback inverted";
        for (int pulse = 0; pulse < 17; ++pulse) {
            osc.setControl(0x88);
            osc.clock(6);
            osc.setControl(0x80);
            osc.clock(6);
        }
        EXPECT_EQ(osc.noiseRegister(), 0x03FFFFu);
        EXPECT_EQ(tapsOf(osc.noiseRegister()), 0x3F);
        EXPECT_EQ(tapsOf(lfsrStep(osc.noiseRegister())), 0x7F);
    }
    // Noise alone under the test bit writes its own cells back: nothing changes.
    Oscillator alone;
    alone.setNoiseRegister(0x2A5A5A);
    alone.setControl(0x88);
    EXPECT_EQ(alone.noiseRegister(), 0x2A5A5Au);
}

// Pulse with noise on a register charged to all ones, pulse width 0 (the pulse is high), the accumulator
// standing: the output loses the taps the noise's grounded low lines drag down, on the 6581 every tap
// unless the test bit drives the pulse ($C8 settles at 252 on a 6581, as a BASIC loop shows). Without a
// clocked shift nothing is written back, as a release into $C0 at frequency 0 leaves the register alone.
TEST(Oscillator, PulseWithNoiseOutputAndNoWritebackWithoutAShift) {
    struct Case {
        int32_t model;
        uint8_t control;
        uint8_t osc3;
    };
    const Case cases[] = {
        {0, 0xC0, 0x00}, {0, 0xC8, 0xFC}, {1, 0xC0, 0xF8}, {1, 0xC8, 0xF8},
        {0, 0x80, 0xFF}, {1, 0x80, 0xFF}, {0, 0x40, 0xFF}, {1, 0x40, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " control " << std::hex << int{c.control});
        Oscillator osc;
        osc.setModel(c.model);
        osc.setControl(0x40);
        osc.clock(1);  // the pulse comparison reaches the selector
        osc.setControl(c.control);
        osc.setNoiseRegister(0x7FFFFF);
        osc.clock(200);
        EXPECT_EQ(osc.readOsc3(), c.osc3);
        EXPECT_EQ(osc.noiseRegister(), 0x7FFFFFu);
    }
}

// A program on real chips (one 6581, one 8580) charges the register, then at frequency $FFFF releases the
// test bit from $88 into a noise selection, reads OSC3 6 cycles later, sets the test bit again at 33 and
// reads at 37, releases into noise alone at 62 and reads from 66 on every 16 cycles (one shift per read).
// With triangle the taps are cleared at once; pulse with noise clears them only through the two clocked
// shifts: all of them on the 6581, the two lowest on the 8580, which puts its register two shifts ahead of
// noise alone.
TEST(Oscillator, PulseWithNoiseWritesBackThroughClockedShiftsPerModel) {
    struct Case {
        int32_t model;
        uint8_t waveform;
        std::array<uint8_t, 12> reads;
    };
    const Case cases[] = {
        {0, 0x8, {0xFE, 0xFC, 0xFC, 0xFC, 0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0}},
        {1, 0x8, {0xFE, 0xFC, 0xFC, 0xFC, 0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0}},
        {0, 0x9, {0x00, 0x00, 0x48, 0x00, 0x90, 0x00, 0x00, 0x21, 0x00, 0x02, 0x00, 0x41}},
        {1, 0x9, {0x00, 0x00, 0x48, 0x00, 0x90, 0x00, 0x00, 0x21, 0x00, 0x02, 0x00, 0x41}},
        {0, 0xC, {0x00, 0x00, 0x48, 0x00, 0x90, 0x00, 0x00, 0x21, 0x00, 0x02, 0x00, 0x41}},
        {1, 0xC, {0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0, 0xE0, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " waveform " << std::hex << int{c.waveform});
        Oscillator osc;
        osc.setModel(c.model);
        osc.setFrequency(0xFFFF);
        osc.setControl(0x88);
        osc.setNoiseRegister(0x7FFFFF);
        std::array<uint8_t, 12> reads{};
        osc.setControl(static_cast<uint8_t>(c.waveform << 4));
        osc.clock(6);
        reads[0] = osc.readOsc3();
        osc.clock(27);
        osc.setControl(static_cast<uint8_t>(c.waveform << 4 | 0x08));
        osc.clock(4);
        reads[1] = osc.readOsc3();
        osc.clock(25);
        osc.setControl(0x80);
        osc.clock(4);
        for (size_t i = 2; i < reads.size(); ++i) {
            reads[i] = osc.readOsc3();
            osc.clock(16);
        }
        EXPECT_EQ(reads, c.reads);
    }
}

// With waveform 0 the selector output floats: it keeps its last value, then its bits leak away.
TEST(Oscillator, FloatingOutputHoldsThenFadesPerModel) {
    for (int32_t model : {0, 1}) {
        SCOPED_TRACE(model);
        Oscillator osc = standing(model, 0x40, 0x000, 0);
        ASSERT_EQ(osc.readOsc3(), 0xFF);
        osc.setControl(0x00);
        osc.clock(WaveformSelector::floatingHoldCycles(model) - 1);
        EXPECT_EQ(osc.readOsc3(), 0xFF);
        osc.clock(1);
        EXPECT_EQ(osc.readOsc3(), 0x7F);
        osc.clock(5000000);
        EXPECT_EQ(osc.readOsc3(), 0x00);
    }
}

// On the 6581 a combined output with bit 11 low clears the accumulator's MSB; the 8580 buffers it.
TEST(Oscillator, CombinedSawtoothPullsThe6581MsbLow) {
    for (int32_t model : {0, 1}) {
        SCOPED_TRACE(model);
        Oscillator osc = standing(model, 0x60, 0xFFF, 0x800000);  // saw+pulse, pulse low
        EXPECT_EQ(osc.accumulator(), model == 0 ? 0x000000u : 0x800000u);
    }
}

TEST(Oscillator, PowerOnAccumulatorSurvivesTheResetLine) {
    Oscillator osc;
    EXPECT_EQ(osc.accumulator(), PhaseAccumulator::kPowerOn);
    osc.setFrequency(0x1234);
    osc.clock(10);
    const uint32_t running = osc.accumulator();
    osc.reset();
    EXPECT_EQ(osc.accumulator(), running);
    EXPECT_EQ(osc.frequency(), 0);
}

TEST(Oscillator, HardSyncAndRingModulationThroughTheChip) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    // Voice 3 two steps short of its MSB rising; voice 1 syncs to it.
    sid->writeRegister(0xD40E, 0x00);
    sid->writeRegister(0xD40F, 0x80);
    sid->voice(2).oscillator.setAccumulator(0x7F0000);
    sid->voice(0).oscillator.setAccumulator(0);
    sid->writeRegister(0xD400, 0x34);
    sid->writeRegister(0xD401, 0x12);
    sid->writeRegister(0xD404, 0x22);  // SAW + SYNC
    sid->clock(1);  // voice 3 to $7F8000
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x1234u);
    sid->clock(1);  // voice 3's MSB rises: voice 1 restarts from zero in the same cycle
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0u);
    sid->clock(3);
    EXPECT_EQ(sid->voice(0).oscillator.accumulator(), 0x1234u * 3);

    // Ring: voice 1's MSB is replaced by MSB XOR NOT voice 3's MSB, so the triangle is inverted while
    // voice 3's accumulator has bit 23 clear.
    auto ring = std::make_unique<SID>(44100.0);
    ring->setVideoMode(0);
    ring->writeRegister(0xD404, 0x14);  // TRI + RING
    Oscillator& v1 = ring->voice(0).oscillator;
    Oscillator& v3 = ring->voice(2).oscillator;
    v3.setAccumulator(0x800000);
    v1.setAccumulator(0x400000);
    EXPECT_EQ(v1.waveformValue(), 0x800);
    v3.setAccumulator(0x000000);
    v1.setAccumulator(0x400000);
    EXPECT_EQ(v1.waveformValue(), 0x7FE);
    ring->writeRegister(0xD404, 0x10);  // ring off: no inversion
    v1.setAccumulator(0x400000);
    EXPECT_EQ(v1.waveformValue(), 0x800);
}

TEST(Oscillator, StateSnapshotRoundTripsAndRefusesImpossibleValues) {
    Oscillator osc;
    osc.setFrequency(0x3456);
    osc.setControl(0xD0);
    osc.clock(7777);
    Oscillator copy;
    copy.setFrequency(0x3456);
    copy.setControl(0xD0);
    ASSERT_TRUE(copy.restoreSnapshot(osc.snapshot()));
    for (int i = 0; i < 20000; ++i) {
        osc.clock(1);
        copy.clock(1);
        ASSERT_EQ(copy.waveformValue(), osc.waveformValue()) << i;
    }
    auto bad = osc.snapshot();
    bad[0] = 0x1000000;
    EXPECT_FALSE(copy.restoreSnapshot(bad));
    bad = osc.snapshot();
    bad[10] = 3;
    EXPECT_FALSE(copy.restoreSnapshot(bad));
}

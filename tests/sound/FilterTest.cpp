#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sound/Filter.h"
#include "sound/SID.h"

TEST(Filter, CutoffCurvePerModel) {
    EXPECT_DOUBLE_EQ(cutoffForRegister(0, 0), 30.0);
    EXPECT_DOUBLE_EQ(cutoffForRegister(1, 0), 30.0);
    EXPECT_DOUBLE_EQ(cutoffForRegister(0, 2047), 10500.0);
    EXPECT_DOUBLE_EQ(cutoffForRegister(1, 2047), 14000.0);
    EXPECT_NEAR(cutoffForRegister(0, 1023), 948.9, 0.05);
    EXPECT_NEAR(cutoffForRegister(1, 1023), 4296.0, 1.0);
    EXPECT_DOUBLE_EQ(cutoffForRegister(0, 5000), 10500.0);  // beyond 11 bits is held at the top
}

TEST(Filter, CoefficientsPerModel) {
    struct Case {
        int32_t model;
        double rate;
        double cutoff;
        double resonance;
        double coefficient;
        double damping;
    };
    const Case cases[] = {
        {0, 44100.0, 1000.0, 0.0, 0.14235538079088136, 1.0},
        {1, 44100.0, 1000.0, 1.0, 0.14235538079088136, 0.0},
        {0, 44100.0, 1000.0, 8.0 / 15.0, 0.14235538079088136, 0.5146572605447587},
        {1, 44100.0, 1000.0, 8.0 / 15.0, 0.14235538079088136, 0.5980720985851258},
        // 8580's top cutoff at a low rate is limited to 0.45 x rate, then the coefficient to 0.99.
        {1, 22050.0, 14000.0, 0.0, 0.99, 1.0},
        // The 6581's cutoff is clamped to 11000 Hz before the coefficient is taken.
        {0, 96000.0, 14000.0, 0.0, 2.0 * std::sin(M_PI * 11000.0 / 96000.0), 1.0},
        {0, 44100.0, 5.0, 0.0, 2.0 * std::sin(M_PI * 30.0 / 44100.0), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " rate " << c.rate << " fc " << c.cutoff);
        Filter f(c.rate);
        f.setModel(c.model);
        f.setCutoff(c.cutoff);
        f.setResonance(c.resonance);
        EXPECT_NEAR(f.coefficient(), c.coefficient, 1e-12);
        EXPECT_NEAR(f.damping(), c.damping, 1e-12);
    }
    Filter noRate(0.0);  // no output rate yet: must not produce NaN
    EXPECT_EQ(noRate.coefficient(), 0.0);
    EXPECT_TRUE(std::isfinite(noRate.process(0.5)));
}

TEST(Filter, ChipDerivesCutoffFromRegistersAndModel) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), 30.0);
    sid->writeRegister(0xD415, 0x07);
    sid->writeRegister(0xD416, 0xFF);
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), 10500.0);
    sid->setModel(1);
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), 14000.0);
    sid->setModel(0);
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), 10500.0);
    sid->writeRegister(0xD415, 0xF8);  // only bits 0-2 of FC low count
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), cutoffForRegister(0, 0x7F8));
    sid->writeRegister(0xD417, 0xF0);
    EXPECT_DOUBLE_EQ(sid->filter().resonance(), 1.0);
    sid->writeRegister(0xD418, 0x5F);
    EXPECT_EQ(sid->filter().modeBits(), 0x05);
}

TEST(Filter, SilentOutputLevelFollowsVolumeOffsetPerModel) {
    struct Case {
        int32_t model;
        uint8_t volume;
        double g;
    };
    for (const Case c : {Case{0, 15, 0.084 / 1.084}, Case{0, 0, -0.06 / 1.06}, Case{1, 15, 0.015 / 1.015}}) {
        auto sid = std::make_unique<SID>(44100.0);
        sid->setVideoMode(0);
        sid->setModel(c.model);
        sid->writeRegister(0xD418, c.volume);
        const double first = sid->nextSample();
        EXPECT_NEAR(first, c.g * 0.9997, 1e-12);
        const double second = sid->nextSample();
        EXPECT_NEAR(second, first * 0.9997, 1e-12);  // the DC blocker lets the step decay
    }
}

namespace {

// RMS of the chip's output after a settling time; with `changes` the RMS of the sample-to-sample
// differences, which ignores the slow decay of a volume offset through the DC blocker. The chip is
// clocked cycle by cycle, as the machine does.
double renderRms(SID& sid, int samples, bool changes = false) {
    int skip = 4410;
    int taken = 0;
    double sum = 0.0;
    double previous = 0.0;
    while (taken < samples) {
        sid.clock(1);
        while (sid.samples().bufferedSamples() > 0) {
            const double s = sid.samples().pullSample();
            const double x = changes ? s - previous : s;
            previous = s;
            if (skip > 0) {
                --skip;
            } else if (taken < samples) {
                sum += x * x;
                ++taken;
            }
        }
    }
    return std::sqrt(sum / samples);
}

std::unique_ptr<SID> pulseVoice(bool filtered, uint8_t filterMode, bool voice3) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    const uint16_t base = voice3 ? 0xD40E : 0xD400;
    const uint16_t freq = static_cast<uint16_t>(1000.0 * 16777216.0 / 1022727.0);
    sid->writeRegister(base + 0, freq & 0xFF);
    sid->writeRegister(base + 1, freq >> 8);
    sid->writeRegister(base + 3, 0x08);
    sid->writeRegister(base + 5, 0x00);
    sid->writeRegister(base + 6, 0xF0);
    sid->writeRegister(base + 4, 0x41);
    // Cutoff register for about 200 Hz on the 6581.
    uint32_t fc = 0;
    while (cutoffForRegister(0, fc) < 200.0) ++fc;
    sid->writeRegister(0xD415, fc & 7);
    sid->writeRegister(0xD416, static_cast<uint8_t>(fc >> 3));
    sid->writeRegister(0xD417, filtered ? (voice3 ? 0x04 : 0x01) : 0x00);
    sid->writeRegister(0xD418, static_cast<uint8_t>(filterMode | 0x0F));
    return sid;
}

}  // namespace

TEST(Filter, LowPassAttenuatesAPulseAndRoutingRules) {
    auto direct = pulseVoice(false, 0x10, false);
    auto lowPass = pulseVoice(true, 0x10, false);
    auto highPass = pulseVoice(true, 0x40, false);
    auto noMode = pulseVoice(true, 0x00, false);
    const double directRms = renderRms(*direct, 22050);
    const double lowRms = renderRms(*lowPass, 22050);
    EXPECT_GT(directRms, 0.1);
    EXPECT_LT(lowRms, directRms * 0.35);
    EXPECT_GT(renderRms(*highPass, 22050), lowRms);
    // Routed to the filter with no mode bit: silent, though the integrators keep moving.
    EXPECT_LT(renderRms(*noMode, 22050, true), 1e-4);
    EXPECT_NE(noMode->filter().lowPass(), 0.0);

    // Voice 3 off silences an unfiltered voice 3 only.
    auto v3direct = pulseVoice(false, 0x90, true);
    auto v3filtered = pulseVoice(true, 0x90, true);
    EXPECT_LT(renderRms(*v3direct, 22050, true), 1e-4);
    EXPECT_GT(renderRms(*v3filtered, 22050, true), 1e-3);
}

#include "sound/WaveformSelector.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/SidModelProfile.h"

namespace {

// Pulse with noise: the output lines the weak pull takes low (the 6581's pulse holds only while the
// test bit drives it).
constexpr uint16_t kWeakOutput6581Test = 0xFC0;
constexpr uint16_t kWeakOutput8580 = 0xF80;
// Cycles a floating output holds before a bit leaks away, first and then per further bit.
constexpr uint32_t kFloatingHold6581 = 54000;
constexpr uint32_t kFloatingFade6581 = 1400;
constexpr uint32_t kFloatingHold8580 = 800000;
constexpr uint32_t kFloatingFade8580 = 50000;

// The DAC's transfer per model, so the per-sample path needs no pow(). Built once, never changed.
struct DacCurve {
    std::array<double, 4096> level{};

    explicit DacCurve(int32_t model) {
        const SidModelProfile& p = SidModelProfile::forModel(model);
        for (int v = 0; v < 4096; ++v) {
            const double x = v / 4095.0;
            const double shaped = model == 1 ? x : std::pow(x, p.dacExponent);
            level[v] = std::clamp(2.0 * shaped - 1.0 + (model == 1 ? 0.0 : p.dacOffset), -1.0, 1.0);
        }
    }
};

const DacCurve& dacFor(int32_t model) {
    static const DacCurve mos6581(0);
    static const DacCurve mos8580(1);
    return model == 1 ? mos8580 : mos6581;
}

}  // namespace

uint32_t WaveformSelector::floatingHoldCycles(int32_t model) {
    return model == 1 ? kFloatingHold8580 : kFloatingHold6581;
}

void WaveformSelector::select(unsigned waveform, bool ringMode, bool test) {
    const unsigned old = waveform_;
    waveform_ = static_cast<uint8_t>(waveform);
    ringMode_ = ringMode;
    test_ = test;
    update();
    if (waveform_ != old && waveform_ == 0) {
        floatingTtl_ = floatingHoldCycles(model_);
    }
}

void WaveformSelector::setModel(int32_t model) {
    model_ = model == 1 ? 1 : 0;
    tables_ = &WaveformTables::forModel(model_);
    update();
}

void WaveformSelector::update() {
    // Noise alone passes the noise through an all-ones selection (table 4 is the high pulse).
    selection_ = tables_->table((waveform_ & 7) ? waveform_ : 4).data();
    pulseMask_ = (waveform_ & 4) ? 0 : 0xFFF;
    noiseMask_ = (waveform_ & 8) ? 0 : 0xFFF;
    feedsBack_ = waveform_ > 8 || (model_ != 1 && (waveform_ & 2) && (waveform_ & 5));
    sideEffects_ = feedsBack_ || (model_ == 1 && (waveform_ & 3));
    // The pull is weak: it shows in the output, but it overwrites noise cells only while a clocked
    // shift holds them open. The 6581's pulse gives way entirely unless the test bit drives it; the
    // 8580's holds all but the lowest taps.
    weakOutput_ = 0xFFF;
    if ((waveform_ & 0xC) == 0xC) {
        weakOutput_ = model_ == 1 ? kWeakOutput8580 : test_ ? kWeakOutput6581Test : 0;
    }
}

void WaveformSelector::skipFloating(uint64_t cycles) {
    while (floatingTtl_ != 0 && cycles >= floatingTtl_) {
        cycles -= floatingTtl_;
        floatingTtl_ = 0;
        fadeFloatingOutput();
    }
    if (floatingTtl_ != 0) {
        floatingTtl_ -= static_cast<uint32_t>(cycles);
    }
}

void WaveformSelector::latchOsc3(uint16_t selected, uint16_t mask) {
    if (model_ == 1 && (waveform_ & 3)) {
        osc3_ = triSawPipeline_ & mask;
        triSawPipeline_ = selected;
    } else {
        osc3_ = output_;
    }
}

void WaveformSelector::fadeFloatingOutput() {
    output_ &= output_ >> 1;
    osc3_ = output_;
    if (output_ != 0) {
        floatingTtl_ = model_ == 1 ? kFloatingFade8580 : kFloatingFade6581;
    }
}

void WaveformSelector::reset() {
    setPulseWidth(0);
    pulseOutput_ = 0;
    floatingTtl_ = floatingHoldCycles(model_);
}

void WaveformSelector::powerOn() {
    output_ = 0;
    osc3_ = 0;
    triSawPipeline_ = 0;
}

void WaveformSelector::restore(uint32_t floatingTtl, uint16_t output, uint16_t osc3, uint16_t triSawPipeline,
                               uint16_t pulse) {
    floatingTtl_ = floatingTtl;
    output_ = output;
    osc3_ = osc3;
    triSawPipeline_ = triSawPipeline;
    pulseOutput_ = pulse;
}

double WaveformSelector::dacLevel() const {
    if (waveform_ == 0) {
        return 0.0;
    }
    return dacFor(model_).level[output_];
}

#include "sound/Oscillator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/SidModelProfile.h"

namespace {

constexpr double kAccumulatorRange = 16777216.0;  // 2^24

int waveformBitCount(uint8_t control) {
    return ((control >> 4) & 1) + ((control >> 5) & 1) + ((control >> 6) & 1) + ((control >> 7) & 1);
}

// Per-model lookup of the combined-waveform shaping and the DAC curve, so the per-sample path needs
// no pow(). Built once on first use and never changed.
struct ModelCurves {
    std::array<uint16_t, 4096> combined{};
    std::array<uint16_t, 4096> noiseCombined{};
    std::array<double, 4096> dac{};

    explicit ModelCurves(int32_t model) {
        const SidModelProfile& p = SidModelProfile::forModel(model);
        for (int v = 0; v < 4096; ++v) {
            const double x = v / 4095.0;
            combined[v] = static_cast<uint16_t>(std::clamp(std::pow(x, p.combinedGamma) * p.combinedGain, 0.0, 1.0) * 4095.0);
            noiseCombined[v] =
                static_cast<uint16_t>(std::clamp(std::pow(x, p.noiseCombinedGamma) * p.noiseCombinedGain, 0.0, 1.0) * 4095.0);
            const double level = model == 1 ? x : std::pow(x, p.dacExponent);
            dac[v] = std::clamp(2.0 * level - 1.0 + (model == 1 ? 0.0 : p.dacOffset), -1.0, 1.0);
        }
    }
};

const ModelCurves& curvesFor(int32_t model) {
    static const ModelCurves mos6581(0);
    static const ModelCurves mos8580(1);
    return model == 1 ? mos8580 : mos6581;
}

}  // namespace

Oscillator::Oscillator(double sampleRate) : sampleRate_(sampleRate) {}

void Oscillator::setFrequency(uint16_t f) {
    frequency_ = f;
    frequencyHz_ = f * clockHz_ / kAccumulatorRange;
}

void Oscillator::setPulseWidth(unsigned pw) {
    pulseWidth_ = (pw & 0xFFF) / 4096.0;
    pulseThreshold_ = (pw & 0xFFF) << 12;
}

void Oscillator::setControl(uint8_t c) {
    if (!(control_ & kTest) && (c & kTest)) {
        accumulator_ = 0;
        wrapped_ = false;
        noiseRegister_ = kNoiseReset;
    }
    control_ = c;
}

void Oscillator::reset() {
    accumulator_ = 0;
    wrapped_ = false;
    noiseRegister_ = kNoiseReset;
}

void Oscillator::setClock(double hz) {
    clockHz_ = hz;
    frequencyHz_ = frequency_ * clockHz_ / kAccumulatorRange;
}

void Oscillator::setAccumulator(uint32_t a) {
    accumulator_ = a & kAccumulatorMask;
}

void Oscillator::setPhase(double p) {
    if (!std::isfinite(p)) {
        p = 0.0;
    }
    const double fraction = p - std::floor(p);
    accumulator_ = static_cast<uint32_t>(std::clamp(fraction, 0.0, 0.999999999) * kAccumulatorRange);
}

uint16_t Oscillator::triangle() const {
    uint16_t t = (accumulator_ >> 11) & 0xFFF;
    if (accumulator_ & 0x800000) {
        t ^= 0xFFF;
    }
    if ((control_ & kRing) && ringSource_ != nullptr && (ringSource_->accumulator_ & 0x800000)) {
        t ^= 0xFFF;
    }
    return t;
}

uint16_t Oscillator::pulse() const {
    return accumulator_ < pulseThreshold_ ? 0xFFF : 0;
}

uint8_t Oscillator::noiseByte() const {
    const uint32_t r = noiseRegister_;
    return static_cast<uint8_t>(((r >> 20) & 1) << 7 | ((r >> 18) & 1) << 6 | ((r >> 14) & 1) << 5 |
                                ((r >> 11) & 1) << 4 | ((r >> 9) & 1) << 3 | ((r >> 5) & 1) << 2 |
                                ((r >> 2) & 1) << 1 | (r & 1));
}

uint16_t Oscillator::noise() const {
    const uint16_t b = noiseByte();
    return static_cast<uint16_t>((b << 4) | (b >> 4));
}

uint16_t Oscillator::waveformValue() const {
    if (control_ < kTriangle) {
        return 0;
    }
    const bool tri = control_ & kTriangle;
    const bool saw = control_ & kSawtooth;
    const bool pul = control_ & kPulse;
    uint16_t v = 0;
    if (tri || saw) {
        if (tri && saw) {
            v = triangle() & sawtooth();
        } else {
            v = tri ? triangle() : sawtooth();
        }
        if (pul && pulse() == 0) {
            v = 0;
        }
    } else if (pul) {
        v = pulse();
    }
    if (control_ & kNoise) {
        v = (control_ & (kTriangle | kSawtooth | kPulse)) ? (v & noise()) : noise();
    }
    return v;
}

uint16_t Oscillator::shapedValue() const {
    const uint16_t v = waveformValue();
    if (waveformBitCount(control_) < 2) {
        return v;
    }
    const ModelCurves& curves = curvesFor(model_);
    return (control_ & kNoise) ? curves.noiseCombined[v] : curves.combined[v];
}

double Oscillator::dacLevel() const {
    if (control_ < kTriangle) {
        return 0.0;
    }
    return curvesFor(model_).dac[shapedValue()];
}

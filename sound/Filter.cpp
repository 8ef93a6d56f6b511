/*
 * Turns the cutoff register into hertz and runs a two-integrator filter one sample at a time. The
 * setters for model, rate, cutoff and resonance keep the raw value and recompute the coefficients,
 * so they may be called in any order, and the model's limits apply only to the derived values.
 * process() works from those cached values and advances the integrators, whose state carries over
 * to the next sample.
 */
#include "sound/Filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "sound/SidModelProfile.h"

namespace {

// Measured-style cutoff curves at x = 0.0, 0.1, ... 1.0 of the register range.
constexpr std::array<double, 11> kCurve6581{30, 55, 100, 220, 500, 950, 1700, 3000, 5000, 7600, 10500};
constexpr std::array<double, 11> kCurve8580{30, 350, 850, 1600, 2800, 4300, 6100, 8000, 10000, 12200, 14000};

double sanitize(double v, double lo, double hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0;
}

}  // namespace

double cutoffForRegister(int32_t model, uint32_t fc) {
    const double x = std::min(fc / 2047.0, 1.0);
    if (x <= 0.0) {
        return 30.0;
    }
    const auto& curve = model == 1 ? kCurve8580 : kCurve6581;
    for (size_t i = 1; i < curve.size(); ++i) {
        const double xi = i / 10.0;
        if (x <= xi) {
            const double x0 = (i - 1) / 10.0;
            // Linear between neighbouring points: register 1024 gives x of about 0.5002, so on the
            // 6581 the result is 950 + 750 * 0.0024, about 952 Hz.
            return curve[i - 1] + (curve[i] - curve[i - 1]) * (x - x0) / (xi - x0);
        }
    }
    return curve.back();
}

Filter::Filter(double sampleRate) : sampleRate_(sampleRate) {
    updateCoefficients();
}

void Filter::setModel(int32_t model) {
    model_ = model;
    updateCoefficients();
}

void Filter::setSampleRate(double rate) {
    sampleRate_ = rate;
    updateCoefficients();
}

void Filter::setCutoff(double hz) {
    cutoffHz_ = hz;
    updateCoefficients();
}

void Filter::setResonance(double r) {
    resonance_ = r;
    updateCoefficients();
}

void Filter::clearState() {
    lowPass_ = 0.0;
    bandPass_ = 0.0;
    highPass_ = 0.0;
    dcLevel_ = 0.0;
    modeBits_ = 0;
    updateCoefficients();
}

void Filter::restore(double lowPass, double bandPass, double highPass, double dcLevel) {
    lowPass_ = sanitize(lowPass, -1.0, 1.0);
    bandPass_ = sanitize(bandPass, -1.0, 1.0);
    // The high-pass value is recomputed from the integrators before it is used; bound it all the same.
    highPass_ = sanitize(highPass, -4.0, 4.0);
    dcLevel_ = sanitize(dcLevel, -4.0, 4.0);
}

void Filter::updateCoefficients() {
    const SidModelProfile& p = SidModelProfile::forModel(model_);
    drive_ = 1.0 + p.filterDrive;
    asymmetry_ = p.filterAsymmetry;
    // Written as a negation so that a NaN rate lands here too.
    if (!(sampleRate_ > 0.0)) {
        // No output rate yet: the filter cannot step, so it passes nothing.
        coefficient_ = 0.0;
    } else {
        const double c = std::clamp(cutoffHz_, p.cutoffMin, p.cutoffMax);
        // Stopping at 0.45 of the rate keeps the sine's argument below pi / 2, where it still
        // rises with the cutoff.
        const double f = std::min(0.45 * sampleRate_, c);
        coefficient_ = std::clamp(2.0 * std::sin(std::numbers::pi * f / sampleRate_), 0.0, 0.99);
    }
    const double r = std::clamp(resonance_, 0.0, 1.0);
    // Full resonance leaves no damping whatever the exponent; the clamps in process() then bound
    // the ringing.
    damping_ = std::clamp(1.0 - std::pow(r, p.resonanceExponent), 0.0, 1.0);
}

double Filter::process(double x) {
    double u;
    if (model_ == 1) {
        u = std::tanh(drive_ * x);
    } else {
        const double a = drive_ * x;
        u = std::tanh(a + asymmetry_ * a * std::fabs(a));
    }
    // The high-pass uses the previous sample's integrators, then the band-pass takes the new
    // high-pass and the low-pass the new band-pass; reordering these steps changes the filter's
    // response.
    highPass_ = u - lowPass_ - damping_ * bandPass_;
    bandPass_ = std::clamp(bandPass_ + coefficient_ * highPass_, -1.0, 1.0);
    lowPass_ = std::clamp(lowPass_ + coefficient_ * bandPass_, -1.0, 1.0);
    double out = 0.0;
    if (modeBits_ & kLowPass) out += lowPass_;
    if (modeBits_ & kBandPass) out += bandPass_;
    if (modeBits_ & kHighPass) out += highPass_;
    // A slow running average, moving a thousandth of the way per sample, is subtracted to remove
    // DC.
    dcLevel_ = 0.999 * dcLevel_ + (1.0 - 0.999) * out;
    return std::clamp(out - dcLevel_, -1.0, 1.0);
}

#pragma once

#include <cstdint>

// Cutoff in Hz of the 11-bit cutoff register (0-2047) on the given model.
double cutoffForRegister(int32_t model, uint32_t fc);

// State-variable filter with a saturating input stage; low-, band- and high-pass outputs summed by the
// mode bits.
class Filter {
public:
    static constexpr uint8_t kLowPass = 0x01;
    static constexpr uint8_t kBandPass = 0x02;
    static constexpr uint8_t kHighPass = 0x04;

    explicit Filter(double sampleRate = 44100.0);
    virtual ~Filter() = default;

    void setModel(int32_t model);
    void setSampleRate(double rate);
    void setCutoff(double hz);
    void setResonance(double r);
    void setModeBits(uint8_t bits) { modeBits_ = bits & 7; }
    void clearState();
    double process(double x);
    // State loading; values outside the integrators' range are clamped.
    void restore(double lowPass, double bandPass, double highPass, double dcLevel);

    int32_t model() const { return model_; }
    double sampleRate() const { return sampleRate_; }
    double cutoffHz() const { return cutoffHz_; }
    double resonance() const { return resonance_; }
    double coefficient() const { return coefficient_; }
    double damping() const { return damping_; }
    double lowPass() const { return lowPass_; }
    double bandPass() const { return bandPass_; }
    double highPass() const { return highPass_; }
    double dcLevel() const { return dcLevel_; }
    uint8_t modeBits() const { return modeBits_; }

private:
    void updateCoefficients();

    int32_t model_ = 0;
    double sampleRate_;
    double cutoffHz_ = 1000.0;
    double resonance_ = 0.0;
    double coefficient_ = 0.0;
    double damping_ = 1.0;
    double lowPass_ = 0.0;
    double bandPass_ = 0.0;
    double highPass_ = 0.0;
    double dcLevel_ = 0.0;
    uint8_t modeBits_ = 0;
    // Input-stage constants of the model, cached so the per-sample path needs no profile lookup.
    double drive_ = 1.18;
    double asymmetry_ = 0.06;
};

#pragma once

#include <cstdint>

// One voice's tone generator: the 24-bit phase accumulator, the 23-bit noise shift register and the
// control byte, turned into a 12-bit waveform value and a DAC level.
class Oscillator {
public:
    static constexpr uint8_t kGate = 0x01;
    static constexpr uint8_t kSync = 0x02;
    static constexpr uint8_t kRing = 0x04;
    static constexpr uint8_t kTest = 0x08;
    static constexpr uint8_t kTriangle = 0x10;
    static constexpr uint8_t kSawtooth = 0x20;
    static constexpr uint8_t kPulse = 0x40;
    static constexpr uint8_t kNoise = 0x80;
    static constexpr uint32_t kNoiseReset = 0x7FFFFF;
    static constexpr uint32_t kAccumulatorMask = 0xFFFFFF;
    // The noise register is clocked when this accumulator bit rises: sixteen times per period.
    static constexpr uint32_t kNoiseClockBit = 0x080000;

    explicit Oscillator(double sampleRate = 44100.0);
    virtual ~Oscillator() = default;

    // Advance by whole machine cycles; runs for every cycle of the machine, so it is inline.
    void clock(uint32_t cycles) {
        if (cycles == 1) {
            clockOne();
        } else {
            clockMany(cycles);
        }
    }
    // The general step (any count, test bit, hard sync).
    void clockMany(uint32_t cycles) {
        if (cycles == 0) {
            return;
        }
        if (control_ & kTest) {
            accumulator_ = 0;
            wrapped_ = false;
            noiseRegister_ = kNoiseReset;
            return;
        }
        wrapped_ = false;
        // The source's wrap flag is fixed for the whole call, so a hard sync holds the accumulator at
        // the frequency value for every cycle of it; only the first cycle can move bit 19.
        if ((control_ & kSync) && syncSource_ != nullptr && syncSource_->wrapped_) {
            const uint32_t old = accumulator_;
            accumulator_ = frequency_;
            if (~old & accumulator_ & kNoiseClockBit) {
                shiftNoise();
            }
            return;
        }
        uint32_t acc = accumulator_;
        for (uint32_t i = 0; i < cycles; ++i) {
            const uint32_t old = acc;
            acc = (acc + frequency_) & kAccumulatorMask;
            wrapped_ |= acc < old;
            if (~old & acc & kNoiseClockBit) {
                shiftNoise();
            }
        }
        accumulator_ = acc;
    }
    // clock(1): the machine clocks the chip one cycle at a time, so the plain step skips the loop.
    void clockOne() {
        if (control_ & (kTest | kSync)) {
            clockMany(1);
            return;
        }
        const uint32_t old = accumulator_;
        const uint32_t acc = (old + frequency_) & kAccumulatorMask;
        wrapped_ = acc < old;
        if (~old & acc & kNoiseClockBit) {
            shiftNoise();
        }
        accumulator_ = acc;
    }
    void setFrequency(uint16_t f);
    void setPulseWidth(unsigned pw);
    void setControl(uint8_t c);
    void reset();
    void setClock(double hz);
    void setSampleRate(double rate) { sampleRate_ = rate; }
    void setModel(int32_t model) { model_ = model; }
    void setAccumulator(uint32_t a);
    void setPhase(double p);
    void setWrapped(bool w) { wrapped_ = w; }
    void setNoiseRegister(uint32_t r) { noiseRegister_ = r & kNoiseReset; }
    void setSyncSource(const Oscillator* source) { syncSource_ = source; }
    void setRingSource(const Oscillator* source) { ringSource_ = source; }
    const Oscillator* syncSource() const { return syncSource_; }
    const Oscillator* ringSource() const { return ringSource_; }

    // The waveform selected by the control byte before combined-waveform shaping.
    uint16_t waveformValue() const;
    // The value after the model's combined-waveform shaping; what the DAC and OSC3 see.
    uint16_t shapedValue() const;
    uint8_t readOsc3() const { return static_cast<uint8_t>(shapedValue() >> 4); }
    double dacLevel() const;

    uint16_t sawtooth() const { return static_cast<uint16_t>(accumulator_ >> 12); }
    uint16_t triangle() const;
    uint16_t pulse() const;
    uint16_t noise() const;
    uint8_t noiseByte() const;

    uint32_t accumulator() const { return accumulator_; }
    uint32_t noiseRegister() const { return noiseRegister_; }
    uint16_t frequency() const { return frequency_; }
    uint8_t control() const { return control_; }
    bool wrapped() const { return wrapped_; }
    // Position in the period, accumulator / 2^24, in [0, 1).
    double phase() const { return accumulator_ * (1.0 / 16777216.0); }
    double pulseWidth() const { return pulseWidth_; }
    double frequencyHz() const { return frequencyHz_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }
    int32_t model() const { return model_; }

private:
    void shiftNoise() {
        const uint32_t r = noiseRegister_;
        noiseRegister_ = ((r << 1) & kNoiseReset) | (((r >> 22) ^ (r >> 17)) & 1);
    }

    const Oscillator* syncSource_ = nullptr;
    const Oscillator* ringSource_ = nullptr;
    int32_t model_ = 0;
    uint32_t noiseRegister_ = kNoiseReset;
    double sampleRate_;
    double clockHz_ = 0.0;
    double frequencyHz_ = 0.0;
    double pulseWidth_ = 0.5;
    uint32_t pulseThreshold_ = 0x800000;
    bool wrapped_ = false;
    uint8_t control_ = 0;
    uint32_t accumulator_ = 0;
    uint16_t frequency_ = 0;
};

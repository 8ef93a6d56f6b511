#pragma once

#include <array>
#include <cstdint>

#include "sound/WaveformTables.h"

// One voice's tone generator: the 24-bit phase accumulator, the 23-bit noise shift register with its
// two-phase shift, and the waveform selector whose 12-bit output feeds the DAC and, for voice 3, OSC3.
//
// A cycle is three steps, run by the chip for all voices in turn: clock() moves the accumulator and
// the noise pipeline, synchronize() applies hard sync from the source's rising MSB, and
// updateOutput() recomputes the selector output (with the noise writeback and the 6581's MSB
// pull-down). The noise shift is two cycles behind the rise of accumulator bit 19: phase one latches
// the register, phase two shifts the latch in. While the test bit is set, phase one repeats every cycle
// and the register's bits slowly charge to one; releasing the test bit runs phase two.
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
    // The accumulator's value at power-on: the odd bits are stored inverted, so all-ones cells read so.
    static constexpr uint32_t kPowerOnAccumulator = 0x555555;
    // The noise register is clocked when this accumulator bit rises: sixteen times per period.
    static constexpr uint32_t kNoiseClockBit = 0x080000;
    // The register bits the noise output taps, lowest first; output bit 4 + i comes from kNoiseTaps[i].
    static constexpr uint32_t kNoiseTapMask = 0x144A25;

    explicit Oscillator(double sampleRate = 44100.0);
    virtual ~Oscillator() = default;

    // Accumulator and noise pipeline for one cycle.
    void clock() {
        if (test_) {
            clockUnderTest();
            return;
        }
        const uint32_t old = accumulator_;
        accumulator_ = (old + frequency_) & kAccumulatorMask;
        const uint32_t rising = ~old & accumulator_;
        msbRising_ = rising & 0x800000;
        if (rising & kNoiseClockBit) {
            shiftPipeline_ = 2;
        } else if (shiftPipeline_ != 0) {
            advanceShiftPipeline();
        }
    }
    // Hard sync: the source's MSB rose this cycle. Runs after every voice's clock().
    void synchronize() {
        // A source that is itself being reset by sync this cycle passes no sync on.
        const Oscillator* s = syncSource_;
        if (syncEnabled_ && s->msbRising_ && !(s->syncEnabled_ && s->syncSource_->msbRising_)) {
            accumulator_ = 0;
        }
    }
    // The selector output after this cycle's accumulator; runs after every voice's synchronize().
    void updateOutput() {
        if (waveform_ != 0) {
            const bool ringFlip = ringMode_ && !(ringSource_->accumulator_ & 0x800000);
            const unsigned index = ((accumulator_ ^ (ringFlip ? 0x800000u : 0u)) >> 12) & 0xFFF;
            const uint16_t selected = selection_[index];
            const uint16_t mask = static_cast<uint16_t>((pulseMask_ | pulseOutput_) & (noiseMask_ | noiseOutput_));
            output_ = selected & mask;
            if (sideEffects_) {
                finishOutput(selected, mask);
            } else {
                osc3_ = output_;
            }
        } else if (floatingTtl_ != 0 && --floatingTtl_ == 0) {
            fadeFloatingOutput();
        }
        // The test bit holds the pulse high; the comparison reaches the selector a cycle later.
        pulseOutput_ = (test_ || (accumulator_ >> 12) >= pulseWidthValue_) ? 0xFFF : 0;
    }

    // Runs whole cycles on this oscillator alone (no sync partner involved); used by tests and tools.
    void clock(uint32_t cycles) {
        for (uint32_t i = 0; i < cycles; ++i) {
            clock();
            synchronize();
            updateOutput();
        }
    }

    // Whether skip() may stand in for whole cycles: the selector output feeds nothing back into the
    // accumulator or the noise register, and no shift is under way.
    bool skippable() const { return !feedsBack_ && shiftPipeline_ == 0; }
    // The selection's output rewrites the accumulator or the noise register every cycle.
    bool feedsBack() const { return feedsBack_; }
    // Cycles before the accumulator's MSB rises (the cycle a sync target is reset), or 0 when it never
    // will while the accumulator stands still.
    uint64_t cyclesToMsbRise() const { return test_ ? 0 : cyclesToRise(accumulator_, frequency_, 23); }
    // Whether this oscillator's MSB rise in the coming cycle would reach its sync target: under the test
    // bit a rise flag once raised stays raised.
    bool heldMsbRise() const { return test_ && msbRising_; }
    // The state that the given whole cycles leave behind, without the selector's output on the way;
    // requires skippable() and no sync reset inside the stretch. The selector output is settled by the
    // cycles run after it.
    void skip(uint64_t cycles);

    void setFrequency(uint16_t f);
    void setPulseWidth(unsigned pw);
    void setControl(uint8_t c);
    // Power-on: the accumulator and registers as a fresh chip has them.
    void powerOn();
    // The chip's reset line: clears the control state; like the test bit it stops the accumulator and
    // ends in shift phase two, but it leaves the accumulator value alone.
    void reset();
    void setClock(double hz);
    void setSampleRate(double rate) { sampleRate_ = rate; }
    void setModel(int32_t model);
    void setAccumulator(uint32_t a);
    void setPhase(double p);
    void setWrapped(bool w) { msbRising_ = w; }
    void setNoiseRegister(uint32_t r);
    void setSyncSource(const Oscillator* source) { syncSource_ = source; }
    void setRingSource(const Oscillator* source) { ringSource_ = source; }
    const Oscillator* syncSource() const { return syncSource_; }
    const Oscillator* ringSource() const { return ringSource_; }

    // The selector's current output, as the DAC sees it.
    uint16_t waveformValue() const { return waveform_ == 0 ? 0 : output_; }
    uint16_t shapedValue() const { return waveformValue(); }
    // What OSC3 latches: the output as it stood at the start of the cycle (the 8580 delays tri/saw
    // by half a cycle, which shows here as one cycle).
    uint8_t readOsc3() const { return static_cast<uint8_t>(osc3_ >> 4); }
    double dacLevel() const;

    uint16_t sawtooth() const { return static_cast<uint16_t>(accumulator_ >> 12); }
    uint16_t triangle() const;
    uint16_t pulse() const { return pulseOutput_; }
    uint16_t noise() const { return noiseOutput_; }
    uint8_t noiseByte() const { return static_cast<uint8_t>(noiseOutput_ >> 4); }

    uint32_t accumulator() const { return accumulator_; }
    uint32_t noiseRegister() const { return noiseRegister_; }
    uint16_t frequency() const { return frequency_; }
    uint8_t control() const { return control_; }
    bool wrapped() const { return msbRising_; }
    double phase() const { return accumulator_ * (1.0 / 16777216.0); }
    double pulseWidth() const { return pulseWidth_; }
    double frequencyHz() const { return frequencyHz_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }
    int32_t model() const { return model_; }

    // The cycle-level state beyond the registers, for save states; restore refuses values the chip
    // cannot hold and then changes nothing.
    static constexpr int kSnapshotSize = 12;
    std::array<uint32_t, kSnapshotSize> snapshot() const;
    bool restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s);

    // Cycles the noise register charges under the test bit before its next bit rises to one.
    static uint32_t noiseChargeCycles(int32_t model);
    // Cycles a selector output is held with no waveform before its bits start to fade.
    static uint32_t floatingHoldCycles(int32_t model);
    // The selector level written into the latched noise register when shift phase two runs while the
    // selection changes from one waveform set to another (the combined outputs short the register's
    // cells); $FFF writes nothing.
    static uint16_t releaseWriteback(int32_t model, unsigned fromWaveform, unsigned toWaveform);
    // The noise register after the selector output's zero bits were written into its tapped cells.
    static uint32_t writeBack(uint32_t noiseRegister, uint16_t output);

private:
    static uint64_t cyclesToRise(uint32_t accumulator, uint16_t frequency, int bit);
    void skipUnderTest(uint64_t cycles);
    void skipFloating(uint64_t cycles);
    void clockUnderTest();
    void advanceShiftPipeline();
    void shiftPhaseTwo(uint16_t writeback);
    void chargeNoiseRegister();
    void selectOutput();
    void finishOutput(uint16_t selected, uint16_t mask);
    void finishNoiseCombination();
    void updateSelection();
    void fadeFloatingOutput();
    void updateNoiseOutput();

    const Oscillator* syncSource_ = nullptr;
    const Oscillator* ringSource_ = nullptr;
    const WaveformTables* tables_ = nullptr;
    // The current selection's table, and the masks that let pulse and noise through only when chosen.
    const uint16_t* selection_ = nullptr;
    uint16_t pulseMask_ = 0xFFF;
    uint16_t noiseMask_ = 0xFFF;
    // Pulse with noise: the bits the weak pull clears in the output, and in the cells of a clocked shift.
    uint16_t weakOutput_ = 0xFFF;
    uint16_t weakWriteback_ = 0xFFF;
    bool ringMode_ = false;
    // The 8580's tri/saw delay, the 6581's MSB pull-down or noise writeback apply.
    bool sideEffects_ = false;
    // The side effects that change the accumulator or the noise register (all but the 8580's delay).
    bool feedsBack_ = false;
    int32_t model_ = 0;
    uint32_t accumulator_ = kPowerOnAccumulator;
    uint32_t noiseRegister_ = kNoiseReset;
    uint32_t noiseLatch_ = kNoiseReset;
    uint32_t pulseWidthValue_ = 0;
    uint32_t floatingTtl_ = 0;
    uint32_t chargeTtl_ = 0;
    uint16_t noiseOutput_ = 0xFFF;
    uint16_t output_ = 0;
    uint16_t osc3_ = 0;
    uint16_t triSawPipeline_ = 0;
    uint16_t pulseOutput_ = 0;
    uint16_t frequency_ = 0;
    uint8_t control_ = 0;
    uint8_t waveform_ = 0;
    uint8_t shiftPipeline_ = 0;
    bool msbRising_ = false;
    bool test_ = false;
    bool syncEnabled_ = false;
    bool testOrReset_ = false;
    double sampleRate_;
    double clockHz_ = 0.0;
    double frequencyHz_ = 0.0;
    double pulseWidth_ = 0.0;
};

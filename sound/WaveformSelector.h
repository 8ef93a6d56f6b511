#pragma once

#include <cstdint>

#include "sound/WaveformTables.h"

// A voice's waveform selector: the combined-waveform table of the current selection indexed by the
// accumulator, ANDed with the pulse comparator and the noise taps, giving the 12-bit output that feeds
// the DAC and, for voice 3, OSC3. With no waveform selected the output floats and its bits leak away.
// The pulse comparison reaches the selector a cycle after the accumulator moved.
class WaveformSelector {
public:
    WaveformSelector() : tables_(&WaveformTables::forModel(0)) {}

    // The selection's table entry for the accumulator's index.
    uint16_t selected(unsigned index) const { return selection_[index]; }
    // The lines pulse and noise let through when chosen.
    uint16_t mask(uint16_t noise) const {
        return static_cast<uint16_t>((pulseMask_ | pulseOutput_) & (noiseMask_ | noise));
    }
    // Drives the output; true when the selection has side effects still to apply.
    bool drive(uint16_t selected, uint16_t mask) {
        output_ = selected & mask;
        if (sideEffects_) {
            return true;
        }
        osc3_ = output_;
        return false;
    }
    // A cycle with no waveform selected.
    void holdFloating() {
        if (floatingTtl_ != 0 && --floatingTtl_ == 0) {
            fadeFloatingOutput();
        }
    }
    // The test bit holds the pulse high; the comparison reaches the selector a cycle later.
    void comparePulse(uint32_t accumulator, bool test) {
        pulseOutput_ = (test || (accumulator >> 12) >= pulseWidth_) ? 0xFFF : 0;
    }
    void holdPulseHigh() { pulseOutput_ = 0xFFF; }
    void skipFloating(uint64_t cycles);

    // What OSC3 latches: the 8580 passes tri/saw half a cycle late, which shows here as one cycle.
    void latchOsc3(uint16_t selected, uint16_t mask);
    // OSC3 shows the output as it stands (an accumulator set from outside).
    void settleOsc3() { osc3_ = output_; }
    // The 6581's sawtooth line is the accumulator's MSB cell: an output with bit 11 low pulls it low.
    bool pullsMsbLow() const { return model_ != 1 && (waveform_ & 2) && !(output_ & 0x800); }
    // Pulse with noise: the noise's four grounded low lines drag the pulse line, which joins all twelve,
    // down; the pull shows in the output.
    void applyWeakPull() {
        output_ &= weakOutput_;
        osc3_ &= weakOutput_;
    }

    void select(unsigned waveform, bool ringMode, bool test);
    void setModel(int32_t model);
    void setPulseWidth(unsigned pw) { pulseWidth_ = pw & 0xFFF; }
    void reset();
    void powerOn();
    // Used by state loading, after the values were checked.
    void restore(uint32_t floatingTtl, uint16_t output, uint16_t osc3, uint16_t triSawPipeline, uint16_t pulse);

    // Cycles an output is held with no waveform before its bits start to fade.
    static uint32_t floatingHoldCycles(int32_t model);

    unsigned waveform() const { return waveform_; }
    bool ringMode() const { return ringMode_; }
    // The selection's output rewrites the accumulator or the noise register every cycle.
    bool feedsBack() const { return feedsBack_; }
    uint16_t output() const { return output_; }
    uint16_t osc3() const { return osc3_; }
    uint16_t triSawPipeline() const { return triSawPipeline_; }
    uint16_t pulse() const { return pulseOutput_; }
    uint32_t floatingTtl() const { return floatingTtl_; }
    unsigned pulseWidth() const { return pulseWidth_; }
    int32_t model() const { return model_; }
    // The DAC's level for the output, -1 to 1.
    double dacLevel() const;

private:
    void fadeFloatingOutput();
    void update();

    const WaveformTables* tables_;
    // The current selection's table, and the masks that let pulse and noise through only when chosen.
    const uint16_t* selection_ = nullptr;
    uint16_t pulseMask_ = 0xFFF;
    uint16_t noiseMask_ = 0xFFF;
    // Pulse with noise: the bits the weak pull clears in the output.
    uint16_t weakOutput_ = 0xFFF;
    bool ringMode_ = false;
    bool test_ = false;
    // The 8580's tri/saw delay, the 6581's MSB pull-down or noise writeback apply.
    bool sideEffects_ = false;
    // The side effects that change the accumulator or the noise register (all but the 8580's delay).
    bool feedsBack_ = false;
    int32_t model_ = 0;
    uint32_t pulseWidth_ = 0;
    uint32_t floatingTtl_ = 0;
    uint16_t output_ = 0;
    uint16_t osc3_ = 0;
    uint16_t triSawPipeline_ = 0;
    uint16_t pulseOutput_ = 0;
    uint8_t waveform_ = 0;
};

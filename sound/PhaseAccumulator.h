#pragma once

#include <cstdint>

// A voice's 24-bit phase accumulator: the frequency register added every cycle, stopped and held at
// zero by the test bit. Its MSB is what hard sync and ring modulation take from the voice before:
// a rising MSB resets the synced voice's accumulator, and the source's MSB flips the ringed triangle.
class PhaseAccumulator {
public:
    static constexpr uint32_t kMask = 0xFFFFFF;
    static constexpr uint32_t kMsb = 0x800000;
    // The value at power-on: the odd bits are stored inverted, so all-ones cells read so.
    static constexpr uint32_t kPowerOn = 0x555555;

    PhaseAccumulator() : syncSource_(this), ringSource_(this) {}

    // One cycle while not held; answers the bits that rose.
    uint32_t clock() {
        const uint32_t old = value_;
        value_ = (old + frequency_) & kMask;
        const uint32_t rising = ~old & value_;
        msbRising_ = rising & kMsb;
        return rising;
    }
    // Hard sync: the source's MSB rose this cycle. Runs after every voice's clock().
    void synchronize() {
        // A source that is itself being reset by sync this cycle passes no sync on.
        const PhaseAccumulator* s = syncSource_;
        if (syncEnabled_ && s->msbRising_ && !(s->syncEnabled_ && s->syncSource_->msbRising_)) {
            value_ = 0;
        }
    }
    // The waveform selector's table index: the top twelve bits, the MSB flipped while ring modulation
    // is on and the ring source's MSB is low.
    unsigned selectorIndex(bool ringMode) const {
        const bool ringFlip = ringMode && !(ringSource_->value_ & kMsb);
        return ((value_ ^ (ringFlip ? kMsb : 0u)) >> 12) & 0xFFF;
    }
    // The state the given whole cycles leave behind; no sync reset may fall inside them.
    void skip(uint64_t cycles);
    // Cycles before the MSB rises (the cycle a sync target is reset), or 0 when it never will while the
    // accumulator stands still.
    uint64_t cyclesToMsbRise() const { return held_ ? 0 : cyclesToRise(value_, frequency_, 23); }
    // Whether this MSB rise in the coming cycle would reach the sync target: under the test bit a rise
    // flag once raised stays raised.
    bool heldMsbRise() const { return held_ && msbRising_; }
    // Cycles before bit `bit` of an accumulator stepping by `frequency` rises, 0 for never.
    static uint64_t cyclesToRise(uint32_t accumulator, uint16_t frequency, int bit);

    void setFrequency(uint16_t f) { frequency_ = f; }
    // The test bit (held) and the sync bit of the control register.
    void setControl(bool held, bool sync) {
        held_ = held;
        syncEnabled_ = sync;
    }
    void setValue(uint32_t a) { value_ = a & kMask; }
    void setMsbRising(bool rising) { msbRising_ = rising; }
    // The 6581's sawtooth line is the MSB's own cell: a selector output pulling bit 11 low clears it.
    void clearMsb() {
        value_ &= kMask >> 1;
        msbRising_ = false;
    }
    void setSyncSource(const PhaseAccumulator* source) { syncSource_ = source; }
    void setRingSource(const PhaseAccumulator* source) { ringSource_ = source; }
    const PhaseAccumulator* syncSource() const { return syncSource_; }
    const PhaseAccumulator* ringSource() const { return ringSource_; }

    uint32_t value() const { return value_; }
    uint16_t frequency() const { return frequency_; }
    bool held() const { return held_; }
    bool msbRising() const { return msbRising_; }
    double phase() const { return value_ * (1.0 / 16777216.0); }
    // The triangle before the selector: the low 23 bits, folded by the MSB (flipped under ring modulation).
    uint16_t triangle(bool ringMode) const;

private:
    const PhaseAccumulator* syncSource_;
    const PhaseAccumulator* ringSource_;
    uint32_t value_ = kPowerOn;
    uint16_t frequency_ = 0;
    bool msbRising_ = false;
    bool held_ = false;
    bool syncEnabled_ = false;
};

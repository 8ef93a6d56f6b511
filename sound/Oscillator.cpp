#include "sound/Oscillator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/SidModelProfile.h"

namespace {

constexpr double kAccumulatorRange = 16777216.0;  // 2^24

// Cycles before a held noise register's next cell charges to one, first and then per further cell.
constexpr uint32_t kNoiseChargeFirst6581 = 50000;
constexpr uint32_t kNoiseChargeNext6581 = 15000;
constexpr uint32_t kNoiseChargeFirst8580 = 986000;
constexpr uint32_t kNoiseChargeNext8580 = 314300;
// Pulse with noise: the output lines the weak pull takes low, and the noise cells it can overwrite.
constexpr uint16_t kWeakOutput6581Test = 0xFC0;
constexpr uint16_t kWeakOutput8580 = 0xF80;
constexpr uint16_t kWeakWriteback8580 = 0xFC0;
// Cycles a floating selector output holds before a bit leaks away, first and then per further bit.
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

Oscillator::Oscillator(double sampleRate)
    : syncSource_(this), ringSource_(this), tables_(&WaveformTables::forModel(0)), sampleRate_(sampleRate) {
    powerOn();
}

uint32_t Oscillator::noiseChargeCycles(int32_t model) {
    return model == 1 ? kNoiseChargeFirst8580 : kNoiseChargeFirst6581;
}

uint32_t Oscillator::floatingHoldCycles(int32_t model) {
    return model == 1 ? kFloatingHold8580 : kFloatingHold6581;
}

// Measured on both models by releasing the test bit from one noise selection into another after the
// register was charged to all ones. The accumulator is zero under the test bit, so a selection with
// triangle or sawtooth drives every tapped cell low; a few switches settle at a level between.
uint16_t Oscillator::releaseWriteback(int32_t model, unsigned from, unsigned to) {
    constexpr uint16_t kNone = 0xFFF;
    if (from <= 8 || to == 8) {
        return kNone;
    }
    if (model == 1) {
        if (from == 0xC) {
            // Noise with pulse holds the cells high; only some switches pull the lowest taps or all.
            return (to == 0x9 || to == 0xE) ? 0xFC0 : to == 0xF ? 0 : kNone;
        }
        return 0;
    }
    if (from == 0xC) {
        return kNone;
    }
    if (to == 0xC || (from == 0xD && to == 0xE)) {
        // Leaving a pulse selection into noise with pulse, the upper cells stay high.
        return (from & 4) ? 0xF80 : kNone;
    }
    // A swap between the triangle and the sawtooth side leaves the register alone.
    if (((from & 3) == 1 && (to & 3) == 2) || ((from & 3) == 2 && (to & 3) == 1)) {
        return kNone;
    }
    return 0;
}

uint32_t Oscillator::writeBack(uint32_t r, uint16_t out) {
    // A cell once pulled to zero stays zero; a high output leaves the cell as it is.
    const uint32_t keep = ~kNoiseTapMask | (static_cast<uint32_t>(out & 0x800) << 9) |
                          (static_cast<uint32_t>(out & 0x400) << 8) | (static_cast<uint32_t>(out & 0x200) << 5) |
                          (static_cast<uint32_t>(out & 0x100) << 3) | (static_cast<uint32_t>(out & 0x080) << 2) |
                          (static_cast<uint32_t>(out & 0x040) >> 1) | (static_cast<uint32_t>(out & 0x020) >> 3) |
                          (static_cast<uint32_t>(out & 0x010) >> 4);
    return r & keep;
}

void Oscillator::updateNoiseOutput() {
    const uint32_t r = noiseRegister_;
    noiseOutput_ = static_cast<uint16_t>(((r >> 9) & 0x800) | ((r >> 8) & 0x400) | ((r >> 5) & 0x200) |
                                         ((r >> 3) & 0x100) | ((r >> 2) & 0x080) | ((r << 1) & 0x040) |
                                         ((r << 3) & 0x020) | ((r << 4) & 0x010));
}

void Oscillator::clockUnderTest() {
    if (chargeTtl_ != 0 && --chargeTtl_ == 0) {
        chargeNoiseRegister();
    }
    testOrReset_ = true;
}

void Oscillator::chargeNoiseRegister() {
    noiseRegister_ |= (noiseRegister_ >> 1) | 0x400000;
    noiseLatch_ = noiseRegister_;
    updateNoiseOutput();
    if (noiseRegister_ != kNoiseReset) {
        chargeTtl_ = model_ == 1 ? kNoiseChargeNext8580 : kNoiseChargeNext6581;
    }
}

void Oscillator::advanceShiftPipeline() {
    if (--shiftPipeline_ == 1) {
        testOrReset_ = false;
        noiseLatch_ = noiseRegister_;
    } else {
        // The latch took the selector's pull in phase one (finishNoiseCombination); the cells written in phase two
        // are open to the weak pull as well.
        shiftPhaseTwo(0xFFF);
        if (weakWriteback_ != 0xFFF) {
            noiseRegister_ = writeBack(noiseRegister_, weakWriteback_);
            updateNoiseOutput();
        }
    }
}

void Oscillator::shiftPhaseTwo(uint16_t writeback) {
    noiseLatch_ = writeBack(noiseLatch_, writeback);
    const uint32_t l = noiseLatch_;
    const uint32_t bit0 = (((l >> 22) | (testOrReset_ ? 1u : 0u)) ^ (l >> 17)) & 1;
    noiseRegister_ = ((l << 1) | bit0) & kNoiseReset;
    updateNoiseOutput();
}

void Oscillator::updateSelection() {
    // Noise alone passes the noise through an all-ones selection (table 4 is the high pulse).
    selection_ = tables_->table((waveform_ & 7) ? waveform_ : 4).data();
    pulseMask_ = (waveform_ & 4) ? 0 : 0xFFF;
    noiseMask_ = (waveform_ & 8) ? 0 : 0xFFF;
    ringMode_ = (control_ & (kRing | kSawtooth)) == kRing;
    feedsBack_ = waveform_ > 8 || (model_ != 1 && (waveform_ & 2) && (waveform_ & 5));
    sideEffects_ = feedsBack_ || (model_ == 1 && (waveform_ & 3));
    // Pulse with noise: the noise's four grounded low lines drag the pulse line, which joins all twelve,
    // down. The pull is weak: it shows in the output, but it overwrites noise cells only while a
    // clocked shift holds them open (the latch in phase one, the cells in phase two). The 6581's pulse
    // gives way entirely unless the test bit drives it; the 8580's holds all but the lowest taps.
    weakOutput_ = 0xFFF;
    weakWriteback_ = 0xFFF;
    if ((waveform_ & 0xC) == 0xC) {
        weakOutput_ = model_ == 1 ? kWeakOutput8580 : test_ ? kWeakOutput6581Test : 0;
        weakWriteback_ = model_ == 1 ? kWeakWriteback8580 : 0;
    }
}

uint64_t Oscillator::cyclesToRise(uint32_t accumulator, uint16_t frequency, int bit) {
    if (frequency == 0) {
        return 0;
    }
    // The bit rises where the accumulator passes 2^bit modulo 2^(bit+1); one cycle's step is always
    // smaller than 2^bit, so no rise is stepped over.
    const uint64_t period = uint64_t{1} << (bit + 1);
    const uint64_t half = uint64_t{1} << bit;
    const uint64_t distance = period - ((accumulator + period - half) & (period - 1));
    return (distance + frequency - 1) / frequency;
}

void Oscillator::skip(uint64_t cycles) {
    if (cycles == 0) {
        return;
    }
    if (waveform_ == 0) {
        skipFloating(cycles);
    }
    if (test_) {
        skipUnderTest(cycles);
        return;
    }
    const uint64_t start = accumulator_;
    const uint64_t step = frequency_;
    const uint64_t end = start + cycles * step;
    // Each rise of bit 19 latches the register a cycle later and shifts it the cycle after that.
    constexpr uint64_t kHalf = kNoiseClockBit;
    constexpr uint64_t kPeriod = kNoiseClockBit << 1;
    uint64_t rises = (end + kHalf) / kPeriod - (start + kHalf) / kPeriod;
    if (rises != 0) {
        const uint64_t lastBoundary = ((end + kHalf) / kPeriod) * kPeriod - kHalf;
        const uint64_t lastRise = (lastBoundary - start + step - 1) / step;
        const uint64_t unfinished = lastRise + 1 >= cycles ? 1 : 0;
        for (uint64_t i = rises - unfinished; i != 0; --i) {
            const uint32_t l = noiseRegister_;
            noiseLatch_ = l;
            noiseRegister_ = ((l << 1) | (((l >> 22) ^ (l >> 17)) & 1)) & kNoiseReset;
        }
        if (rises != unfinished) {
            testOrReset_ = false;
        }
        if (unfinished != 0) {
            if (lastRise == cycles) {
                shiftPipeline_ = 2;
            } else {
                shiftPipeline_ = 1;
                noiseLatch_ = noiseRegister_;
                testOrReset_ = false;
            }
        }
        updateNoiseOutput();
    }
    const uint32_t before = static_cast<uint32_t>(end - step) & kAccumulatorMask;
    accumulator_ = static_cast<uint32_t>(end) & kAccumulatorMask;
    msbRising_ = (~before & accumulator_ & 0x800000) != 0;
    pulseOutput_ = (accumulator_ >> 12) >= pulseWidthValue_ ? 0xFFF : 0;
}

void Oscillator::skipUnderTest(uint64_t cycles) {
    testOrReset_ = true;
    pulseOutput_ = 0xFFF;
    while (chargeTtl_ != 0 && cycles >= chargeTtl_) {
        cycles -= chargeTtl_;
        chargeTtl_ = 0;
        chargeNoiseRegister();
    }
    if (chargeTtl_ != 0) {
        chargeTtl_ -= static_cast<uint32_t>(cycles);
    }
}

void Oscillator::skipFloating(uint64_t cycles) {
    while (floatingTtl_ != 0 && cycles >= floatingTtl_) {
        cycles -= floatingTtl_;
        floatingTtl_ = 0;
        fadeFloatingOutput();
    }
    if (floatingTtl_ != 0) {
        floatingTtl_ -= static_cast<uint32_t>(cycles);
    }
}

void Oscillator::selectOutput() {
    const bool ringFlip = ringMode_ && !(ringSource_->accumulator_ & 0x800000);
    const unsigned index = ((accumulator_ ^ (ringFlip ? 0x800000u : 0u)) >> 12) & 0xFFF;
    const uint16_t selected = selection_[index];
    const uint16_t mask = static_cast<uint16_t>((pulseMask_ | pulseOutput_) & (noiseMask_ | noiseOutput_));
    output_ = selected & mask;
    finishOutput(selected, mask);
}

void Oscillator::finishOutput(uint16_t selected, uint16_t mask) {
    if (model_ == 1 && (waveform_ & 3)) {
        osc3_ = triSawPipeline_ & mask;
        triSawPipeline_ = selected;
    } else {
        osc3_ = output_;
    }
    // The 6581's sawtooth line is the accumulator's own MSB cell: a selector output pulling bit 11 low
    // clears it.
    if (model_ != 1 && (waveform_ & 2) && !(output_ & 0x800)) {
        accumulator_ &= 0x7FFFFF;
        msbRising_ = false;
    }
    if (waveform_ > 8) {
        finishNoiseCombination();
    }
}

void Oscillator::finishNoiseCombination() {
    // The lines as the waveforms drive them write back; the weak pull of pulse with noise comes on top.
    const uint16_t driven = output_;
    if (!test_) {
        if (shiftPipeline_ != 1) {
            noiseRegister_ = writeBack(noiseRegister_, driven);
            noiseOutput_ &= driven;
        } else {
            // Shift phase one: the combined output shorts the cells as the latch takes them.
            noiseLatch_ = writeBack(noiseLatch_, driven & weakWriteback_);
        }
    }
    output_ = static_cast<uint16_t>(driven & weakOutput_);
    osc3_ &= weakOutput_;
}

void Oscillator::fadeFloatingOutput() {
    output_ &= output_ >> 1;
    osc3_ = output_;
    if (output_ != 0) {
        floatingTtl_ = model_ == 1 ? kFloatingFade8580 : kFloatingFade6581;
    }
}

void Oscillator::setFrequency(uint16_t f) {
    frequency_ = f;
    frequencyHz_ = f * clockHz_ / kAccumulatorRange;
}

void Oscillator::setPulseWidth(unsigned pw) {
    pulseWidthValue_ = pw & 0xFFF;
    pulseWidth_ = pulseWidthValue_ / 4096.0;
}

void Oscillator::setControl(uint8_t c) {
    const unsigned oldWaveform = waveform_;
    const bool oldTest = test_;
    control_ = c;
    waveform_ = static_cast<uint8_t>(c >> 4);
    test_ = c & kTest;
    syncEnabled_ = c & kSync;
    updateSelection();
    if (waveform_ != oldWaveform && waveform_ == 0) {
        floatingTtl_ = floatingHoldCycles(model_);
    }
    if (test_ == oldTest) {
        return;
    }
    if (test_) {
        accumulator_ = 0;
        shiftPipeline_ = 0;
        pulseOutput_ = 0xFFF;
        if (waveform_ > 8) {
            // Shift phase one starts with the new selection on the cells: a combination with noise
            // pulls the tapped cells low as it latches them (they charge back up only slowly).
            const unsigned index = ringMode_ && !(ringSource_->accumulator_ & 0x800000) ? 0x800 : 0;
            const uint16_t mask = static_cast<uint16_t>(pulseMask_ | pulseOutput_);
            noiseRegister_ = writeBack(noiseRegister_, static_cast<uint16_t>(selection_[index] & mask));
            updateNoiseOutput();
        }
        noiseLatch_ = noiseRegister_;
        testOrReset_ = true;
        chargeTtl_ = noiseChargeCycles(model_);
    } else {
        shiftPhaseTwo(releaseWriteback(model_, oldWaveform, waveform_));
    }
}

void Oscillator::powerOn() {
    accumulator_ = kPowerOnAccumulator;
    noiseRegister_ = kNoiseReset;
    noiseLatch_ = kNoiseReset;
    output_ = 0;
    osc3_ = 0;
    triSawPipeline_ = 0;
    control_ = 0;
    waveform_ = 0;
    test_ = false;
    reset();
}

void Oscillator::reset() {
    // The reset line holds shift phase one like the test bit; its release completes the shift.
    frequency_ = 0;
    frequencyHz_ = 0.0;
    setPulseWidth(0);
    control_ = 0;
    waveform_ = 0;
    test_ = false;
    syncEnabled_ = false;
    updateSelection();
    msbRising_ = false;
    shiftPipeline_ = 0;
    noiseLatch_ = noiseRegister_;
    testOrReset_ = true;
    shiftPhaseTwo(0xFFF);
    pulseOutput_ = 0;
    chargeTtl_ = 0;
    floatingTtl_ = floatingHoldCycles(model_);
}

void Oscillator::setClock(double hz) {
    clockHz_ = hz;
    frequencyHz_ = frequency_ * clockHz_ / kAccumulatorRange;
}

void Oscillator::setModel(int32_t model) {
    model_ = model == 1 ? 1 : 0;
    tables_ = &WaveformTables::forModel(model_);
    updateSelection();
}

void Oscillator::setAccumulator(uint32_t a) {
    accumulator_ = a & kAccumulatorMask;
    if (waveform_ != 0) {
        selectOutput();
        osc3_ = output_;
    }
}

void Oscillator::setNoiseRegister(uint32_t r) {
    noiseRegister_ = r & kNoiseReset;
    noiseLatch_ = noiseRegister_;
    updateNoiseOutput();
}

void Oscillator::setPhase(double p) {
    if (!std::isfinite(p)) {
        p = 0.0;
    }
    const double fraction = p - std::floor(p);
    setAccumulator(static_cast<uint32_t>(std::clamp(fraction, 0.0, 0.999999999) * kAccumulatorRange));
}

uint16_t Oscillator::triangle() const {
    uint16_t t = (accumulator_ >> 11) & 0xFFE;
    bool msb = accumulator_ & 0x800000;
    if ((control_ & (kRing | kSawtooth)) == kRing && !(ringSource_->accumulator_ & 0x800000)) {
        msb = !msb;
    }
    return msb ? static_cast<uint16_t>(t ^ 0xFFE) : t;
}

double Oscillator::dacLevel() const {
    if (waveform_ == 0) {
        return 0.0;
    }
    return dacFor(model_).level[output_];
}

std::array<uint32_t, Oscillator::kSnapshotSize> Oscillator::snapshot() const {
    return {accumulator_,  noiseRegister_, noiseLatch_, floatingTtl_,    chargeTtl_,   noiseOutput_,
            output_,       osc3_,          triSawPipeline_, pulseOutput_, shiftPipeline_,
            (msbRising_ ? 1u : 0u) | (testOrReset_ ? 2u : 0u)};
}

bool Oscillator::restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s) {
    const uint32_t longest = std::max(kNoiseChargeFirst8580, kFloatingHold8580);
    const bool valid = s[0] <= kAccumulatorMask && s[1] <= kNoiseReset && s[2] <= kNoiseReset && s[3] <= longest &&
                       s[4] <= longest && s[5] <= 0xFFF && s[6] <= 0xFFF && s[7] <= 0xFFF && s[8] <= 0xFFF &&
                       (s[9] == 0 || s[9] == 0xFFF) && s[10] <= 2 && s[11] <= 3;
    if (!valid) {
        return false;
    }
    accumulator_ = s[0];
    noiseRegister_ = s[1];
    noiseLatch_ = s[2];
    floatingTtl_ = s[3];
    chargeTtl_ = s[4];
    noiseOutput_ = static_cast<uint16_t>(s[5]);
    output_ = static_cast<uint16_t>(s[6]);
    osc3_ = static_cast<uint16_t>(s[7]);
    triSawPipeline_ = static_cast<uint16_t>(s[8]);
    pulseOutput_ = static_cast<uint16_t>(s[9]);
    shiftPipeline_ = static_cast<uint8_t>(s[10]);
    msbRising_ = s[11] & 1;
    testOrReset_ = s[11] & 2;
    return true;
}

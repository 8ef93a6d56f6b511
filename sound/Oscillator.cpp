/*
 * Carries register writes, skipped stretches and saved state to the accumulator, noise register
 * and waveform selector in the order their feedback needs. The accumulator picks the selector's
 * output, and that output can in turn clear the accumulator's MSB and pull noise cells low. A
 * change of the test bit moves all three together, so the old selection is read before the new one
 * is stored.
 */
#include "sound/Oscillator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAccumulatorRange = 16777216.0;  // 2^24

}  // namespace

Oscillator::Oscillator() {
    powerOn();
}

void Oscillator::skip(uint64_t cycles) {
    if (cycles == 0) {
        return;
    }
    if (selector_.waveform() == 0) {
        selector_.skipFloating(cycles);
    }
    if (phase_.held()) {
        noise_.skipUnderTest(cycles);
        selector_.holdPulseHigh();
        return;
    }
    // The noise skip counts bit 19's rises from the starting phase, so it must run before the
    // accumulator moves.
    noise_.skip(phase_.value(), phase_.frequency(), cycles);
    phase_.skip(cycles);
    selector_.comparePulse(phase_.value(), false);
}

// The selector's side effects: the 8580's delayed tri/saw read-back, the 6581's sawtooth pulling the
// accumulator's MSB low, and a combination with noise writing its lines into the noise register.
void Oscillator::finishOutput(uint16_t selected, uint16_t mask) {
    selector_.latchOsc3(selected, mask);
    if (selector_.pullsMsbLow()) {
        phase_.clearMsb();
    }
    // Above 8 means noise plus at least one other waveform; 8 alone is plain noise and writes
    // nothing back.
    if (selector_.waveform() > 8) {
        // The lines as the waveforms drive them write back; the weak pull of pulse with noise comes on top.
        if (!phase_.held()) {
            noise_.pullCells(selector_.output());
        }
        selector_.applyWeakPull();
    }
}

void Oscillator::setFrequency(uint16_t f) {
    phase_.setFrequency(f);
    // At a 1 MHz clock, a register value of 4096 gives about 244.14 Hz.
    frequencyHz_ = f * clockHz_ / kAccumulatorRange;
}

void Oscillator::setControl(uint8_t c) {
    const unsigned oldWaveform = selector_.waveform();
    const bool oldTest = phase_.held();
    const bool test = c & kTest;
    control_ = c;
    phase_.setControl(test, c & kSync);
    // Ring modulation counts only with sawtooth off: $14 turns it on, $34 does not.
    selector_.select(c >> 4, (c & (kRing | kSawtooth)) == kRing, test);
    noise_.selectWaveform(c >> 4);
    // Only an edge of the test bit acts on the noise register; rewriting the same state must not
    // restart the charge or shift again.
    if (test == oldTest) {
        return;
    }
    if (test) {
        // Cleared first, because the level latched below is looked up from the accumulator.
        phase_.setValue(0);
        selector_.holdPulseHigh();
        // Shift phase one starts with the new selection on the cells.
        const uint16_t level = selector_.selected(phase_.selectorIndex(selector_.ringMode()));
        noise_.holdPhaseOne(selector_.waveform() > 8, level);
    } else {
        // The pull depends on both selections: going from 9 to 8 yields $FFF and leaves the latch
        // alone, while staying at 9 yields 0 and clears every tapped cell before the shift.
        noise_.shiftPhaseTwo(NoiseGenerator::releaseWriteback(model(), oldWaveform, selector_.waveform()));
    }
}

void Oscillator::powerOn() {
    phase_.setValue(PhaseAccumulator::kPowerOn);
    noise_.powerOn();
    selector_.powerOn();
    control_ = 0;
    phase_.setControl(false, false);
    // Runs last because its noise reset shifts the register just filled with ones, leaving
    // $7FFFFE.
    reset();
}

void Oscillator::reset() {
    setFrequency(0);
    control_ = 0;
    phase_.setControl(false, false);
    selector_.select(0, false, false);
    noise_.selectWaveform(0);
    phase_.setMsbRising(false);
    noise_.reset();
    selector_.reset();
}

void Oscillator::setClock(double hz) {
    clockHz_ = hz;
    frequencyHz_ = phase_.frequency() * clockHz_ / kAccumulatorRange;
}

void Oscillator::setModel(int32_t model) {
    noise_.setModel(model);
    selector_.setModel(model);
    // The weak pull depends on the model, so it is derived again for the current selection once
    // the noise generator knows the new model.
    noise_.selectWaveform(selector_.waveform());
}

void Oscillator::setAccumulator(uint32_t a) {
    phase_.setValue(a);
    if (selector_.waveform() != 0) {
        const uint16_t selected = selector_.selected(phase_.selectorIndex(selector_.ringMode()));
        const uint16_t mask = selector_.mask(noise_.output());
        // Unlike updateOutput(), this ignores the result of drive(), so the side effects run on
        // every call with a waveform selected.
        selector_.drive(selected, mask);
        finishOutput(selected, mask);
        selector_.settleOsc3();
    }
}

void Oscillator::setPhase(double p) {
    if (!std::isfinite(p)) {
        p = 0.0;
    }
    const double fraction = p - std::floor(p);
    // A phase of -0.25 wraps to 0.75 and gives $C00000. The upper clamp matters for tiny negative
    // phases, whose fraction rounds to 1.0 and would give 2^24, one past the accumulator's range.
    setAccumulator(static_cast<uint32_t>(std::clamp(fraction, 0.0, 0.999999999) * kAccumulatorRange));
}

void Oscillator::setSource(const Oscillator* source) {
    phase_.setSyncSource(&source->phase_);
    phase_.setRingSource(&source->phase_);
}

std::array<uint32_t, Oscillator::kSnapshotSize> Oscillator::snapshot() const {
    // restoreSnapshot() reads these by position, so the order is fixed; the last entry packs two
    // flags into bits 0 and 1.
    return {phase_.value(),
            noise_.value(),
            noise_.latch(),
            selector_.floatingTtl(),
            noise_.chargeTtl(),
            noise_.output(),
            selector_.output(),
            selector_.osc3(),
            selector_.triSawPipeline(),
            selector_.pulse(),
            noise_.pipeline(),
            (phase_.msbRising() ? 1u : 0u) | (noise_.testOrReset() ? 2u : 0u)};
}

// The control byte and model are not in the snapshot. Set them beforehand: a later setControl()
// that changes the test bit would overwrite the restored accumulator or noise state.
bool Oscillator::restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s) {
    // One bound serves both countdowns, the floating output's and the noise charge's, so it is the
    // larger of their limits.
    const uint32_t longest = std::max(NoiseGenerator::longestCharge(), WaveformSelector::floatingHoldCycles(1));
    const bool valid = s[0] <= PhaseAccumulator::kMask && s[1] <= NoiseGenerator::kReset &&
                       s[2] <= NoiseGenerator::kReset && s[3] <= longest && s[4] <= longest && s[5] <= 0xFFF &&
                       s[6] <= 0xFFF && s[7] <= 0xFFF && s[8] <= 0xFFF && (s[9] == 0 || s[9] == 0xFFF) &&
                       s[10] <= 2 && s[11] <= 3;
    if (!valid) {
        return false;
    }
    phase_.setValue(s[0]);
    phase_.setMsbRising(s[11] & 1);
    noise_.restore(s[1], s[2], s[4], static_cast<uint16_t>(s[5]), static_cast<uint8_t>(s[10]), s[11] & 2);
    selector_.restore(s[3], static_cast<uint16_t>(s[6]), static_cast<uint16_t>(s[7]), static_cast<uint16_t>(s[8]),
                      static_cast<uint16_t>(s[9]));
    return true;
}

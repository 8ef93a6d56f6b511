#pragma once

#include <array>
#include <cstdint>

#include "sound/NoiseGenerator.h"
#include "sound/PhaseAccumulator.h"
#include "sound/WaveformSelector.h"

// One voice's waveform generator: the phase accumulator, the noise shift register and the waveform
// selector wired as the chip wires them, the selector's output writing back into the other two.
//
// A cycle is three steps, run by the chip for all voices in turn: clock() moves the accumulator and
// the noise pipeline, synchronize() applies hard sync from the source's rising MSB, and
// updateOutput() recomputes the selector output (with the noise writeback and the 6581's MSB
// pull-down).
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
    // The noise register is clocked when this accumulator bit rises: sixteen times per period.
    static constexpr uint32_t kNoiseClockBit = 0x080000;

    Oscillator();
    virtual ~Oscillator() = default;

    // Accumulator and noise pipeline for one cycle.
    void clock() {
        if (phase_.held()) {
            noise_.clockUnderTest();
            return;
        }
        noise_.clock((phase_.clock() & kNoiseClockBit) != 0);
    }
    // Hard sync: the source's MSB rose this cycle. Runs after every voice's clock().
    void synchronize() { phase_.synchronize(); }
    // The selector output after this cycle's accumulator; runs after every voice's synchronize().
    void updateOutput() {
        if (selector_.waveform() != 0) {
            const uint16_t selected = selector_.selected(phase_.selectorIndex(selector_.ringMode()));
            const uint16_t mask = selector_.mask(noise_.output());
            if (selector_.drive(selected, mask)) {
                finishOutput(selected, mask);
            }
        } else {
            selector_.holdFloating();
        }
        selector_.comparePulse(phase_.value(), phase_.held());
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
    bool skippable() const { return !selector_.feedsBack() && noise_.pipeline() == 0; }
    bool feedsBack() const { return selector_.feedsBack(); }
    // The state that the given whole cycles leave behind, without the selector's output on the way;
    // requires skippable() and no sync reset inside the stretch. The selector output is settled by the
    // cycles run after it.
    void skip(uint64_t cycles);

    void setFrequency(uint16_t f);
    void setPulseWidth(unsigned pw) { selector_.setPulseWidth(pw); }
    void setControl(uint8_t c);
    // Power-on: the accumulator and registers as a fresh chip has them.
    void powerOn();
    // The chip's reset line: clears the control state; like the test bit it stops the accumulator and
    // ends in shift phase two, but it leaves the accumulator value alone.
    void reset();
    void setClock(double hz);
    void setModel(int32_t model);
    void setAccumulator(uint32_t a);
    void setPhase(double p);
    void setWrapped(bool w) { phase_.setMsbRising(w); }
    void setNoiseRegister(uint32_t r) { noise_.setRegister(r); }
    // The voice before this one, whose MSB syncs and rings this one.
    void setSource(const Oscillator* source);

    // The selector's current output, as the DAC sees it.
    uint16_t waveformValue() const { return selector_.waveform() == 0 ? 0 : selector_.output(); }
    // What OSC3 latches: the output as it stood at the start of the cycle.
    uint8_t readOsc3() const { return static_cast<uint8_t>(selector_.osc3() >> 4); }
    double dacLevel() const { return selector_.dacLevel(); }

    uint32_t accumulator() const { return phase_.value(); }
    uint32_t noiseRegister() const { return noise_.value(); }
    uint16_t frequency() const { return phase_.frequency(); }
    uint8_t control() const { return control_; }
    double frequencyHz() const { return frequencyHz_; }
    double clockHz() const { return clockHz_; }
    int32_t model() const { return selector_.model(); }
    const PhaseAccumulator& phaseAccumulator() const { return phase_; }
    const NoiseGenerator& noiseGenerator() const { return noise_; }
    const WaveformSelector& selector() const { return selector_; }

    // The cycle-level state beyond the registers, for save states; restore refuses values the chip
    // cannot hold and then changes nothing.
    static constexpr int kSnapshotSize = 12;
    std::array<uint32_t, kSnapshotSize> snapshot() const;
    bool restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s);

private:
    void finishOutput(uint16_t selected, uint16_t mask);

    PhaseAccumulator phase_;
    NoiseGenerator noise_;
    WaveformSelector selector_;
    uint8_t control_ = 0;
    double clockHz_ = 0.0;
    double frequencyHz_ = 0.0;
};

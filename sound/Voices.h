#pragma once

#include <array>
#include <cstdint>

#include "sound/Voice.h"

// The SID's three voices, clocked together: each is synced and ring-modulated by the voice before
// it, voice 1 by voice 3, so a cycle runs the three envelopes, then the three accumulators, the
// sync step and the three selector outputs, each step for all voices before the next.
class Voices {
public:
    explicit Voices(double sampleRate);
    Voices(const Voices&) = delete;
    Voices& operator=(const Voices&) = delete;

    // One machine cycle.
    void clock() {
        voices_[0].envelope.clock();
        voices_[1].envelope.clock();
        voices_[2].envelope.clock();
        clockOscillators();
    }
    // The given cycles with the same result as that many clock() calls.
    void advance(uint64_t cycles);

    // A write of voice `index`'s control register: waveform, test, ring, sync and the gate.
    void writeControl(int index, uint8_t value);
    // The control registers as loaded from a state (the gate is part of the envelope's state).
    void restoreControl(int index, uint8_t value);
    void reset();
    void setModel(int32_t model);
    void setClock(double hz);
    void setSampleRate(double rate);

    Voice& operator[](int index) { return voices_[index]; }
    const Voice& operator[](int index) const { return voices_[index]; }

private:
    void clockOscillators() {
        Oscillator& o0 = voices_[0].oscillator;
        Oscillator& o1 = voices_[1].oscillator;
        Oscillator& o2 = voices_[2].oscillator;
        o0.clock();
        o1.clock();
        o2.clock();
        if (anySync_) {
            o0.synchronize();
            o1.synchronize();
            o2.synchronize();
        }
        o0.updateOutput();
        o1.updateOutput();
        o2.updateOutput();
    }
    void advanceOscillators(uint64_t cycles);
    uint64_t quietOscillatorCycles() const;
    void refreshSync();

    std::array<Voice, 3> voices_;
    // Some voice has its sync bit set; without one the sync step is skipped.
    bool anySync_ = false;
};

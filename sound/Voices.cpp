#include "sound/Voices.h"

#include <algorithm>

Voices::Voices(double sampleRate) : voices_{Voice(sampleRate), Voice(sampleRate), Voice(sampleRate)} {
    for (int i = 0; i < 3; ++i) {
        voices_[i].oscillator.setSource(&voices_[(i + 2) % 3].oscillator);
    }
}

void Voices::advance(uint64_t cycles) {
    for (Voice& v : voices_) {
        v.envelope.advance(cycles);
    }
    advanceOscillators(cycles);
}

// The oscillators skip whole stretches together, up to the cycle before a sync reset could happen,
// and run the last cycles one by one: those settle the selector outputs (and the 8580's delayed
// tri/saw read-back) exactly as the chip leaves them.
void Voices::advanceOscillators(uint64_t cycles) {
    constexpr uint64_t kSettlingCycles = 2;
    if (voices_[0].oscillator.feedsBack() || voices_[1].oscillator.feedsBack() || voices_[2].oscillator.feedsBack()) {
        // A selector output that rewrites its own accumulator or noise register has to be run cycle by
        // cycle, and with sync or ring any voice may depend on it.
        for (; cycles != 0; --cycles) {
            clockOscillators();
        }
        return;
    }
    while (cycles != 0) {
        const uint64_t quiet = cycles > kSettlingCycles ? std::min(quietOscillatorCycles(), cycles - kSettlingCycles) : 0;
        if (quiet == 0) {
            clockOscillators();
            --cycles;
            continue;
        }
        for (Voice& v : voices_) {
            v.oscillator.skip(quiet);
        }
        cycles -= quiet;
    }
}

// Cycles all three oscillators may skip: none feeds its output back, and no sync target is reset.
uint64_t Voices::quietOscillatorCycles() const {
    uint64_t quiet = UINT64_MAX;
    for (const Voice& v : voices_) {
        const Oscillator& o = v.oscillator;
        if (!o.skippable()) {
            return 0;
        }
        if (!anySync_ || !(o.control() & Oscillator::kSync)) {
            continue;
        }
        const PhaseAccumulator* source = o.phaseAccumulator().syncSource();
        if (source->heldMsbRise()) {
            return 0;
        }
        if (const uint64_t rise = source->cyclesToMsbRise(); rise != 0) {
            quiet = std::min(quiet, rise - 1);
        }
    }
    return quiet;
}

void Voices::writeControl(int index, uint8_t value) {
    restoreControl(index, value);
    if (value & Oscillator::kGate) {
        voices_[index].envelope.gateOn();
    } else {
        voices_[index].envelope.gateOff();
    }
}

void Voices::restoreControl(int index, uint8_t value) {
    voices_[index].oscillator.setControl(value);
    refreshSync();
}

void Voices::refreshSync() {
    const uint8_t controls =
        voices_[0].oscillator.control() | voices_[1].oscillator.control() | voices_[2].oscillator.control();
    anySync_ = (controls & Oscillator::kSync) != 0;
}

void Voices::reset() {
    for (Voice& v : voices_) {
        v.reset();
    }
    anySync_ = false;
}

void Voices::setModel(int32_t model) {
    for (Voice& v : voices_) {
        v.oscillator.setModel(model);
    }
}

void Voices::setClock(double hz) {
    for (Voice& v : voices_) {
        v.setClock(hz);
    }
}

void Voices::setSampleRate(double rate) {
    for (Voice& v : voices_) {
        v.envelope.setSampleRate(rate);
    }
}

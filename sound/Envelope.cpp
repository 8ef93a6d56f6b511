/*
 * Moves an 8-bit level through attack, decay and release, one machine cycle at a time. Gate calls
 * only set a pending flag; clockEvents() picks it up, and short countdowns delay the phase change
 * and the counter step that follow. Rate matches lead straight to a step in attack, but pass
 * through the exponential divider in decay and release. advance() reaches the same state faster by
 * skipping stretches where only the rate counter moves.
 */
#include "sound/Envelope.h"

#include <algorithm>
#include <cmath>

Envelope::Envelope(double sampleRate) : sampleRate_(sampleRate) {}

const char* Envelope::stateName(int32_t state) {
    switch (state) {
        case Idle: return "Idle";
        case Attack: return "Attack";
        case Decay: return "Decay";
        case Sustain: return "Sustain";
        case Release: return "Release";
        default: return "Unknown";
    }
}

// Sustain and Idle are never stored in phase_; they are derived here. Release at zero still
// reports Release while counting_ is set.
int32_t Envelope::state() const {
    if (phase_ == Decay && counter_ == sustainLevel_) {
        return Sustain;
    }
    if (phase_ == Release && counter_ == 0 && !counting_) {
        return Idle;
    }
    return phase_;
}

// The order matters: a gate edge taken here has its countdown lowered by advanceState() in the
// same cycle. After that, at most one of counter step, divider pipeline and rate match is handled.
void Envelope::clockEvents() {
    if (gate_ != pendingGate_) {
        takeGate();
    }
    if (statePipeline_ != 0) {
        advanceState();
    }
    // A countdown that has not yet reached zero falls through, so the divider and the rate match
    // are still served in that cycle.
    if (stepPipeline_ != 0 && --stepPipeline_ == 0) {
        stepCounter();
    } else if (exponential_.clockPipeline()) {
        // At the sustain level decay requests no step, which is what holds the level.
        if ((phase_ == Decay && counter_ != sustainLevel_) || phase_ == Release) {
            stepPipeline_ = 1;
        }
    } else if (rate_.matched()) {
        rate_.takeMatch();
        onRateMatch();
    }
}

void Envelope::advance(uint64_t cycles) {
    while (cycles != 0) {
        if (!quiet()) {
            clock();
            --cycles;
            continue;
        }
        // Zero means the compare is due now. With 100 cycles to the compare and 30 left to run,
        // only 30 are counted.
        const uint64_t counting = std::min<uint64_t>(rate_.cyclesToCompare(), cycles);
        if (counting != 0) {
            rate_.count(counting);
            env3_ = counter_;
            cycles -= counting;
            continue;
        }
        if (!counting_ && phase_ != Attack) {
            // A match only restarts the rate counter: the envelope stands still.
            env3_ = counter_;
            rate_.foldMatches(cycles);
            return;
        }
        clock();
        --cycles;
    }
}

// A gate edge starts the state pipeline. A rising gate lets the decay compare value through for one
// cycle before the attack's; a counter step or divider reset already under way carries on.
void Envelope::takeGate() {
    gate_ = pendingGate_;
    if (gate_) {
        nextPhase_ = Attack;
        // advanceState() lowers this to 1 in the same cycle, selecting the decay rate, and to 0 in
        // the next, when the attack begins.
        statePipeline_ = 2;
        if (rate_.matched() || exponential_.pipeline() == 2) {
            stepPipeline_ = (exponential_.period() == 1 || exponential_.pipeline() == 2) ? 2 : 4;
        } else if (exponential_.pipeline() == 1) {
            statePipeline_ = 3;
        }
    } else {
        nextPhase_ = Release;
        statePipeline_ = stepPipeline_ > 0 ? 3 : 2;
    }
}

// The next phase takes over as the countdown runs out. Release is the exception: it replaces decay
// at 1, a cycle sooner than it replaces attack at 0.
void Envelope::advanceState() {
    --statePipeline_;
    switch (nextPhase_) {
        case Attack:
            if (statePipeline_ == 1) {
                rate_.selectRate(decayNibble_);
            } else if (statePipeline_ == 0) {
                phase_ = Attack;
                rate_.selectRate(attackNibble_);
                counting_ = true;
            }
            break;
        case Decay:
            if (statePipeline_ == 0) {
                phase_ = Decay;
                rate_.selectRate(decayNibble_);
            }
            break;
        case Release:
            if ((phase_ == Attack && statePipeline_ == 0) || (phase_ == Decay && statePipeline_ == 1)) {
                phase_ = Release;
                rate_.selectRate(releaseNibble_);
            }
            break;
        default:
            break;
    }
}

void Envelope::stepCounter() {
    if (!counting_) {
        return;
    }
    if (phase_ == Attack) {
        // Only arriving at 0xFF ends the attack. A counter already there wraps to 0 and keeps
        // climbing.
        if (++counter_ == 0xFF) {
            nextPhase_ = Decay;
            statePipeline_ = 3;
        }
    } else if (--counter_ == 0) {
        counting_ = false;
    }
    exponential_.follow(counter_);
}

// The attack steps on every rate match and restarts the divider; decay and release step when the
// divider reaches its period.
void Envelope::onRateMatch() {
    if (phase_ == Attack) {
        exponential_.restart();
        stepPipeline_ = 2;
        return;
    }
    // A held counter feeds no matches to the divider.
    if (counting_) {
        exponential_.countMatch();
    }
}

// Only the low four bits of each value count, and the current phase switches to its new rate at
// once.
void Envelope::setRates(uint8_t a, uint8_t d, uint8_t s, uint8_t r) {
    attackNibble_ = a & 0xF;
    decayNibble_ = d & 0xF;
    sustainNibble_ = s & 0xF;
    releaseNibble_ = r & 0xF;
    // Multiplying by 0x11 repeats the nibble in both halves: 0xA becomes 0xAA.
    sustainLevel_ = static_cast<uint8_t>(sustainNibble_ * 0x11);
    if (phase_ == Attack) {
        rate_.selectRate(attackNibble_);
    } else if (phase_ == Decay) {
        rate_.selectRate(decayNibble_);
    } else {
        rate_.selectRate(releaseNibble_);
    }
}

void Envelope::reset() {
    phase_ = Release;
    nextPhase_ = Release;
    rate_.reset();
    exponential_.reset();
    counter_ = 0;
    env3_ = 0;
    statePipeline_ = 0;
    stepPipeline_ = 0;
    gate_ = false;
    pendingGate_ = false;
    counting_ = false;
    // Comes last because it selects the rate from phase_, which must already be Release.
    setRates(0, 0, 0, 0);
}

void Envelope::setLevel(double x) {
    // std::clamp would let a NaN through to the rounding, so non-finite input becomes 0. A level
    // of 0.5 gives 127.5 and rounds to 128.
    if (!std::isfinite(x)) {
        x = 0.0;
    }
    counter_ = static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
    env3_ = counter_;
    counting_ = counter_ != 0 || phase_ == Attack;
    exponential_.settleAt(counter_);
}

// Sustain folds into Decay and Idle into Release with counting off. The gate is inferred from the
// phase, and the counter itself is left alone.
void Envelope::restore(int32_t state, uint32_t exponentialCount, uint32_t exponentialPeriod) {
    phase_ = state == Attack ? Attack : (state == Decay || state == Sustain) ? Decay : Release;
    nextPhase_ = phase_;
    gate_ = pendingGate_ = phase_ != Release;
    statePipeline_ = stepPipeline_ = 0;
    exponential_.restoreClamped(exponentialCount, exponentialPeriod);
    counting_ = state != Idle;
    setRates(attackNibble_, decayNibble_, sustainNibble_, releaseNibble_);
}

// restoreSnapshot() reads these words by index, so the order is fixed. The last one packs four
// flags: an open, settled gate with counting on and no match gives 2 + 4 + 8 = 14.
std::array<uint32_t, Envelope::kSnapshotSize> Envelope::snapshot() const {
    return {static_cast<uint32_t>(phase_),
            static_cast<uint32_t>(nextPhase_),
            rate_.value(),
            rate_.compare(),
            exponential_.count(),
            exponential_.period(),
            counter_,
            env3_,
            statePipeline_,
            stepPipeline_,
            exponential_.pipeline(),
            (rate_.matched() ? 1u : 0u) | (gate_ ? 2u : 0u) | (pendingGate_ ? 4u : 0u) | (counting_ ? 8u : 0u)};
}

bool Envelope::restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s) {
    const auto phase = [](uint32_t p) { return p == Attack || p == Decay || p == Release; };
    // Everything is checked before the first assignment, so a refusal leaves the envelope as it
    // was. The countdown limits 3 and 4 are the largest values takeGate() and stepCounter() set.
    const bool valid = phase(s[0]) && phase(s[1]) && s[2] < RateCounter::kWrap && s[3] < RateCounter::kWrap &&
                       s[5] >= 1 && s[5] <= 30 && s[4] <= s[5] && s[6] <= 0xFF && s[7] <= 0xFF && s[8] <= 3 &&
                       s[9] <= 4 && s[10] <= 2 && s[11] <= 15;
    if (!valid) {
        return false;
    }
    phase_ = static_cast<int32_t>(s[0]);
    nextPhase_ = static_cast<int32_t>(s[1]);
    rate_.restore(s[2], static_cast<uint16_t>(s[3]), s[11] & 1);
    exponential_.restore(s[4], s[5], static_cast<uint8_t>(s[10]));
    counter_ = static_cast<uint8_t>(s[6]);
    env3_ = static_cast<uint8_t>(s[7]);
    statePipeline_ = static_cast<uint8_t>(s[8]);
    stepPipeline_ = static_cast<uint8_t>(s[9]);
    gate_ = s[11] & 2;
    pendingGate_ = s[11] & 4;
    counting_ = s[11] & 8;
    return true;
}

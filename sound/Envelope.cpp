#include "sound/Envelope.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReferenceClock = 1022727.0;

}  // namespace

Envelope::Envelope(double sampleRate) : sampleRate_(sampleRate) {}

uint32_t Envelope::expPeriod(uint8_t c) {
    return c == 0 ? 1 : c <= 6 ? 30 : c <= 14 ? 16 : c <= 26 ? 8 : c <= 54 ? 4 : c <= 93 ? 2 : 1;
}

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

int32_t Envelope::state() const {
    if (phase_ == Decay && counter_ == sustainLevel_) {
        return Sustain;
    }
    if (phase_ == Release && counter_ == 0 && !counting_) {
        return Idle;
    }
    return phase_;
}

double Envelope::attackTime() const {
    return 255.0 * kRatePeriods[attackNibble_] / kReferenceClock;
}

// A full decay or release passes the exponential divider: 756 rate periods from $FF to zero.
double Envelope::decayTime() const {
    return 756.0 * kRatePeriods[decayNibble_] / kReferenceClock;
}

double Envelope::releaseTime() const {
    return 756.0 * kRatePeriods[releaseNibble_] / kReferenceClock;
}

void Envelope::clockEvents() {
    if (gate_ != pendingGate_) {
        takeGate();
    }
    if (statePipeline_ != 0) {
        advanceState();
    }
    if (stepPipeline_ != 0 && --stepPipeline_ == 0) {
        stepCounter();
    } else if (exponentialPipeline_ != 0 && --exponentialPipeline_ == 0) {
        exponentialCount_ = 0;
        if ((phase_ == Decay && counter_ != sustainLevel_) || phase_ == Release) {
            stepPipeline_ = 1;
        }
    } else if (rateMatched_) {
        rateMatched_ = false;
        rateCounter_ = 0;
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
        const uint64_t counting = std::min<uint64_t>(cyclesToCompare(), cycles);
        if (counting != 0) {
            rateCounter_ = static_cast<uint32_t>((rateCounter_ + counting) % kRateCounterWrap);
            env3_ = counter_;
            cycles -= counting;
            continue;
        }
        if (!counting_ && phase_ != Attack) {
            foldIdleMatches(cycles);
            return;
        }
        clock();
        --cycles;
    }
}

// The counter stands at its compare value and a match only restarts it. From there the rate counter
// and the match flag repeat every compare + 1 cycles: one cycle flagging the match, then 1 up to the
// compare value.
void Envelope::foldIdleMatches(uint64_t cycles) {
    const uint64_t position = cycles % (static_cast<uint64_t>(rateCompare_) + 1);
    env3_ = counter_;
    if (position == 0) {
        return;
    }
    if (position == 1) {
        rateMatched_ = true;
        return;
    }
    rateCounter_ = static_cast<uint32_t>(position - 1);
}

// A gate edge starts the state pipeline. A rising gate lets the decay compare value through for one
// cycle before the attack's; a counter step or divider reset already under way carries on.
void Envelope::takeGate() {
    gate_ = pendingGate_;
    if (gate_) {
        nextPhase_ = Attack;
        statePipeline_ = 2;
        if (rateMatched_ || exponentialPipeline_ == 2) {
            stepPipeline_ = (exponentialPeriod_ == 1 || exponentialPipeline_ == 2) ? 2 : 4;
        } else if (exponentialPipeline_ == 1) {
            statePipeline_ = 3;
        }
    } else {
        nextPhase_ = Release;
        statePipeline_ = stepPipeline_ > 0 ? 3 : 2;
    }
}

void Envelope::advanceState() {
    --statePipeline_;
    switch (nextPhase_) {
        case Attack:
            if (statePipeline_ == 1) {
                rateCompare_ = compareFor(decayNibble_);
            } else if (statePipeline_ == 0) {
                phase_ = Attack;
                rateCompare_ = compareFor(attackNibble_);
                counting_ = true;
            }
            break;
        case Decay:
            if (statePipeline_ == 0) {
                phase_ = Decay;
                rateCompare_ = compareFor(decayNibble_);
            }
            break;
        case Release:
            if ((phase_ == Attack && statePipeline_ == 0) || (phase_ == Decay && statePipeline_ == 1)) {
                phase_ = Release;
                rateCompare_ = compareFor(releaseNibble_);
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
        if (++counter_ == 0xFF) {
            nextPhase_ = Decay;
            statePipeline_ = 3;
        }
    } else if (--counter_ == 0) {
        counting_ = false;
    }
    updateExponentialPeriod();
}

// The attack steps on every rate match and restarts the divider; decay and release step when the
// divider reaches its period.
void Envelope::onRateMatch() {
    if (phase_ == Attack) {
        exponentialCount_ = 0;
        stepPipeline_ = 2;
        return;
    }
    if (counting_ && ++exponentialCount_ == exponentialPeriod_) {
        exponentialPipeline_ = exponentialPeriod_ != 1 ? 2 : 1;
    }
}

// The divider's period changes only when the counter passes these exact values.
void Envelope::updateExponentialPeriod() {
    switch (counter_) {
        case 0xFF:
        case 0x00: exponentialPeriod_ = 1; break;
        case 0x5D: exponentialPeriod_ = 2; break;
        case 0x36: exponentialPeriod_ = 4; break;
        case 0x1A: exponentialPeriod_ = 8; break;
        case 0x0E: exponentialPeriod_ = 16; break;
        case 0x06: exponentialPeriod_ = 30; break;
        default: break;
    }
}

void Envelope::setRates(uint8_t a, uint8_t d, uint8_t s, uint8_t r) {
    attackNibble_ = a & 0xF;
    decayNibble_ = d & 0xF;
    sustainNibble_ = s & 0xF;
    releaseNibble_ = r & 0xF;
    sustainLevel_ = static_cast<uint8_t>(sustainNibble_ * 0x11);
    if (phase_ == Attack) {
        rateCompare_ = compareFor(attackNibble_);
    } else if (phase_ == Decay) {
        rateCompare_ = compareFor(decayNibble_);
    } else {
        rateCompare_ = compareFor(releaseNibble_);
    }
}

void Envelope::reset() {
    phase_ = Release;
    nextPhase_ = Release;
    rateCounter_ = 0;
    exponentialCount_ = 0;
    exponentialPeriod_ = 1;
    counter_ = 0;
    env3_ = 0;
    statePipeline_ = 0;
    stepPipeline_ = 0;
    exponentialPipeline_ = 0;
    rateMatched_ = false;
    gate_ = false;
    pendingGate_ = false;
    counting_ = false;
    setRates(0, 0, 0, 0);
}

void Envelope::setLevel(double x) {
    if (!std::isfinite(x)) {
        x = 0.0;
    }
    counter_ = static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
    env3_ = counter_;
    counting_ = counter_ != 0 || phase_ == Attack;
    exponentialPeriod_ = expPeriod(counter_);
    exponentialCount_ = std::min(exponentialCount_, exponentialPeriod_ - 1);
}

void Envelope::restore(int32_t state, uint32_t exponentialCount, uint32_t exponentialPeriod) {
    phase_ = state == Attack ? Attack : (state == Decay || state == Sustain) ? Decay : Release;
    nextPhase_ = phase_;
    gate_ = pendingGate_ = phase_ != Release;
    statePipeline_ = stepPipeline_ = exponentialPipeline_ = 0;
    exponentialPeriod_ = exponentialPeriod == 0 ? 1 : std::min<uint32_t>(exponentialPeriod, 30);
    exponentialCount_ = std::min(exponentialCount, exponentialPeriod_ - 1);
    counting_ = state != Idle;
    setRates(attackNibble_, decayNibble_, sustainNibble_, releaseNibble_);
}

std::array<uint32_t, Envelope::kSnapshotSize> Envelope::snapshot() const {
    return {static_cast<uint32_t>(phase_), static_cast<uint32_t>(nextPhase_), rateCounter_, rateCompare_,
            exponentialCount_, exponentialPeriod_, counter_, env3_, statePipeline_, stepPipeline_,
            exponentialPipeline_,
            (rateMatched_ ? 1u : 0u) | (gate_ ? 2u : 0u) | (pendingGate_ ? 4u : 0u) | (counting_ ? 8u : 0u)};
}

bool Envelope::restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s) {
    const auto phase = [](uint32_t p) { return p == Attack || p == Decay || p == Release; };
    const bool valid = phase(s[0]) && phase(s[1]) && s[2] < kRateCounterWrap && s[3] < kRateCounterWrap &&
                       s[5] >= 1 && s[5] <= 30 && s[4] <= s[5] && s[6] <= 0xFF && s[7] <= 0xFF && s[8] <= 3 &&
                       s[9] <= 4 && s[10] <= 2 && s[11] <= 15;
    if (!valid) {
        return false;
    }
    phase_ = static_cast<int32_t>(s[0]);
    nextPhase_ = static_cast<int32_t>(s[1]);
    rateCounter_ = s[2];
    rateCompare_ = static_cast<uint16_t>(s[3]);
    exponentialCount_ = s[4];
    exponentialPeriod_ = s[5];
    counter_ = static_cast<uint8_t>(s[6]);
    env3_ = static_cast<uint8_t>(s[7]);
    statePipeline_ = static_cast<uint8_t>(s[8]);
    stepPipeline_ = static_cast<uint8_t>(s[9]);
    exponentialPipeline_ = static_cast<uint8_t>(s[10]);
    rateMatched_ = s[11] & 1;
    gate_ = s[11] & 2;
    pendingGate_ = s[11] & 4;
    counting_ = s[11] & 8;
    return true;
}

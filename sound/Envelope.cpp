#include "sound/Envelope.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kReferenceClock = 1022727.0;

// Seconds for a full attack and for a full decay or release, per rate nibble.
constexpr std::array<double, 16> kAttackTimes{0.002, 0.008, 0.016, 0.024, 0.038, 0.056, 0.068, 0.08,
                                              0.1,   0.25,  0.5,   0.8,   1.0,   3.0,   5.0,   8.0};
constexpr std::array<double, 16> kDecayReleaseTimes{0.006, 0.024, 0.048, 0.072, 0.114, 0.168,
                                                    0.204, 0.24,  0.3,   0.75,  1.5,   2.4,
                                                    3.0,   9.0,   15.0,  24.0};
// Machine cycles per counter step at the reference clock. Decay and release use the same step
// periods; the exponential divider makes them take about three times the attack time.
constexpr std::array<double, 16> kStepCycles{8.021,    32.086,   64.171,    96.257,   152.593,  224.599,
                                             272.727,  320.856,  401.069,   1002.673, 2005.347, 3208.555,
                                             4010.694, 12032.082, 20053.471, 32085.553};

constexpr std::array<uint8_t, 256> makeExpPeriods() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = c == 0 ? 1 : c <= 6 ? 30 : c <= 14 ? 16 : c <= 26 ? 8 : c <= 54 ? 4 : c <= 93 ? 2 : 1;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kExpPeriods = makeExpPeriods();

constexpr std::array<double, 256> makeLevels() {
    std::array<double, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c / 255.0;
    return t;
}
constexpr std::array<double, 256> kLevels = makeLevels();

}  // namespace

Envelope::Envelope(double sampleRate) : sampleRate_(sampleRate) {}

uint32_t Envelope::expPeriod(uint8_t c) {
    return kExpPeriods[c];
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

void Envelope::gateOn() {
    settled_ = false;
    state_ = Attack;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = 1;
}

void Envelope::gateOff() {
    settled_ = false;
    state_ = Release;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = expPeriod(counter_);
}

void Envelope::setRates(uint8_t a, uint8_t d, uint8_t s, uint8_t r) {
    settled_ = false;
    attackNibble_ = a & 0xF;
    decayNibble_ = d & 0xF;
    sustainNibble_ = s & 0xF;
    releaseNibble_ = r & 0xF;
    sustainFraction_ = sustainNibble_ / 15.0;
    sustainLevel_ = static_cast<uint8_t>(17 * sustainNibble_);
    attackTime_ = kAttackTimes[attackNibble_];
    decayTime_ = kDecayReleaseTimes[decayNibble_];
    releaseTime_ = kDecayReleaseTimes[releaseNibble_];
    const double scale = clockHz_ > 0.0 ? clockHz_ / kReferenceClock : 1.0;
    attackPeriod_ = std::max(kStepCycles[attackNibble_] * scale, 1.0);
    decayPeriod_ = std::max(kStepCycles[decayNibble_] * scale, 1.0);
    releasePeriod_ = std::max(kStepCycles[releaseNibble_] * scale, 1.0);
}

void Envelope::setClock(double hz) {
    clockHz_ = hz;
    setRates(attackNibble_, decayNibble_, sustainNibble_, releaseNibble_);
}

void Envelope::reset() {
    settled_ = false;
    state_ = Idle;
    level_ = 0.0;
    counter_ = 0;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = 1;
}

void Envelope::setLevel(double x) {
    if (!std::isfinite(x)) {
        x = 0.0;
    }
    x = std::clamp(x, 0.0, 1.0);
    settled_ = false;
    level_ = x;
    counter_ = static_cast<uint8_t>(std::lround(x * 255.0));
}

void Envelope::restore(int32_t state, uint32_t exponentialCount, uint32_t exponentialPeriod) {
    settled_ = false;
    state_ = state;
    exponentialCount_ = exponentialCount;
    exponentialPeriod_ = exponentialPeriod == 0 ? 1 : exponentialPeriod;
}

void Envelope::enterDecay() {
    state_ = Decay;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = 1;
}

void Envelope::enterSustain() {
    state_ = Sustain;
    counter_ = sustainLevel_;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = expPeriod(sustainLevel_);
}

void Envelope::enterIdle() {
    state_ = Idle;
    counter_ = 0;
    stepAccumulator_ = 0.0;
    exponentialCount_ = 0;
    exponentialPeriod_ = 1;
}

void Envelope::clockAttack(double x) {
    stepAccumulator_ += x;
    if (stepAccumulator_ < attackPeriod_) {
        return;
    }
    stepAccumulator_ -= attackPeriod_;
    while (true) {
        if (counter_ == 255) {
            enterDecay();
            return;
        }
        ++counter_;
        if (counter_ == 255) {
            enterDecay();
            return;
        }
        if (stepAccumulator_ < attackPeriod_) {
            return;
        }
        stepAccumulator_ -= attackPeriod_;
    }
}

void Envelope::clockDecay(double x) {
    stepAccumulator_ += x;
    while (stepAccumulator_ >= decayPeriod_) {
        stepAccumulator_ -= decayPeriod_;
        if (counter_ <= sustainLevel_) {
            enterSustain();
            return;
        }
        if (++exponentialCount_ >= exponentialPeriod_) {
            exponentialCount_ = 0;
            --counter_;
            exponentialPeriod_ = expPeriod(counter_);
            if (counter_ <= sustainLevel_) {
                enterSustain();
                return;
            }
        }
    }
}

void Envelope::clockRelease(double x) {
    stepAccumulator_ += x;
    while (stepAccumulator_ >= releasePeriod_) {
        stepAccumulator_ -= releasePeriod_;
        if (counter_ == 0) {
            enterIdle();
            return;
        }
        if (++exponentialCount_ < exponentialPeriod_) {
            continue;
        }
        exponentialCount_ = 0;
        --counter_;
        if (counter_ == 0) {
            enterIdle();
            return;
        }
        exponentialPeriod_ = expPeriod(counter_);
    }
}

void Envelope::clockActive(double x) {
    if (!(x > 0.0)) {
        return;
    }
    switch (state_) {
        case Idle:
            counter_ = 0;
            exponentialCount_ = 0;
            exponentialPeriod_ = 1;
            settled_ = true;
            break;
        case Attack: clockAttack(x); break;
        case Decay: clockDecay(x); break;
        case Sustain:
            counter_ = sustainLevel_;
            exponentialCount_ = 0;
            exponentialPeriod_ = expPeriod(counter_);
            settled_ = true;
            break;
        case Release: clockRelease(x); break;
        default: return;
    }
    level_ = kLevels[counter_];
}

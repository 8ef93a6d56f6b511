#pragma once

#include <array>
#include <cstdint>

#include "sound/ExponentialCounter.h"
#include "sound/RateCounter.h"

// ADSR envelope generator as the chip builds it: the rate counter that runs every cycle, the
// exponential divider for decay and release, and the 8-bit envelope counter that ENV3 shows, driven
// by the state machine here. State changes, counter steps and divider resets pass through short
// pipelines, which is what programs see when they gate at odd moments.
//
// Decay stops only where the counter equals the sustain level, so a sustain raised above the counter
// is passed and the decay runs on toward zero. A counter stepped down from zero wraps to $FF; one
// stepped up from $FF wraps to zero.
class Envelope {
public:
    enum State : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    explicit Envelope(double sampleRate = 44100.0);
    virtual ~Envelope() = default;

    // One machine cycle. Most cycles only count the rate counter; gate edges, pipelines and rate
    // matches go the long way.
    void clock() {
        env3_ = counter_;
        if (!quiet()) {
            clockEvents();
        }
        rate_.clock();
    }
    void clock(double cycles) {
        for (double c = cycles; c >= 1.0; c -= 1.0) {
            clock();
        }
    }
    // Runs the given cycles with the same result as that many clock() calls. Stretches where only the
    // rate counter counts are crossed in one step; while a rate match changes nothing (the counter is
    // held at zero outside an attack) the counter's whole cycle is folded.
    void advance(uint64_t cycles);
    void gateOn() { pendingGate_ = true; }
    void gateOff() { pendingGate_ = false; }
    void setRates(uint8_t a, uint8_t d, uint8_t s, uint8_t r);
    void setClock(double hz) { clockHz_ = hz; }
    void setSampleRate(double rate) { sampleRate_ = rate; }
    void reset();
    void setLevel(double x);
    // Used only by state loading, after the values were checked.
    void restore(int32_t state, uint32_t exponentialCount, uint32_t exponentialPeriod);

    // The cycle-level state beyond the registers, for save states; restore refuses values the chip
    // cannot hold and then changes nothing.
    static constexpr int kSnapshotSize = 12;
    std::array<uint32_t, kSnapshotSize> snapshot() const;
    bool restoreSnapshot(const std::array<uint32_t, kSnapshotSize>& s);

    static const char* stateName(int32_t state);

    int32_t state() const;
    double level() const { return counter_ * (1.0 / 255.0); }
    uint8_t counter() const { return counter_; }
    // What ENV3 reads: the counter as latched at the start of the current cycle.
    uint8_t env3() const { return env3_; }
    uint8_t sustainLevel() const { return sustainLevel_; }
    uint8_t attackNibble() const { return attackNibble_; }
    uint8_t decayNibble() const { return decayNibble_; }
    uint8_t sustainNibble() const { return sustainNibble_; }
    uint8_t releaseNibble() const { return releaseNibble_; }
    const RateCounter& rateCounter() const { return rate_; }
    const ExponentialCounter& exponentialCounter() const { return exponential_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }

private:
    void clockEvents();
    bool quiet() const {
        return ((gate_ != pendingGate_) | statePipeline_ | stepPipeline_ | exponential_.pipeline() |
                rate_.matched()) == 0;
    }
    void takeGate();
    void advanceState();
    void stepCounter();
    void onRateMatch();

    RateCounter rate_;
    ExponentialCounter exponential_;
    double clockHz_ = 1022727.0;
    double sampleRate_;
    // The chip's three phases: Attack, Decay (decay and sustain) and Release.
    int32_t phase_ = Release;
    int32_t nextPhase_ = Release;
    uint8_t counter_ = 0;
    uint8_t env3_ = 0;
    uint8_t sustainLevel_ = 0;
    uint8_t attackNibble_ = 0;
    uint8_t decayNibble_ = 0;
    uint8_t sustainNibble_ = 0;
    uint8_t releaseNibble_ = 0;
    uint8_t statePipeline_ = 0;
    uint8_t stepPipeline_ = 0;
    bool gate_ = false;
    bool pendingGate_ = false;
    // Cleared when decay or release reaches zero; the counter then holds until the next attack.
    bool counting_ = false;
};

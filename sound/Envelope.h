#pragma once

#include <array>
#include <cstdint>

// ADSR envelope generator as the chip builds it: a 15-bit rate counter that runs every cycle and
// restarts when it equals the selected rate's compare value, an exponential divider for decay and
// release, and the 8-bit envelope counter that ENV3 shows. State changes, counter steps and
// divider resets pass through short pipelines, which is what programs see when they gate at odd
// moments.
//
// The rate counter only ever restarts on an exact match: when a write lowers the compare value below
// the count, the counter runs on to its wrap at 2^15 before the envelope moves again (the ADSR
// delay bug). Decay stops only where the counter equals the sustain level, so a sustain raised above
// the counter is passed and the decay runs on toward zero. A counter stepped down from zero wraps to
// $FF; one stepped up from $FF wraps to zero.
class Envelope {
public:
    enum State : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    // Cycles per envelope step for each rate nibble (counter compare value plus one).
    static constexpr std::array<uint16_t, 16> kRatePeriods{9,   32,   63,   95,   149,  220,   267,   313,
                                                           392, 977,  1954, 3126, 3907, 11720, 19532, 31251};
    // The rate counter's cycle length when it runs past its compare value.
    static constexpr uint32_t kRateCounterWrap = 0x7FFF;

    explicit Envelope(double sampleRate = 44100.0);
    virtual ~Envelope() = default;

    // One machine cycle. Most cycles only count the rate counter; gate edges, pipelines and rate
    // matches go the long way.
    void clock() {
        env3_ = counter_;
        if (((gate_ != pendingGate_) | statePipeline_ | stepPipeline_ | exponentialPipeline_ | rateMatched_) != 0) {
            clockEvents();
        }
        if (rateCounter_ != rateCompare_) {
            if (++rateCounter_ == kRateCounterWrap) {
                rateCounter_ = 0;
            }
        } else {
            rateMatched_ = true;
        }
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
    // The exponential divider's period once the counter has passed the given value going down.
    static uint32_t expPeriod(uint8_t counter);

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
    double attackPeriod() const { return kRatePeriods[attackNibble_]; }
    double decayPeriod() const { return kRatePeriods[decayNibble_]; }
    double releasePeriod() const { return kRatePeriods[releaseNibble_]; }
    double attackTime() const;
    double decayTime() const;
    double releaseTime() const;
    double sustainFraction() const { return sustainNibble_ / 15.0; }
    double stepAccumulator() const { return rateCounter_; }
    uint32_t rateCounter() const { return rateCounter_; }
    uint32_t exponentialCount() const { return exponentialCount_; }
    uint32_t exponentialPeriod() const { return exponentialPeriod_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }

private:
    void clockEvents();
    bool quiet() const {
        return ((gate_ != pendingGate_) | statePipeline_ | stepPipeline_ | exponentialPipeline_ | rateMatched_) == 0;
    }
    // Cycles of plain counting before the rate counter equals its compare value.
    uint32_t cyclesToCompare() const {
        return rateCounter_ <= rateCompare_ ? rateCompare_ - rateCounter_
                                            : kRateCounterWrap - rateCounter_ + rateCompare_;
    }
    void foldIdleMatches(uint64_t cycles);
    void takeGate();
    void advanceState();
    void stepCounter();
    void onRateMatch();
    void updateExponentialPeriod();
    static uint16_t compareFor(uint8_t nibble) { return static_cast<uint16_t>(kRatePeriods[nibble & 15] - 1); }

    double clockHz_ = 1022727.0;
    double sampleRate_;
    // The chip's three phases: Attack, Decay (decay and sustain) and Release.
    int32_t phase_ = Release;
    int32_t nextPhase_ = Release;
    uint32_t rateCounter_ = 0;
    uint32_t exponentialCount_ = 0;
    uint32_t exponentialPeriod_ = 1;
    uint16_t rateCompare_ = 8;
    uint8_t counter_ = 0;
    uint8_t env3_ = 0;
    uint8_t sustainLevel_ = 0;
    uint8_t attackNibble_ = 0;
    uint8_t decayNibble_ = 0;
    uint8_t sustainNibble_ = 0;
    uint8_t releaseNibble_ = 0;
    uint8_t statePipeline_ = 0;
    uint8_t stepPipeline_ = 0;
    uint8_t exponentialPipeline_ = 0;
    bool rateMatched_ = false;
    bool gate_ = false;
    bool pendingGate_ = false;
    // Cleared when decay or release reaches zero; the counter then holds until the next attack.
    bool counting_ = false;
};

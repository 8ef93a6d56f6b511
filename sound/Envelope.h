#pragma once

#include <cstdint>

// ADSR envelope generator: an 8-bit counter that rises linearly in attack and falls through an
// exponential divider in decay and release.
class Envelope {
public:
    enum State : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    explicit Envelope(double sampleRate = 44100.0);
    virtual ~Envelope() = default;

    // Advance by machine cycles. A settled Idle or Sustain envelope has nothing to do; that is the
    // common case and costs a single test per cycle.
    void clock(double cycles) {
        if (!settled_) {
            clockActive(cycles);
        }
    }
    void gateOn();
    void gateOff();
    void setRates(uint8_t a, uint8_t d, uint8_t s, uint8_t r);
    void setClock(double hz);
    void setSampleRate(double rate) { sampleRate_ = rate; }
    void reset();
    void setLevel(double x);
    // Used only by state loading, after the values were checked.
    void restore(int32_t state, uint32_t exponentialCount, uint32_t exponentialPeriod);

    static const char* stateName(int32_t state);
    static uint32_t expPeriod(uint8_t counter);

    int32_t state() const { return state_; }
    double level() const { return level_; }
    uint8_t counter() const { return counter_; }
    uint8_t sustainLevel() const { return sustainLevel_; }
    uint8_t attackNibble() const { return attackNibble_; }
    uint8_t decayNibble() const { return decayNibble_; }
    uint8_t sustainNibble() const { return sustainNibble_; }
    uint8_t releaseNibble() const { return releaseNibble_; }
    double attackPeriod() const { return attackPeriod_; }
    double decayPeriod() const { return decayPeriod_; }
    double releasePeriod() const { return releasePeriod_; }
    double attackTime() const { return attackTime_; }
    double decayTime() const { return decayTime_; }
    double releaseTime() const { return releaseTime_; }
    double sustainFraction() const { return sustainFraction_; }
    double stepAccumulator() const { return stepAccumulator_; }
    uint32_t exponentialCount() const { return exponentialCount_; }
    uint32_t exponentialPeriod() const { return exponentialPeriod_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }

private:
    void clockActive(double x);
    void clockAttack(double x);
    void clockDecay(double x);
    void clockRelease(double x);
    void enterDecay();
    void enterSustain();
    void enterIdle();

    double clockHz_ = 1022727.0;
    double sampleRate_;
    int32_t state_ = Idle;
    double level_ = 0.0;
    double attackTime_ = 0.1;
    double decayTime_ = 0.1;
    double releaseTime_ = 0.2;
    double sustainFraction_ = 0.7;
    uint8_t attackNibble_ = 0;
    uint8_t decayNibble_ = 0;
    uint8_t sustainNibble_ = 0;
    uint8_t releaseNibble_ = 0;
    uint8_t counter_ = 0;
    uint8_t sustainLevel_ = 179;
    double stepAccumulator_ = 0.0;
    // Until the first AD/SR write the envelope runs with 0.1 s attack and decay and 0.2 s release.
    // Decay and release step through the exponential divider, which stretches a linear run about
    // threefold, so their step periods are a third of the attack's for the same time.
    double attackPeriod_ = 401.06941176470593;
    double decayPeriod_ = 401.06941176470593 / 3.0;
    double releasePeriod_ = 802.1388235294119 / 3.0;
    uint32_t exponentialCount_ = 0;
    uint32_t exponentialPeriod_ = 1;
    // Idle or Sustain with counter, divider and level already normalised by a clock; cleared by every
    // operation that changes the state, rates or level from outside.
    bool settled_ = false;
};

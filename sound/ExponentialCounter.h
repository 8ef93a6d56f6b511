#pragma once

#include <cstdint>

// The envelope's exponential divider for decay and release: it counts rate matches and passes every
// period-th on as a counter step. Its period follows the envelope counter, changing only as the
// counter passes $5D, $36, $1A, $0E, $06 and $00 or $FF, which bends the linear count into the
// chip's falling curve. The count goes back to zero through a short pipeline after reaching the period.
class ExponentialCounter {
public:
    // The period once the envelope counter has passed the given value going down.
    static uint32_t periodAt(uint8_t counter);

    // A rate match while decay or release counts.
    void countMatch() {
        if (++count_ == period_) {
            pipeline_ = period_ != 1 ? 2 : 1;
        }
    }
    // The attack restarts the divider on every rate match.
    void restart() { count_ = 0; }
    // One cycle of the reset pipeline; true in the cycle the count goes back to zero.
    bool clockPipeline() {
        if (pipeline_ != 0 && --pipeline_ == 0) {
            count_ = 0;
            return true;
        }
        return false;
    }
    // The envelope counter has just stepped to the given value.
    void follow(uint8_t counter);
    // The envelope counter was set to the given value from outside (state loading).
    void settleAt(uint8_t counter);
    void reset();
    // Used by state loading: clamps values from files without the cycle-level state ...
    void restoreClamped(uint32_t count, uint32_t period);
    // ... and takes the checked cycle-level values.
    void restore(uint32_t count, uint32_t period, uint8_t pipeline);

    uint32_t count() const { return count_; }
    uint32_t period() const { return period_; }
    uint8_t pipeline() const { return pipeline_; }

private:
    uint32_t count_ = 0;
    uint32_t period_ = 1;
    uint8_t pipeline_ = 0;
};

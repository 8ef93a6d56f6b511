#pragma once

#include <cstdint>

// The conversion of machine cycles into samples at the host rate: a fractional accumulator of cycles
// against the cycles per sample, and the bank of cycles the voices have not run yet. While a frame
// runs, the chip's time is the run loop's count: the loop makes no call per cycle, and the cycles the
// count moved on are banked when the chip is next reached, as steps of one cycle each, which is what
// SID::clock(1) would have made of them.
class SampleClock {
public:
    // Banks the cycles; true when a sample period has been reached.
    bool bank(uint32_t cycles) {
        pending_ += cycles;
        return count(cycles);
    }
    // Counts cycles the voices already ran; true when a sample period has been reached.
    bool count(uint64_t cycles) {
        // Without an output rate no sample is due; time is not counted, or the first rate set later
        // would release a burst of samples for all the cycles that passed.
        if (cycles == 0 || !hasRate()) {
            return false;
        }
        accumulator_ += static_cast<double>(cycles);
        // The common case: most calls are a cycle or a few, far below one sample period.
        return !(accumulator_ < cyclesPerSample_);
    }
    // The loop's step of `cycles` that brought its count where it stands; false without an output
    // rate, when the banked cycles are the whole of it, however the steps fell.
    bool step(uint32_t cycles) {
        if (!hasRate()) return false;
        bankRunClock(*runClock_ - cycles);
        mark_ = *runClock_;
        return true;
    }
    // Banks the run loop's cycles up to the count `to` as single-cycle steps. None of them brings a
    // sample: the loop's step that would is a step().
    void bankRunClock(uint64_t to) {
        if (runClock_ == nullptr || to == mark_) return;
        const uint64_t cycles = to - mark_;
        mark_ = to;
        pending_ += cycles;
        if (hasRate()) {
            for (uint64_t i = 0; i < cycles; ++i) accumulator_ += 1.0;
        }
    }
    void bankRunClock() { bankRunClock(runClock_ != nullptr ? *runClock_ : 0); }
    // The banked cycles, handed to the voices.
    uint64_t takePending() {
        const uint64_t cycles = pending_;
        pending_ = 0;
        return cycles;
    }
    // The samples due now, taken off the accumulator.
    uint64_t takeDueSamples();
    // The run loop's count (null unbinds).
    void bind(const uint64_t* now);
    void setRate(double clockHz, double sampleRate);
    void restoreAccumulator(double cycles);
    void reset() { accumulator_ = 0.0; }

    bool hasRate() const { return cyclesPerSample_ > 0.0; }
    double cyclesPerSample() const { return cyclesPerSample_; }
    // The accumulator with the run loop's cycles banked.
    double cycleAccumulator() const;
    // Cycles banked (or counted by the run loop's clock) and not yet run.
    uint64_t pendingCycles() const { return pending_ + unbanked(); }
    uint64_t unbanked() const { return runClock_ != nullptr ? *runClock_ - mark_ : 0; }
    // The loop's count at whose single-cycle step the next sample falls due (or a count from which to
    // look again); never without an output rate.
    uint64_t sampleDueAt() const { return sampleDueAt_; }
    void refreshSampleDue();

private:
    double cyclesPerSample_ = 0.0;
    double accumulator_ = 0.0;
    uint64_t pending_ = 0;
    // The run loop's count while a frame runs (null otherwise), the count banked up to, and the count
    // at whose single-cycle step the next sample falls due.
    const uint64_t* runClock_ = nullptr;
    uint64_t mark_ = 0;
    uint64_t sampleDueAt_ = UINT64_MAX;
};

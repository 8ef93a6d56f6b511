#include "sound/SampleClock.h"

#include <cmath>

uint64_t SampleClock::takeDueSamples() {
    const auto n = static_cast<uint64_t>(std::floor(accumulator_ / cyclesPerSample_));
    accumulator_ -= static_cast<double>(n) * cyclesPerSample_;
    return n;
}

void SampleClock::bind(const uint64_t* now) {
    bankRunClock();
    runClock_ = now;
    mark_ = now != nullptr ? *now : 0;
    refreshSampleDue();
}

void SampleClock::setRate(double clockHz, double sampleRate) {
    cyclesPerSample_ = sampleRate > 0.0 ? clockHz / sampleRate : 0.0;
    refreshSampleDue();
}

void SampleClock::restoreAccumulator(double cycles) {
    accumulator_ = cycles;
    refreshSampleDue();
}

double SampleClock::cycleAccumulator() const {
    double accumulator = accumulator_;
    if (hasRate()) {
        for (uint64_t i = unbanked(); i != 0; --i) accumulator += 1.0;
    }
    return accumulator;
}

// Runs the accumulator ahead by single cycles, as SID::clock(1) adds them, to the first that reaches a
// sample period. A very low output rate has periods of many cycles: past a bound the loop just looks
// again (a step that brings no sample changes nothing).
void SampleClock::refreshSampleDue() {
    constexpr uint64_t kLookAhead = 1u << 16;
    sampleDueAt_ = UINT64_MAX;
    if (runClock_ == nullptr || !hasRate()) return;
    double accumulator = accumulator_;
    uint64_t cycles = 0;
    do {
        accumulator += 1.0;
        ++cycles;
    } while (accumulator < cyclesPerSample_ && cycles < kLookAhead);
    sampleDueAt_ = mark_ + cycles;
}

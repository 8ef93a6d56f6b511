#include "sound/PhaseAccumulator.h"

uint64_t PhaseAccumulator::cyclesToRise(uint32_t accumulator, uint16_t frequency, int bit) {
    if (frequency == 0) {
        return 0;
    }
    // The bit rises where the accumulator passes 2^bit modulo 2^(bit+1); one cycle's step is always
    // smaller than 2^bit, so no rise is stepped over.
    const uint64_t period = uint64_t{1} << (bit + 1);
    const uint64_t half = uint64_t{1} << bit;
    const uint64_t distance = period - ((accumulator + period - half) & (period - 1));
    return (distance + frequency - 1) / frequency;
}

void PhaseAccumulator::skip(uint64_t cycles) {
    const uint64_t end = value_ + cycles * frequency_;
    const uint32_t before = static_cast<uint32_t>(end - frequency_) & kMask;
    value_ = static_cast<uint32_t>(end) & kMask;
    msbRising_ = (~before & value_ & kMsb) != 0;
}

uint16_t PhaseAccumulator::triangle(bool ringMode) const {
    const auto t = static_cast<uint16_t>((value_ >> 11) & 0xFFE);
    bool msb = value_ & kMsb;
    if (ringMode && !(ringSource_->value_ & kMsb)) {
        msb = !msb;
    }
    return msb ? static_cast<uint16_t>(t ^ 0xFFE) : t;
}

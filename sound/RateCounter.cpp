#include "sound/RateCounter.h"

// The counter stands at its compare value. From there it and the match flag repeat every compare + 1
// cycles: one cycle flagging the match, then 1 up to the compare value.
void RateCounter::foldMatches(uint64_t cycles) {
    const uint64_t position = cycles % (static_cast<uint64_t>(compare_) + 1);
    if (position == 0) {
        return;
    }
    if (position == 1) {
        matched_ = true;
        return;
    }
    count_ = static_cast<uint32_t>(position - 1);
}

void RateCounter::reset() {
    count_ = 0;
    matched_ = false;
}

void RateCounter::restore(uint32_t count, uint16_t compare, bool matched) {
    count_ = count;
    compare_ = compare;
    matched_ = matched;
}

#pragma once

#include <array>
#include <cstdint>

// The envelope's rate counter: a 15-bit counter that runs every cycle and restarts only when it equals
// the compare value of the selected rate nibble. The match is flagged in one cycle and taken (the
// counter back to zero) by the envelope in the next. A compare value lowered below the count is
// passed, so the counter runs on to its wrap at 2^15 before it can match again (the ADSR delay bug).
class RateCounter {
public:
    // Cycles per envelope step for each rate nibble (compare value plus one).
    static constexpr std::array<uint16_t, 16> kRatePeriods{9,   32,   63,   95,   149,  220,   267,   313,
                                                           392, 977,  1954, 3126, 3907, 11720, 19532, 31251};
    // The counter's cycle length when it runs past its compare value.
    static constexpr uint32_t kWrap = 0x7FFF;

    void clock() {
        if (count_ != compare_) {
            if (++count_ == kWrap) {
                count_ = 0;
            }
        } else {
            matched_ = true;
        }
    }
    // Counts cycles none of which reaches the compare value (at most cyclesToCompare()).
    void count(uint64_t cycles) { count_ = static_cast<uint32_t>((count_ + cycles) % kWrap); }
    // Cycles of plain counting before the counter equals its compare value.
    uint32_t cyclesToCompare() const {
        return count_ <= compare_ ? compare_ - count_ : kWrap - count_ + compare_;
    }
    // The given cycles while every match only restarts the counter.
    void foldMatches(uint64_t cycles);
    void takeMatch() {
        matched_ = false;
        count_ = 0;
    }
    void selectRate(uint8_t nibble) { compare_ = static_cast<uint16_t>(kRatePeriods[nibble & 15] - 1); }
    void reset();
    // Used by state loading, after the values were checked.
    void restore(uint32_t count, uint16_t compare, bool matched);

    bool matched() const { return matched_; }
    uint32_t value() const { return count_; }
    uint16_t compare() const { return compare_; }

private:
    uint32_t count_ = 0;
    uint16_t compare_ = 8;
    bool matched_ = false;
};

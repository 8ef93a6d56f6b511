#pragma once

#include <cstdint>
#include <string>

// One timer as the CIA register reports show it.
struct CiaTimerView {
    const char* name;  // "Timer A" or "Timer B"
    uint16_t latch;
    bool snapshotValid;
    uint16_t snapshot;
    uint16_t counter;
    uint8_t control;
    const char* clock;  // the word for the timer's clock source
    // The chip keeps the counter from a low-byte read for the following high-byte read; without
    // that latch the high byte reads the live counter and the snapshot only records the last low read.
    bool highReadsSnapshot;
};

// The five lines of a timer (latch bytes, snapshot, counter, decoded control bits), each ended by a
// line feed, in the labels both CIA designs' reports share.
std::string ciaTimerLines(const CiaTimerView& timer);

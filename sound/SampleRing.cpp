/*
 * Passes samples from one producing thread to one consuming thread without locks. Only pushSample
 * moves the write index and only pullSample the read index, so a second caller on either side
 * would break it. A full ring drops the new sample; an empty one yields a fading copy of the last
 * output, and the return of samples is blended in.
 */
#include "sound/SampleRing.h"

void SampleRing::pushSample(double s) {
    const uint64_t write = write_.load(std::memory_order_relaxed);
    // One slot stays free, because equal indices mean empty. With a mask of 7, slot 0 follows slot
    // 7 and seven samples fit.
    const uint64_t next = (write + 1) & kMask;
    if (next != read_.load(std::memory_order_acquire)) {
        ring_[write] = s;
        // The release comes after the slot is filled, so a consumer that sees the new index also
        // sees the sample.
        write_.store(next, std::memory_order_release);
    } else {
        droppedSamples_.fetch_add(1, std::memory_order_relaxed);
    }
    // Counts dropped samples too.
    samplesGenerated_.fetch_add(1, std::memory_order_relaxed);
}

int32_t SampleRing::bufferedSamples() const {
    const uint64_t read = read_.load(std::memory_order_acquire);
    const uint64_t write = write_.load(std::memory_order_acquire);
    // The mask corrects the wrap: write 2 and read 6 under a mask of 7 give 4.
    return static_cast<int32_t>((write - read) & kMask);
}

double SampleRing::pullSample() {
    samplesConsumed_.fetch_add(1, std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire)) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        // Fades toward zero instead of jumping there, halving in about 138 pulls.
        const double v = 0.995 * lastOutput_.load(std::memory_order_relaxed);
        underrunActive_.store(true, std::memory_order_relaxed);
        lastOutput_.store(v, std::memory_order_relaxed);
        return v;
    }
    const double s = ring_[read];
    // Stored only after the slot was copied, since it lets the producer reuse that slot.
    read_.store((read + 1) & kMask, std::memory_order_release);

    double v = s;
    if (underrunActive_.load(std::memory_order_relaxed)) {
        // The first sample after a gap repeats the held value; the next 63 blend into the new stream.
        underrunActive_.store(false, std::memory_order_relaxed);
        const double held = lastOutput_.load(std::memory_order_relaxed);
        fadeFrom_.store(held, std::memory_order_relaxed);
        fadeCount_.store(63, std::memory_order_relaxed);
        v = held;
    } else if (const int32_t count = fadeCount_.load(std::memory_order_relaxed); count > 0) {
        // The weight rises from 1/64 at count 63 to 63/64 at count 1; after that samples pass
        // unchanged.
        const double w = 1.0 - count / 64.0;
        fadeCount_.store(count - 1, std::memory_order_relaxed);
        const double from = fadeFrom_.load(std::memory_order_relaxed);
        v = from + (s - from) * w;
    }
    lastOutput_.store(v, std::memory_order_relaxed);
    return v;
}

void SampleRing::resetAudioStats() {
    // Starts at the queue's length, so that generated minus consumed still matches what is queued.
    samplesGenerated_.store(static_cast<uint64_t>(bufferedSamples()), std::memory_order_relaxed);
    samplesConsumed_.store(0, std::memory_order_relaxed);
    underruns_.store(0, std::memory_order_relaxed);
    droppedSamples_.store(0, std::memory_order_relaxed);
    underrunActive_.store(false, std::memory_order_relaxed);
    fadeCount_.store(0, std::memory_order_relaxed);
}

void SampleRing::reset() {
    fadeFrom_.store(0.0, std::memory_order_relaxed);
    // With the held value at zero, an underrun right after this gives silence, not a fading
    // remnant of the old sound.
    lastOutput_.store(0.0, std::memory_order_relaxed);
    underrunActive_.store(false, std::memory_order_relaxed);
    fadeCount_.store(0, std::memory_order_relaxed);
    samplesGenerated_.store(0, std::memory_order_relaxed);
    samplesConsumed_.store(0, std::memory_order_relaxed);
    underruns_.store(0, std::memory_order_relaxed);
    droppedSamples_.store(0, std::memory_order_relaxed);
}

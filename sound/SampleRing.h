#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The SID's samples on their way to the host's audio device: a single-producer, single-consumer ring
// filled on the emulation thread and drained on the audio thread without locks, with the counters the
// monitor shows. A gap (the ring ran dry) holds the last value and fades back into the stream.
class SampleRing {
public:
    static constexpr uint32_t kSize = 8192;
    static constexpr uint32_t kMask = kSize - 1;

    // Emulation thread.
    void pushSample(double s);
    // Audio thread.
    double pullSample();

    // Samples waiting in the ring: always its true depth (write index minus read index).
    int32_t bufferedSamples() const;
    uint64_t samplesGenerated() const { return samplesGenerated_.load(std::memory_order_relaxed); }
    uint64_t samplesConsumed() const { return samplesConsumed_.load(std::memory_order_relaxed); }
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // Samples computed while the ring was full and therefore discarded.
    uint64_t droppedSamples() const { return droppedSamples_.load(std::memory_order_relaxed); }
    double lastOutput() const { return lastOutput_.load(std::memory_order_relaxed); }

    // The counters restart from what is queued now.
    void resetAudioStats();
    // The chip's reset: the ring keeps what is queued, so the device plays it out; the output and the
    // counters restart.
    void reset();

private:
    std::array<double, kSize> ring_{};
    std::atomic<uint64_t> write_{0};
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> samplesGenerated_{0};
    std::atomic<uint64_t> samplesConsumed_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> droppedSamples_{0};
    std::atomic<double> lastOutput_{0.0};
    std::atomic<bool> underrunActive_{false};
    std::atomic<double> fadeFrom_{0.0};
    std::atomic<int32_t> fadeCount_{0};
};

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sound/SID.h"

// These tests run the emulation side and the audio side on two threads, as the machine does. Built
// with -fsanitize=thread they show any unsynchronised access between SID::clock and SID::pullSample.

namespace {

std::unique_ptr<SID> busySid() {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(1);
    const uint8_t regs[25] = {0x11, 0x1C, 0x00, 0x08, 0x51, 0x09, 0xA8, 0x22, 0x25, 0x80, 0x06, 0x37,
                              0x4A, 0x69, 0x00, 0x03, 0x00, 0x00, 0x87, 0x00, 0xF0, 0x13, 0x40, 0xA3, 0x3F};
    for (int i = 0; i < 25; ++i) sid->writeRegister(static_cast<uint16_t>(0xD400 + i), regs[i]);
    return sid;
}

constexpr size_t kSamples = 60000;

}  // namespace

TEST(SIDConcurrency, AudioThreadReceivesExactlyTheProducedSequence) {
    // Reference: the same chip run on one thread.
    auto reference = busySid();
    std::vector<double> expected;
    while (expected.size() < kSamples) {
        reference->clock(500);
        while (reference->samples().bufferedSamples() > 0) expected.push_back(reference->samples().pullSample());
    }

    auto sid = busySid();
    std::vector<double> received;
    received.reserve(expected.size() + 64);
    std::atomic<bool> producerDone{false};
    std::thread audio([&] {
        // Pull only what is buffered, so no underrun blending alters the values.
        while (true) {
            if (sid->samples().bufferedSamples() > 0) {
                received.push_back(sid->samples().pullSample());
            } else if (producerDone.load(std::memory_order_acquire)) {
                if (sid->samples().bufferedSamples() == 0) break;
            } else {
                std::this_thread::yield();
            }
        }
    });
    uint64_t produced = 0;
    while (produced < expected.size()) {
        if (sid->samples().bufferedSamples() < 6000) {
            sid->clock(500);
            produced = sid->samples().samplesGenerated();
        } else {
            std::this_thread::yield();
        }
    }
    producerDone.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(sid->samples().droppedSamples(), 0u);
    EXPECT_EQ(sid->samples().underruns(), 0u);
    ASSERT_GE(received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(received[i], expected[i]) << "sample " << i;
    }
}

TEST(SIDConcurrency, CountersStayConsistentUnderOverrunAndUnderrun) {
    auto sid = busySid();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> pulls{0};
    std::thread audio([&] {
        // Bursts of pulls, like device buffers, with pauses long enough to let the ring overflow at times.
        while (!stop.load(std::memory_order_acquire)) {
            for (int i = 0; i < 512; ++i) {
                const double v = sid->samples().pullSample();
                EXPECT_TRUE(v > -2.0 && v < 2.0);
            }
            pulls.fetch_add(512, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 4000; ++i) {
        sid->clock(2000);
        const int32_t depth = sid->samples().bufferedSamples();
        EXPECT_GE(depth, 0);
        EXPECT_LE(depth, 8191);
    }
    stop.store(true, std::memory_order_release);
    audio.join();

    // Every stored sample was either pulled or is still waiting; every pull was a sample or an underrun.
    const uint64_t stored = sid->samples().samplesGenerated() - sid->samples().droppedSamples();
    const uint64_t fromRing = sid->samples().samplesConsumed() - sid->samples().underruns();
    EXPECT_EQ(sid->samples().samplesConsumed(), pulls.load());
    EXPECT_EQ(stored, fromRing + static_cast<uint64_t>(sid->samples().bufferedSamples()));
}

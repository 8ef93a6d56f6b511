#include <benchmark/benchmark.h>

#include <memory>

#include "sound/SID.h"

// A PAL 6581 with voice 1 TRI+PULSE, voice 2 SAW+PULSE with sync, voice 3 TRI+SAW+PULSE with ring;
// all filtered.
static std::unique_ptr<SID> busyPalChip() {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(1);
    sid->setModel(0);
    const uint8_t regs[25] = {0x11, 0x1C, 0x00, 0x08, 0x51, 0x09, 0xA8, 0x22, 0x25, 0x80, 0x06, 0x37,
                              0x4A, 0x69, 0x00, 0x03, 0x00, 0x00, 0xF3, 0x00, 0xF0, 0x13, 0x40, 0xF7, 0x1F};
    for (int i = 0; i < 25; ++i) sid->writeRegister(static_cast<uint16_t>(0xD400 + i), regs[i]);
    sid->writeRegister(0xD404, 0x51);
    sid->writeRegister(0xD40B, 0x63);
    sid->writeRegister(0xD412, 0x75);
    return sid;
}

// Ten emulated PAL seconds of a busy chip: three voices with combined waveforms, sync, ring and noise,
// all routed through the filter. SID::clock gets one cycle per call, as on the machine's micro-op path,
// and the ring is drained once per frame as the audio callback would. The "x_realtime" counter is the
// multiple of real time.
static void BM_SidTenSecondsThreeVoicesFiltered(benchmark::State& state) {
    auto sid = busyPalChip();
    const uint64_t cycles = static_cast<uint64_t>(sid->clockHz() * 10.0);
    const uint32_t frame = 19656;
    for (auto _ : state) {
        for (uint64_t done = 0; done < cycles;) {
            for (uint32_t c = 0; c < frame && done < cycles; ++c, ++done) sid->clock(1);
            while (sid->samples().bufferedSamples() > 0) benchmark::DoNotOptimize(sid->samples().pullSample());
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SidTenSecondsThreeVoicesFiltered)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the emulation clocking in whole instructions (about 3 cycles per call).
static void BM_SidTenSecondsThreeCycleSteps(benchmark::State& state) {
    auto sid = busyPalChip();
    const uint64_t cycles = static_cast<uint64_t>(sid->clockHz() * 10.0);
    for (auto _ : state) {
        for (uint64_t done = 0; done < cycles; done += 3) {
            sid->clock(3);
            if ((done & 0x3FFF) < 3) {
                while (sid->samples().bufferedSamples() > 0) benchmark::DoNotOptimize(sid->samples().pullSample());
            }
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SidTenSecondsThreeCycleSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

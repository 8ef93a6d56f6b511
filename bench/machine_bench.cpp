#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchMachine.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "machine/MediaManager.h"
#include "tests/support/CrtWriter.h"

namespace {

// 3000 PAL frames of the booted machine, unpaced and headless: the whole per-cycle machine (CPU on the
// micro-op path, SID, both CIAs, VIC with rendering, serial bus) as the run loop drives it.
void BM_MachinePalFrames(benchmark::State& state) {
    HeadlessMachine machine;
    // BRINVALE_BENCH_FRAMES shortens the run for profiling under callgrind.
    const char* override = std::getenv("BRINVALE_BENCH_FRAMES");
    const int kFrames = override ? std::max(1, std::atoi(override)) : 3000;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachinePalFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 3000 frames at READY with an 8K cartridge (no start signature) in the port: what the
// cartridge's hooks cost the memory map and the run loop.
void BM_MachinePalFramesWithEightKCartridge(benchmark::State& state) {
    const std::string path = std::string(BRINVALE_BINARY_DIR) + "/bench_8k_cartridge.crt";
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 0x33)).writeTo(path);
    HeadlessMachine machine(path);
    if (!machine.computer.components.mediaManager->cartridgeAttached) {
        state.SkipWithError("the cartridge image was refused");
        return;
    }
    for (auto _ : state) {
        for (int frame = 0; frame < 3000; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * 3000;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachinePalFramesWithEightKCartridge)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Emulated speed of the processor on the functional-test image, on the micro-op path (one bus cycle
// per tick, with and without the VIC stealing cycles) beside the instruction path. The counter
// "MHz" is emulated cycles per second of host time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/BenchSupport.h"
#include "cpu/CPU.h"

namespace {

// Runs the image to its success loop; returns the cycles taken (0 when it did not get there).
uint64_t runImage(const std::vector<uint8_t>& image, bool microOps, bool badLines) {
    FlatRam bus;
    std::copy(image.begin(), image.end(), bus.ram.begin());
    CPU cpu;
    cpu.bus = &bus;
    cpu.reset();
    cpu.microOpMode = microOps;
    cpu.busStallChecks = microOps;
    cpu.pc = FunctionalImageEntry;
    uint64_t cycles = 0;
    while (cycles < 300'000'000) {
        if (badLines) cpu.baHigh = (cycles % 504) >= 43;
        cpu.tick();
        ++cycles;
        if (cpu.instructionPC == FunctionalImageSuccessLoop && cpu.pc == FunctionalImageSuccessLoop) return cycles;
    }
    return 0;
}

void runBenchmark(benchmark::State& state, bool microOps, bool badLines) {
    const std::vector<uint8_t> image = loadFunctionalImage();
    if (image.size() != 65536) {
        state.SkipWithError("functional image missing");
        return;
    }
    uint64_t total = 0;
    for (auto _ : state) {
        const uint64_t cycles = runImage(image, microOps, badLines);
        if (cycles == 0) {
            state.SkipWithError("image did not reach its success loop");
            return;
        }
        total += cycles;
    }
    state.counters["MHz"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FunctionalImage_InstructionPath(benchmark::State& state) { runBenchmark(state, false, false); }
void BM_FunctionalImage_MicroOpPath(benchmark::State& state) { runBenchmark(state, true, false); }
void BM_FunctionalImage_MicroOpPathBadLines(benchmark::State& state) { runBenchmark(state, true, true); }

BENCHMARK(BM_FunctionalImage_InstructionPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FunctionalImage_MicroOpPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FunctionalImage_MicroOpPathBadLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

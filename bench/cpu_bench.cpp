// Emulated speed of the processor on the instruction path: the functional-test image run to its
// success loop over a flat 64 KiB RAM bus, ticked one cycle at a time as the drives tick it.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

namespace {

void BM_FunctionalImageInstructionPath(benchmark::State& state) { runFunctionalImageBenchmark(state, false, false); }
void BM_FunctionalImageInstructionPathTraceOff(benchmark::State& state) {
    runFunctionalImageBenchmark(state, false, true);
}
void BM_FunctionalImageMicroOpPath(benchmark::State& state) { runFunctionalImageBenchmark(state, true, false); }

} // namespace

BENCHMARK(BM_FunctionalImageInstructionPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FunctionalImageInstructionPathTraceOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FunctionalImageMicroOpPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

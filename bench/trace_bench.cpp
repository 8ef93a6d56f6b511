// What an attached trace manager costs the processor while every trace switch is off: the
// functional-test image run to its success loop over flat RAM, with no trace manager and with one
// attached, on both processor paths. The two figures of a path should match.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

namespace {

void BM_InstructionPathNoTraceManager(benchmark::State& state) { runFunctionalImageBenchmark(state, false, false); }
void BM_InstructionPathTraceManagerAllOff(benchmark::State& state) { runFunctionalImageBenchmark(state, false, true); }
void BM_MicroOpPathNoTraceManager(benchmark::State& state) { runFunctionalImageBenchmark(state, true, false); }
void BM_MicroOpPathTraceManagerAllOff(benchmark::State& state) { runFunctionalImageBenchmark(state, true, true); }

}  // namespace

BENCHMARK(BM_InstructionPathNoTraceManager)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InstructionPathTraceManagerAllOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MicroOpPathNoTraceManager)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MicroOpPathTraceManagerAllOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);

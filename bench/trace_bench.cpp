// What an attached trace manager costs the processor while every trace switch is off: the
// functional-test image run to its success loop over flat RAM, with no trace manager and with one
// attached, on both processor paths. The two figures of a path should match.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "cpu/CPUBus.h"
#include "diagnostics/TraceManager.h"

namespace {

class FlatRam final : public CPUBus {
public:
    uint8_t read(uint16_t address) override { return ram[address]; }
    void write(uint16_t address, uint8_t value) override { ram[address] = value; }
    std::array<uint8_t, 65536> ram{};
};

std::vector<uint8_t> loadImage() {
    std::ifstream file(std::string(BRINVALE_TESTDATA_DIR) + "/cpu-functional/6502_functional_test.bin",
                       std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void runImage(benchmark::State& state, bool microOpPath, bool attachTraceManager) {
    const std::vector<uint8_t> image = loadImage();
    if (image.size() != 65536) {
        state.SkipWithError("functional-test image missing");
        return;
    }
    FlatRam ram;
    CPU cpu;
    TraceManager traceManager;
    cpu.bus = &ram;
    if (attachTraceManager) {
        traceManager.cpu = &cpu;
        cpu.traceManager = &traceManager;
    }
    uint64_t cycles = 0;
    bool succeeded = true;
    for (auto _ : state) {
        std::copy(image.begin(), image.end(), ram.ram.begin());
        ram.ram[0xFFFC] = 0x00;
        ram.ram[0xFFFD] = 0x04;
        cpu.reset();
        cpu.microOpMode = microOpPath;
        uint16_t lastBoundaryPC = 0xFFFF;
        uint64_t runCycles = 0;
        for (;;) {
            cpu.tick();
            runCycles += cpu.takeElapsedCycles();
            if (cpu.cyclesLeft == 0 && !cpu.microOpActive) {
                if (cpu.pc == lastBoundaryPC) break;
                lastBoundaryPC = cpu.pc;
            }
        }
        cycles += runCycles;
        succeeded = succeeded && cpu.pc == 0x3469;
    }
    if (!succeeded) state.SkipWithError("image did not reach its success loop");
    if (traceManager.bufferedLineCount() != 0) state.SkipWithError("trace lines recorded with tracing off");
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}

void BM_InstructionPathNoTraceManager(benchmark::State& state) { runImage(state, false, false); }
void BM_InstructionPathTraceManagerAllOff(benchmark::State& state) { runImage(state, false, true); }
void BM_MicroOpPathNoTraceManager(benchmark::State& state) { runImage(state, true, false); }
void BM_MicroOpPathTraceManagerAllOff(benchmark::State& state) { runImage(state, true, true); }

}  // namespace

BENCHMARK(BM_InstructionPathNoTraceManager)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InstructionPathTraceManagerAllOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MicroOpPathNoTraceManager)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MicroOpPathTraceManagerAllOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Emulated speed of the processor on the instruction path: the functional-test image run to its
// success loop over a flat 64 KiB RAM bus, ticked one cycle at a time as the drives tick it.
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

constexpr uint64_t CycleLimit = 200'000'000; // the image needs about 96 million

void runImage(benchmark::State& state, bool microOpPath, bool traceManagerAttached) {
    const std::vector<uint8_t> image = loadImage();
    if (image.size() != 65536) {
        state.SkipWithError("functional-test image missing");
        return;
    }
    FlatRam ram;
    CPU cpu;
    cpu.bus = &ram;
    TraceManager trace; // attached with every switch off: tracing must then cost nothing
    if (traceManagerAttached) cpu.traceManager = &trace;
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
        while (runCycles < CycleLimit) {
            cpu.tick();
            runCycles += cpu.takeElapsedCycles();
            // At an instruction boundary: a jump or branch to itself ends the image.
            if (cpu.cyclesLeft == 0 && !cpu.microOpActive) {
                if (cpu.pc == lastBoundaryPC) break;
                lastBoundaryPC = cpu.pc;
            }
        }
        cycles += runCycles;
        succeeded = succeeded && cpu.pc == 0x3469;
    }
    if (!succeeded) state.SkipWithError("image did not reach its success loop");
    state.counters["emulated_MHz"] = benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FunctionalImageInstructionPath(benchmark::State& state) { runImage(state, false, false); }
void BM_FunctionalImageInstructionPathTraceOff(benchmark::State& state) { runImage(state, false, true); }
void BM_FunctionalImageMicroOpPath(benchmark::State& state) { runImage(state, true, false); }

} // namespace

BENCHMARK(BM_FunctionalImageInstructionPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FunctionalImageInstructionPathTraceOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FunctionalImageMicroOpPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

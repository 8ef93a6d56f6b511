#pragma once
// Shared by the processor benchmarks: a flat 64 KiB RAM bus and the functional-test image run on it.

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

class FlatRam final : public CPUBus {
public:
    uint8_t read(uint16_t address) override { return ram[address]; }
    void write(uint16_t address, uint8_t value) override { ram[address] = value; }
    std::array<uint8_t, 65536> ram{};
};

constexpr uint16_t FunctionalImageEntry = 0x0400;
constexpr uint16_t FunctionalImageSuccessLoop = 0x3469;

// The whole image, or fewer than 65536 bytes when it is missing.
inline std::vector<uint8_t> loadFunctionalImage() {
    std::ifstream file(std::string(BRINVALE_TESTDATA_DIR) + "/cpu-functional/6502_functional_test.bin",
                       std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs the image to its success loop once per iteration, entering through the reset vector and ticked
// one cycle at a time as the drives tick it. With `attachTraceManager` a trace manager is attached
// with every switch off: tracing must then cost nothing and record nothing.
inline void runFunctionalImageBenchmark(benchmark::State& state, bool microOpPath, bool attachTraceManager) {
    constexpr uint64_t CycleLimit = 200'000'000; // the image needs about 96 million
    const std::vector<uint8_t> image = loadFunctionalImage();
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
        ram.ram[0xFFFC] = static_cast<uint8_t>(FunctionalImageEntry & 0xFF);
        ram.ram[0xFFFD] = static_cast<uint8_t>(FunctionalImageEntry >> 8);
        cpu.reset();
        cpu.microOpMode = microOpPath;
        uint16_t lastBoundaryPC = 0xFFFF;
        uint64_t runCycles = 0;
        while (runCycles < CycleLimit) {
            cpu.tick();
            runCycles += cpu.takeElapsedCycles();
            // At an instruction boundary: a jump or branch to itself ends the image.
            if (cpu.cyclesLeft == 0 && !cpu.engine.microOpActive) {
                if (cpu.pc == lastBoundaryPC) break;
                lastBoundaryPC = cpu.pc;
            }
        }
        cycles += runCycles;
        succeeded = succeeded && cpu.pc == FunctionalImageSuccessLoop;
    }
    if (!succeeded) state.SkipWithError("image did not reach its success loop");
    if (traceManager.bufferedLineCount() != 0) state.SkipWithError("trace lines recorded with tracing off");
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}

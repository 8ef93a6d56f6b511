// Throughput of the C64 bus: raw Memory::read/write over the banked map, and the processor running
// a tight loop from RAM through Memory and the PLA (reported as emulated MHz).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "bench/BenchSupport.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cpu/CPU.h"

namespace {

struct Bus {
    Bus() { memory.pla = &pla; }
    PLA pla;
    Memory memory;
};

// Steps through RAM, BASIC, I/O-free upper RAM and KERNAL, skipping the I/O page and the port.
uint16_t nextSpreadAddress(uint16_t address) {
    address = static_cast<uint16_t>(address + 0x1F3);
    if ((address & 0xF000) == 0xD000 || address < 2) {
        address = static_cast<uint16_t>(address + 0x1000);
    }
    return address;
}

// Reads spread over RAM, BASIC, I/O-free upper RAM and KERNAL, as a program's fetches would be.
void BM_MemoryRead(benchmark::State& state) {
    Bus bus;
    uint16_t address = 0x0002;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            sum += bus.memory.read(address);
            address = nextSpreadAddress(address);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_MemoryRead);

void BM_MemoryWrite(benchmark::State& state) {
    Bus bus;
    uint16_t address = 0x0002;
    uint8_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            bus.memory.write(address, value++);
            address = nextSpreadAddress(address);
        }
    }
    benchmark::DoNotOptimize(bus.memory.ram.data());
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_MemoryWrite);

// The decode as every bus access runs it: poll the cartridge lines, form the mode, look up the page.
void BM_PlaResolve(benchmark::State& state) {
    PLA pla;
    uint32_t sum = 0;
    uint16_t address = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) {
            const PlaResolution r = pla.resolve(address);
            sum += static_cast<uint32_t>(r.region) + r.offset;
            address = static_cast<uint16_t>(address + 0x1F3);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_PlaResolve);


// The processor copies $2000-$20FF to $3000 forever: LDX #0; LDA $2000,X; STA $3000,X; INX; BNE; JMP.
void loadLoop(uint8_t* ram, uint8_t* vector) {
    uint16_t at = 0x1000;
    for (uint8_t byte : {0xA2, 0x00, 0xBD, 0x00, 0x20, 0x9D, 0x00, 0x30, 0xE8, 0xD0, 0xF7, 0x4C, 0x00, 0x10}) {
        ram[at++] = byte;
    }
    for (int i = 0; i < 256; ++i) {
        ram[0x2000 + i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    vector[0] = 0x00;  // reset vector -> $1000
    vector[1] = 0x10;
}

void runLoop(benchmark::State& state, bool microOps, bool flat) {
    Bus bus;
    FlatRam flatBus;  // a bare 64 KB array, the yardstick for what the C64 map costs on top
    loadLoop(bus.memory.ram.data(), &bus.memory.kernalRom[0x1FFC]);
    loadLoop(flatBus.ram.data(), &flatBus.ram[0xFFFC]);
    const uint8_t* ram = flat ? flatBus.ram.data() : bus.memory.ram.data();
    CPU cpu;
    cpu.bus = flat ? static_cast<CPUBus*>(&flatBus) : &bus.memory;
    bus.memory.cpu = &cpu;
    cpu.reset();
    cpu.microOpMode = microOps;
    cpu.busStallChecks = microOps;
    uint64_t cycles = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            cpu.tick();
        }
        cycles += cpu.takeElapsedCycles();
    }
    if (cpu.pc < 0x1000 || cpu.pc > 0x100D || ram[0x30FF] != ram[0x20FF]) {
        state.SkipWithError("the copy loop did not run");
    }
    state.counters["emulated_MHz"] = benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}

void BM_CpuLoopThroughMemory_InstructionPath(benchmark::State& state) { runLoop(state, false, false); }
BENCHMARK(BM_CpuLoopThroughMemory_InstructionPath);

void BM_CpuLoopThroughMemory_MicroOpPath(benchmark::State& state) { runLoop(state, true, false); }
BENCHMARK(BM_CpuLoopThroughMemory_MicroOpPath);

void BM_CpuLoopFlatBus_InstructionPath(benchmark::State& state) { runLoop(state, false, true); }
BENCHMARK(BM_CpuLoopFlatBus_InstructionPath);

void BM_CpuLoopFlatBus_MicroOpPath(benchmark::State& state) { runLoop(state, true, true); }
BENCHMARK(BM_CpuLoopFlatBus_MicroOpPath);

}  // namespace

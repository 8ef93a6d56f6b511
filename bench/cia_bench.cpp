#include <benchmark/benchmark.h>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "iec/IECBUS.h"

namespace {

// Registers by full address (base $DC00 or $DD00), as the memory map passes them.
template <class Chip>
void startBothTimers(Chip& cia, uint16_t base, uint16_t latchA, uint16_t latchB) {
    cia.writeRegister(base + 4, latchA & 0xFF);
    cia.writeRegister(base + 5, latchA >> 8);
    cia.writeRegister(base + 6, latchB & 0xFF);
    cia.writeRegister(base + 7, latchB >> 8);
    cia.writeRegister(base + 13, 0x83);  // both timers may interrupt
    cia.writeRegister(base + 14, 0x01);
    cia.writeRegister(base + 15, 0x01);
}

// Both CIAs wired as in the machine (CIA1 to the IRQ line, CIA2 to the processor's NMI input and the
// serial bus), their timers running.
struct TwoCias {
    IRQLine irqLine;
    CPU cpu;
    IECBUS bus;
    CIA1 cia1;
    CIA2 cia2;

    TwoCias() {
        cia1.irqLine = &irqLine;
        cia1.cpu = &cpu;
        cia2.cpu = &cpu;
        cia2.iecBus = &bus;
        bus.cia2 = &cia2;
        cia1.reset();
        cia2.reset();
        startBothTimers(cia1, 0xDC00, 19655, 312);
        startBothTimers(cia2, 0xDD00, 1000, 4000);
    }
};

// Both CIAs as the run loop ticked them before it let quiet chips wait: every chip after every
// one-cycle processor step. The timers
// underflow often enough that interrupt flags and outputs change along the way; ICR reads
// acknowledge them now and then.
void BM_TwoCiasTickOneCycle(benchmark::State& state) {
    TwoCias chips;
    CIA1& cia1 = chips.cia1;
    CIA2& cia2 = chips.cia2;
    constexpr int kCycles = 10'000'000;
    for (auto _ : state) {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            cia1.tick(1);
            cia2.tick(1);
            if ((cycle & 0x3FF) == 0) {
                benchmark::DoNotOptimize(cia1.readRegister(0xDC0D));
                benchmark::DoNotOptimize(cia2.readRegister(0xDD0D));
            }
        }
        benchmark::DoNotOptimize(cia1.timerA);
        benchmark::DoNotOptimize(cia2.timerB);
    }
    state.counters["ns_per_cycle"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCycles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwoCiasTickOneCycle)->Unit(benchmark::kMillisecond);

// The same machine and program, clocked as the run loop clocks the CIAs: the loop's count moves every
// cycle, and the chips run only at their wake-up cycle or when the program reaches them.
void BM_TwoCiasAsTheRunLoopClocksThem(benchmark::State& state) {
    TwoCias chips;
    CIA1& cia1 = chips.cia1;
    CIA2& cia2 = chips.cia2;
    constexpr int kCycles = 10'000'000;
    CIARunClock clock;
    for (auto _ : state) {
        clock = CIARunClock{};
        cia1.bindRunClock(&clock);
        cia2.bindRunClock(&clock);
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            clock.now += 1;
            cia1.clock(clock.now, 1);
            cia2.clock(clock.now, 1);
            if ((cycle & 0x3FF) == 0) {
                benchmark::DoNotOptimize(cia1.readRegister(0xDC0D));
                benchmark::DoNotOptimize(cia2.readRegister(0xDD0D));
            }
        }
        cia1.bindRunClock(nullptr);
        cia2.bindRunClock(nullptr);
        benchmark::DoNotOptimize(cia1.timerA);
        benchmark::DoNotOptimize(cia2.timerB);
    }
    state.counters["ns_per_cycle"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCycles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwoCiasAsTheRunLoopClocksThem)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Times the video chip on its own, ticked one cycle per call with no processor attached. A shared
 * rig wires the chip to memory, an interrupt line and, on request, a headless frame sink. One
 * benchmark runs without the sink and reports time per cycle; the others draw whole frames into
 * it, with or without register writes in mid-line.
 */
#include <benchmark/benchmark.h>

#include "board/Memory.h"
#include "cpu/IRQLine.h"
#include "frontend/IO.h"
#include "video/Vic.h"

namespace {

// A PAL chip showing the usual 25-row screen with all eight sprites enabled at staggered heights,
// so bad lines and sprite DMA overlap for much of the frame.
struct BusyVic {
    explicit BusyVic(bool withIo) : io(IO::Headless{}) {
        // The chip and memory hold pointers to this object's own members, so a BusyVic must not be
        // copied or moved.
        vic.memory = &memory.vicView;
        vic.irqLine = &irq;
        if (withIo) vic.frameSink = &io;
        memory.vic = &vic;
        vic.reset();
        vic.setVideoMode(VideoMode::PAL);
        for (int i = 0; i < 8; ++i) {
            // A sprite pointer counts 64-byte blocks: 0x80 * 64 is $2000, and sprite 7 ends at
            // $21FF, the last byte of the pattern filled below.
            memory.ram[0x07F8 + i] = uint8_t(0x80 + i);
            // The largest X is 24 + 30 * 7 = 234, which fits a byte, so the ninth X bits in $D010
            // are not needed.
            vic.writeRegister(0xD000 + 2 * unsigned(i), uint8_t(24 + 30 * i));
            vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(60 + 20 * i));
        }
        for (int i = 0; i < 0x200; ++i) memory.ram[0x2000 + i] = uint8_t(i * 37);
        for (int i = 0; i < 1000; ++i) memory.ram[0x0400 + i] = uint8_t(i);
        vic.writeRegister(0xD015, 0xFF);
        vic.writeRegister(0xD01C, 0x0F);
        vic.writeRegister(0xD017, 0x30);
        vic.writeRegister(0xD01A, 0x01);
    }
    Memory memory;
    IRQLine irq;
    IO io;
    Vic vic;
};

void BM_VicCycles500PalFrames(benchmark::State& state) {
    BusyVic rig(false);
    // A PAL frame is 312 lines of 63 cycles, 19656 in all.
    const int cycles = 500 * 19656;
    for (auto _ : state) {
        for (int i = 0; i < cycles; ++i) rig.vic.tick(1);
        benchmark::DoNotOptimize(rig.vic.busValue);
    }
    state.counters["ns_per_cycle"] = benchmark::Counter(double(cycles) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VicCycles500PalFrames)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Whole frames drawn into a headless IO; the counter is raster lines per second of host time.
void runFrames(benchmark::State& state, bool rasterBars) {
    BusyVic rig(true);
    const int lines = rig.vic.timing->lines;
    const int n = rig.vic.timing->cyclesPerLine;
    uint8_t colour = 0;
    for (auto _ : state) {
        for (int line = 0; line < lines; ++line) {
            for (int c = 0; c < n; ++c) {
                // Writes fall on every fourth cycle, alternating background and border. The two
                // tests inside work only because 20 and 40 are multiples of 4.
                if (rasterBars && (c & 3) == 0) {
                    rig.vic.writeRegister((c & 4) ? 0xD020 : 0xD021, colour++ & 0x0F);
                    if (c == 20) rig.vic.writeRegister(0xD016, uint8_t(0x08 | (line & 7)));
                    // Both values keep the screen at $0400; the character base alternates between
                    // $1000 and $1800.
                    if (c == 40) rig.vic.writeRegister(0xD018, (line & 1) ? 0x14 : 0x16);
                }
                rig.vic.tick(1);
            }
        }
        benchmark::DoNotOptimize(rig.io.backFrame.data());
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_VicFrameNoWrites(benchmark::State& state) { runFrames(state, false); }
void BM_VicFrameRasterBars(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_VicFrameNoWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VicFrameRasterBars)->Unit(benchmark::kMicrosecond);

} // namespace

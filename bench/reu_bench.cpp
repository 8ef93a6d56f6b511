#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/REU.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "machine/MediaManager.h"

namespace {

std::string romPath(const char* name) { return std::string(BRINVALE_TESTDATA_DIR) + "/roms-free/" + name; }

// A booted headless machine, with the REU of `reuCode` selected before the boot (0: none).
struct HeadlessMachine {
    Computer computer{Computer::Headless{}};
    std::unique_ptr<EmulationSession> session;

    explicit HeadlessMachine(uint8_t reuCode) {
        computer.romConfig.basicRom = romPath("basic_generic.rom");
        computer.romConfig.kernalRom = romPath("kernal_generic.rom");
        computer.romConfig.charRom = romPath("chargen_openroms.rom");
        computer.setVideoMode("PAL");
        session = std::make_unique<EmulationSession>(&computer.components, &computer.runtimeState,
                                                     &computer.romConfig, &computer.quitRequested);
        session->initializeMachine();
        if (reuCode != 0) computer.components.mediaManager->enableReu(reuCode);
        for (int frame = 0; frame < 150; ++frame) session->runFrame();  // boot to READY.
    }
};

// 3000 PAL frames of the booted machine, as the machine benchmark runs them, without an REU and with
// an idle 16 MB one: an idle unit should cost nothing per cycle.
void BM_MachinePalFramesReu(benchmark::State& state) {
    HeadlessMachine machine(static_cast<uint8_t>(state.range(0)));
    const char* override = std::getenv("BRINVALE_BENCH_FRAMES");
    const int kFrames = override ? std::max(1, std::atoi(override)) : 3000;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachinePalFramesReu)->Arg(0)->Arg(8)->ArgName("reuCode")->Unit(benchmark::kMillisecond)->Iterations(1);

// 64 KB stashes from C64 RAM into a 16 MB unit, started by the processor's write of $DF01 and run
// byte by byte as the machine gives the unit its cycles.
void BM_ReuStash64K(benchmark::State& state) {
    PLA pla;
    Memory memory;
    REU reu;
    memory.pla = &pla;
    memory.reu = &reu;
    reu.memory = &memory;
    reu.setModel(8);
    memory.write(0x0001, 0x34);  // all RAM: the block stays out of the I/O chips
    const uint8_t command = static_cast<uint8_t>(0x90 | state.range(0));
    for (auto _ : state) {
        reu.c64Address = 0;
        reu.reuAddress = 0;
        reu.reuBank = 0x40;
        reu.transferLength = 0;
        reu.writeRegister(0xDF01, command);
        reu.finishTransfer();
        benchmark::DoNotOptimize(reu.ram[0x40FFFF]);
    }
    // Printed in seconds per 1e9 bytes, which is nanoseconds per byte.
    const double bytes = double(state.iterations()) * 65536.0;
    state.counters["ns_per_byte"] =
        benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReuStash64K)->Arg(0)->Arg(1)->Arg(2)->ArgName("type");

}  // namespace

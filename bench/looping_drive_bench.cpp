#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMachine.h"

namespace {

// 3000 PAL frames at READY with a 1541 on device 8 whose ROM is one endless JMP: the cost of the
// drive's processor, its two VIAs and the serial-bus clocking. Built for both cores
// (bench_looping_drive_bench and bench_looping_drive_bench_early).
struct LoopingDriveMachine : HeadlessMachine {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "brinvale-bench-looping-drive";

    LoopingDriveMachine() {
        std::filesystem::create_directories(dir);
        // $E000: JMP $E000; every vector points there; the rest NOP.
        std::vector<char> lo(0x2000, char(0xEA)), hi(0x2000, char(0xEA));
        hi[0] = char(0x4C), hi[1] = 0x00, hi[2] = char(0xE0);
        for (size_t vector = 0x1FFA; vector < 0x2000; vector += 2) hi[vector] = 0x00, hi[vector + 1] = char(0xE0);
        std::ofstream((dir / "lo.bin").string(), std::ios::binary).write(lo.data(), std::streamsize(lo.size()));
        std::ofstream((dir / "hi.bin").string(), std::ios::binary).write(hi.data(), std::streamsize(hi.size()));
        computer.set1541LoRom((dir / "lo.bin").string());
        computer.set1541HiRom((dir / "hi.bin").string());
        computer.components.mediaManager->disks.attachDisk(8, 1, std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64");
        for (int frame = 0; frame < 10; ++frame) session->runFrame();
    }
    ~LoopingDriveMachine() { std::filesystem::remove_all(dir); }
    bool driveAttached() const { return computer.components.drives[8] != nullptr; }
};

void BM_MachineWithLooping1541(benchmark::State& state) {
    LoopingDriveMachine machine;
    if (!machine.driveAttached()) {
        state.SkipWithError("the 1541 did not start");
        return;
    }
    const char* override = std::getenv("BRINVALE_BENCH_FRAMES");
    const int kFrames = override ? std::max(1, std::atoi(override)) : 3000;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineWithLooping1541)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

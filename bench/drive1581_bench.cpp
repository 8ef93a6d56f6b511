/*
 * Times a whole emulated machine with a disk drive attached, so that an idle drive can be set
 * against a busy one. The machine prepares ROM, blank disk and drive before the timed loop. One
 * runner then starts the drive's work through a byte in drive RAM, times the frames and reads a
 * result byte back from that RAM.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchMachine.h"
#include "iec/D1581.h"

// 3000 PAL frames of a machine with a 1581 on device 8 running the sector ROM that test_differential
// assembles (build that target first): idle (polling its mailbox) or looping over every track and
// side reading sectors 1-9. Built once per core: bench_drive1581_bench and bench_drive1581_bench_early.

namespace {

namespace fs = std::filesystem;

// BRINVALE_BENCH_FRAMES shortens the run (for instruction counts under callgrind).
int frameCount() {
    const char* text = std::getenv("BRINVALE_BENCH_FRAMES");
    // Unset, non-numeric, zero and negative values all fall back to 3000, as atoi gives 0 for text
    // without a number.
    const int frames = text != nullptr ? std::atoi(text) : 0;
    return frames > 0 ? frames : 3000;
}

std::string scratchFile(const std::string& name) { return (fs::temp_directory_path() / ("brinvale-bench-" + name)).string(); }

std::string sectorRom() {
    std::ifstream in(std::string(BRINVALE_BINARY_DIR) + "/tests/asm/differential/sectors1581.prg", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = scratchFile("sectors1581.rom");
    std::ofstream out(path, std::ios::binary);
    // Drops the two-byte load address; a missing input leaves an empty ROM file.
    if (bytes.size() > 2) out.write(bytes.data() + 2, std::streamsize(bytes.size() - 2));
    return path;
}

struct Machine1581 : HeadlessMachine {
    std::string disk = scratchFile("1581.d81");
    D1581* drive = nullptr;

    Machine1581() {
        // The temporary stream closes at the end of this statement, so all 819200 bytes (3200
        // sectors of 256) are on disk before the attach.
        std::ofstream(disk, std::ios::binary).write(std::vector<char>(819200, 0).data(), 819200);
        computer.set1581Rom(sectorRom());
        computer.components.mediaManager->disks.attachDisk(8, 3, disk);
        // Null unless device 8 holds a 1581, so the runner tests it before use; the components
        // keep ownership.
        drive = dynamic_cast<D1581*>(computer.components.drives[8].get());
        for (int frame = 0; frame < 20; ++frame) session->runFrame();
    }
    ~Machine1581() { fs::remove(disk); }
};

void run(benchmark::State& state, bool looping) {
    Machine1581 machine;
    if (machine.drive == nullptr) {
        state.SkipWithError("no 1581 (is the sector ROM built?)");
        return;
    }
    if (looping) machine.drive->memoryMap().ram[0x300] = 'L';
    const int count = frameCount();
    for (auto _ : state) {
        for (int frame = 0; frame < count; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * count;
    // 3000 frames in 6 seconds are 500 a second, about 10 times the PAL rate.
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
    state.counters["sectors"] = machine.drive->memoryMap().ram[0x305];
}

void BM_MachineWithIdle1581(benchmark::State& state) { run(state, false); }
void BM_MachineWithLooping1581(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_MachineWithIdle1581)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MachineWithLooping1581)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMachine.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3000;

// The drive test ROMs that test_iec assembles (build that target first), without their load
// address, in a scratch file.
std::string driveRom(const std::string& stem) {
    std::ifstream in(std::string(BRINVALE_BINARY_DIR) + "/tests/asm/iec/" + stem + ".prg", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = (fs::temp_directory_path() / ("brinvale-bench-" + stem + ".rom")).string();
    std::ofstream out(path, std::ios::binary);
    if (bytes.size() > 2) out.write(bytes.data() + 2, std::streamsize(bytes.size() - 2));
    return path;
}

// A booted PAL machine with, for model 2, a 1571 on the test disk (a D64) or, for model 3, a 1581 on
// a blank D81, each running its test ROM. The ROMs take requests through drive RAM at $0300.
struct ModelMachine : HeadlessMachine {
    std::string disk;
    Drive* drive = nullptr;
    uint8_t* mailbox = nullptr;

    explicit ModelMachine(int model) {
        computer.set1571Rom(driveRom("drive1571_paths"));
        computer.set1581Rom(driveRom("drive1581_sectors"));
        if (model == 2) {
            disk = (fs::temp_directory_path() / "brinvale-bench-1571.d64").string();
            fs::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64", disk,
                          fs::copy_options::overwrite_existing);
        } else if (model == 3) {
            disk = (fs::temp_directory_path() / "brinvale-bench-1581.d81").string();
            DiskFactory().createBlankImage(disk, DiskImageType::D81, "BENCH", "81");
        }
        if (model != 0) {
            computer.components.mediaManager->attachDisk(8, model, disk);
            drive = computer.components.drives[8].get();
            if (auto* d71 = dynamic_cast<D1571*>(drive)) mailbox = d71->memoryMap().ram.data() + 0x300;
            if (auto* d81 = dynamic_cast<D1581*>(drive)) mailbox = d81->memoryMap().ram.data() + 0x300;
            for (int frame = 0; frame < 20; ++frame) session->runFrame();
        }
        if (model == 2) post('X', 0, 0, 0x20);  // 2 MHz mode
    }
    ~ModelMachine() {
        if (!disk.empty()) fs::remove(disk);
    }
    void post(char kind, uint8_t track, uint8_t sector, uint8_t port) {
        if (mailbox == nullptr) return;
        mailbox[1] = track;
        mailbox[2] = sector;
        mailbox[3] = port;
        mailbox[0] = uint8_t(kind);
        session->runFrame();
    }
};

void report(benchmark::State& state, double frames) {
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}

void runIdle(benchmark::State& state, int model) {
    ModelMachine machine(model);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    report(state, double(state.iterations()) * kFrames);
}

// Sector requests, one after the other: the 1571 alternates a controller read and a GCR header
// catch at 2 MHz, the 1581 reads 512-byte sectors across the disk.
void runBusy(benchmark::State& state, int model) {
    ModelMachine machine(model);
    int request = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            if (machine.mailbox != nullptr && machine.mailbox[0] == 0) {
                ++request;
                const uint8_t track = uint8_t(request % 30 + 1);
                if (model == 2) machine.mailbox[3] = 0x20;
                machine.mailbox[1] = model == 2 ? track : uint8_t(request % 80);
                machine.mailbox[2] = model == 2 ? 0 : uint8_t(request % 10 + 1);
                machine.mailbox[0] = uint8_t(model == 2 ? (request & 1 ? 'F' : 'G') : 'R');
            }
            machine.session->runFrame();
        }
    }
    report(state, double(state.iterations()) * kFrames);
}

void BM_MachineWithoutDrive(benchmark::State& state) { runIdle(state, 0); }
void BM_MachineWithIdle1571At2MHz(benchmark::State& state) { runIdle(state, 2); }
void BM_MachineWithIdle1581(benchmark::State& state) { runIdle(state, 3); }
void BM_MachineWithBusy1571At2MHz(benchmark::State& state) { runBusy(state, 2); }
void BM_MachineWithBusy1581(benchmark::State& state) { runBusy(state, 3); }
BENCHMARK(BM_MachineWithoutDrive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MachineWithIdle1571At2MHz)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MachineWithIdle1581)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MachineWithBusy1571At2MHz)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MachineWithBusy1581)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

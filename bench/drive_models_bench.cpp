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
#include "board/Memory.h"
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

// The project's C64 loader program (also from test_iec), with the loop entry started through the
// keyboard buffer: SYS 49155 loads "BENCH" from device 8 again and again, counting at $C0F8.
void startLoadLoop(HeadlessMachine& machine) {
    std::ifstream in(std::string(BRINVALE_BINARY_DIR) + "/tests/asm/iec/kernal_load.prg", std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Memory& memory = *machine.computer.components.memory;
    for (size_t i = 2; i < program.size(); ++i) memory.pokeRam(uint16_t(0xC000 + i - 2), program[i]);
    const std::string name = "BENCH";
    memory.pokeRam(0xC0F0, 8);
    memory.pokeRam(0xC0F1, uint8_t(name.size()));
    for (size_t i = 0; i < name.size(); ++i) memory.pokeRam(uint16_t(0xC100 + i), uint8_t(name[i]));
    const std::string keys = "SYS49155\r";
    for (size_t i = 0; i < keys.size(); ++i) memory.pokeRam(uint16_t(0x0277 + i), uint8_t(keys[i]));
    memory.pokeRam(0xC6, uint8_t(keys.size()));
}

// A booted PAL machine with, for model 2, a 1571 or, for model 3, a 1581. Idle: the sector test
// ROMs wait for requests in drive RAM at $0300 (the 1571 on the test disk, a D64, in 2 MHz mode with
// the motor on; the 1581 on a blank D81). Busy: the file-serving ROMs (the 1571's in 2 MHz mode)
// answer the C64's LOAD loop with a 4 KB file, the first of a D71 or D81.
struct ModelMachine : HeadlessMachine {
    std::string disk;
    Drive* drive = nullptr;
    uint8_t* mailbox = nullptr;

    explicit ModelMachine(int model, bool busy = false) {
        computer.set1571Rom(driveRom(busy ? "drive1571_load2mhz" : "drive1571_paths"));
        computer.set1581Rom(driveRom(busy ? "drive1581_load" : "drive1581_sectors"));
        if (model == 2 && !busy) {
            disk = (fs::temp_directory_path() / "brinvale-bench-1571.d64").string();
            fs::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64", disk,
                          fs::copy_options::overwrite_existing);
        } else if (model != 0) {
            const DiskImageType type = model == 2 ? DiskImageType::D71 : DiskImageType::D81;
            disk = (fs::temp_directory_path() / (model == 2 ? "brinvale-bench-1571.d71" : "brinvale-bench-1581.d81")).string();
            std::unique_ptr<Disk> image = DiskFactory().createBlankImage(disk, type, "BENCH", "81");
            if (busy && image) {
                std::vector<uint8_t> file{0x00, 0x30};
                for (int i = 0; i < 4096; ++i) file.push_back(uint8_t(i * 7));
                image->writeFile("BENCH", file);
                image->save(disk);
            }
        }
        if (model != 0) {
            computer.components.mediaManager->disks.attachDisk(8, model, disk);
            drive = computer.components.drives[8].get();
            if (auto* d71 = dynamic_cast<D1571*>(drive)) mailbox = d71->memoryMap().ram.data() + 0x300;
            if (auto* d81 = dynamic_cast<D1581*>(drive)) mailbox = d81->memoryMap().ram.data() + 0x300;
            for (int frame = 0; frame < 20; ++frame) session->runFrame();
        }
        if (busy) {
            mailbox = nullptr;
            startLoadLoop(*this);
        } else if (model == 2) {
            post('X', 0, 0, 0x20);  // 2 MHz mode
        }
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
    unsigned loads() {
        Memory& memory = *computer.components.memory;
        return memory.dmaRead(0xC0F8) | memory.dmaRead(0xC0F9) << 8;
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

// The C64 loading a 4 KB file again and again through the KERNAL from a 1571 in 2 MHz mode or a
// 1581, each serving it through its controller.
void runBusy(benchmark::State& state, int model) {
    ModelMachine machine(model, true);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    report(state, double(state.iterations()) * kFrames);
    state.counters["loads"] = double(machine.loads());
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

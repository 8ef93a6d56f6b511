#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMachine.h"
#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ImageDevice.h"
#include "tests/support/CrtWriter.h"

// The IDE64's cost to a running machine (3000 PAL frames at READY with the cartridge in 8K mode
// against none) and the host's sector throughput of 256-sector READ and WRITE commands driven
// through the registers as a C64 program drives them: task-file bytes through the latch, one
// $DE20/$DE31 pair per data word.

namespace {

constexpr int kFrames = 3000;
constexpr uint32_t kImageSectors = 2048;

std::string buildPath(const char* name) { return std::string(BRINVALE_BINARY_DIR) + "/" + name; }

void runFrames(benchmark::State& state, HeadlessMachine& machine) {
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_ReadyWithoutCartridge(benchmark::State& state) {
    HeadlessMachine machine("");
    runFrames(state, machine);
}
BENCHMARK(BM_ReadyWithoutCartridge)->Unit(benchmark::kMillisecond)->Iterations(1);

// No "CBM80" in bank 0, so the KERNAL boots BASIC beside the cartridge's 8K ROM.
void BM_ReadyWithIde64EightK(benchmark::State& state) {
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) image.chip(bank, 0x8000, std::vector<uint8_t>(16384, uint8_t(bank)));
    const std::string path = buildPath("bench_ide64.crt");
    image.writeTo(path);
    HeadlessMachine machine(path);
    if (!machine.cartridgeAttached()) {
        state.SkipWithError("the IDE64 image was refused");
        return;
    }
    runFrames(state, machine);
}
BENCHMARK(BM_ReadyWithIde64EightK)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Drive {
    IDE64ImageDevice device;
    IDE64ATAController ata;

    bool open() {
        const std::string path = buildPath("bench_ide64.hdd");
        if (!device.createBlank(kImageSectors, 0) || !device.saveToFile(path)) return false;
        ata.attachDevice(0, &device);
        return true;
    }
    void setRegister(uint16_t address, uint8_t value) {
        ata.writeRegister(0xDE30, value);
        ata.writeRegister(address, 0);
    }
    // A 256-sector command (count 0) at LBA 0 of device 0.
    void command(uint8_t code) {
        setRegister(0xDE22, 0);
        setRegister(0xDE23, 0);
        setRegister(0xDE24, 0);
        setRegister(0xDE25, 0);
        setRegister(0xDE26, 0xE0);
        setRegister(0xDE27, code);
    }
};

void BM_Read256Sectors(benchmark::State& state) {
    Drive drive;
    if (!drive.open()) {
        state.SkipWithError("the image could not be created");
        return;
    }
    unsigned sum = 0;
    for (auto _ : state) {
        drive.command(0x20);
        for (int word = 0; word < 256 * 256; ++word) {
            sum += unsigned(drive.ata.readRegister(0xDE20));
            sum += unsigned(drive.ata.readRegister(0xDE31));
        }
        if (drive.ata.statusValue() != 0x50) state.SkipWithError("the READ did not end ready");
    }
    benchmark::DoNotOptimize(sum);
    state.counters["sectors/s"] = benchmark::Counter(double(state.iterations()) * 256, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read256Sectors)->Unit(benchmark::kMillisecond);

// Every sector goes to the image file as it completes (write-through).
void BM_Write256Sectors(benchmark::State& state) {
    Drive drive;
    if (!drive.open()) {
        state.SkipWithError("the image could not be created");
        return;
    }
    for (auto _ : state) {
        drive.command(0x30);
        for (int word = 0; word < 256 * 256; ++word) {
            drive.ata.writeRegister(0xDE30, uint8_t(word));
            drive.ata.writeRegister(0xDE31, uint8_t(word >> 8));
            drive.ata.writeRegister(0xDE20, 0);
        }
        if (drive.ata.statusValue() != 0x50) state.SkipWithError("the WRITE did not end ready");
    }
    state.counters["sectors/s"] = benchmark::Counter(double(state.iterations()) * 256, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Write256Sectors)->Unit(benchmark::kMillisecond);

}  // namespace

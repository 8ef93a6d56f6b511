/*
 * Measures how many frames a second the emulated machine reaches without a drive, with an idle
 * 1541 and with one that keeps loading a program. Each benchmark builds and boots its own machine
 * before the timed loop, so only the frames inside the loop count. The loading case also feeds the
 * keyboard buffer between frames, and all three hand their frame total to one reporting function.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "iec/D1541.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"

namespace {

std::string romPath(const char* name) { return std::string(BRINVALE_TESTDATA_DIR) + "/roms-free/" + name; }
std::string testRom(const char* half) { return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin"; }

constexpr int kFrames = 1000;

// A booted PAL machine; with `drive` a 1541 on the project's test ROM (or on the user's ROM halves
// named by BRINVALE_1541_LO/BRINVALE_1541_HI) holds a scratch copy of the test disk.
struct DriveMachine {
    Computer computer{Computer::Headless{}};
    std::unique_ptr<EmulationSession> session;
    std::string disk;

    explicit DriveMachine(bool drive) {
        computer.romConfig.basicRom = romPath("basic_generic.rom");
        computer.romConfig.kernalRom = romPath("kernal_generic.rom");
        computer.romConfig.charRom = romPath("chargen_openroms.rom");
        const char* lo = std::getenv("BRINVALE_1541_LO");
        const char* hi = std::getenv("BRINVALE_1541_HI");
        // The user's ROM halves are taken only when both variables are set; with one alone both
        // halves come from the test ROM, so the two sets never mix.
        computer.set1541LoRom(lo && hi ? lo : testRom("lo"));
        computer.set1541HiRom(lo && hi ? hi : testRom("hi"));
        computer.setVideoMode("PAL");
        session = std::make_unique<EmulationSession>(&computer.components, &computer.runtimeState,
                                                     &computer.romConfig, &computer.quitRequested);
        session->initializeMachine();
        for (int frame = 0; frame < 150; ++frame) session->runFrame();
        if (drive) {
            disk = (std::filesystem::temp_directory_path() / "brinvale-bench-disk.d64").string();
            // The drive works on a copy, which leaves the test data as it was; overwriting lets a
            // run succeed when an earlier one left its copy behind.
            std::filesystem::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64", disk,
                                       std::filesystem::copy_options::overwrite_existing);
            computer.components.mediaManager->disks.attachDisk(8, 1, disk);
            // Gives the drive about one second of emulated time to start before anything is
            // measured.
            for (int frame = 0; frame < 50; ++frame) session->runFrame();
        }
    }
    ~DriveMachine() {
        // The path stays empty when no drive was asked for, and then there is nothing to remove.
        if (!disk.empty()) std::filesystem::remove(disk);
    }
    // Writes straight into the KERNAL keyboard buffer at $0277 and then sets its count at $C6. The
    // buffer holds 10 characters, so callers must pass no more than that, and it should be empty,
    // since old keys are overwritten.
    void type(const std::string& keys) {
        Memory& memory = *computer.components.memory;
        for (size_t i = 0; i < keys.size(); ++i) memory.pokeRam(uint16_t(0x0277 + i), uint8_t(keys[i]));
        memory.pokeRam(0xC6, uint8_t(keys.size()));
    }
};

void report(benchmark::State& state, double frames) {
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // 1000 frames in 2 seconds give 500 frames/s, which is about 10 times real time.
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}

void BM_MachineWithoutDrive(benchmark::State& state) {
    DriveMachine machine(false);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    report(state, double(state.iterations()) * kFrames);
}
BENCHMARK(BM_MachineWithoutDrive)->Unit(benchmark::kMillisecond)->Iterations(1);

// The drive idles in its ROM: timer interrupt on, motor off.
void BM_MachineWithIdle1541(benchmark::State& state) {
    DriveMachine machine(true);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    report(state, double(state.iterations()) * kFrames);
}
BENCHMARK(BM_MachineWithIdle1541)->Unit(benchmark::kMillisecond)->Iterations(1);

// LOAD"ROMEO & JULIET",8 typed again whenever the keyboard buffer is empty and BASIC is back.
void BM_MachineLoadingFrom1541(benchmark::State& state) {
    DriveMachine machine(true);
    const std::string command = "LOAD\"ROMEO & JULIET\",8\r";
    size_t typed = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            Memory& memory = *machine.computer.components.memory;
            // Only the count is tested, so the next chunk may go in while a load still runs; it
            // then waits there until its keys are taken.
            if (memory.dmaRead(0xC6) == 0) {
                // The 23 characters go in as 10, 10 and 3, with `typed` moving from 0 to 10, 20
                // and back to 0, where the command starts over.
                const size_t chunk = std::min<size_t>(10, command.size() - typed);
                machine.type(command.substr(typed, chunk));
                typed = (typed + chunk) % command.size();
            }
            machine.session->runFrame();
        }
    }
    report(state, double(state.iterations()) * kFrames);
}
BENCHMARK(BM_MachineLoadingFrom1541)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

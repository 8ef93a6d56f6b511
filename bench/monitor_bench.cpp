/*
 * Measures what armed monitor stops cost a running machine by timing the same stretch of PAL
 * frames with and without them. Each benchmark builds its own headless machine, which boots before
 * the timed loop begins, and hands it to one shared frame loop. The stops are added after the
 * boot, so only the timed frames pay for them and the two speed counters compare directly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "monitor/DebugManager.h"
#include "monitor/MonitorArguments.h"

namespace {

std::string romPath(const char* name) { return std::string(BRINVALE_TESTDATA_DIR) + "/roms-free/" + name; }

struct HeadlessMachine {
    Computer computer{Computer::Headless{}};
    // Declared after computer because it is given pointers into it: members are destroyed in
    // reverse order, so the session goes first.
    std::unique_ptr<EmulationSession> session;

    HeadlessMachine() {
        computer.romConfig.basicRom = romPath("basic_generic.rom");
        computer.romConfig.kernalRom = romPath("kernal_generic.rom");
        computer.romConfig.charRom = romPath("chargen_openroms.rom");
        computer.setVideoMode("PAL");
        session = std::make_unique<EmulationSession>(&computer.components, &computer.runtimeState,
                                                     &computer.romConfig, &computer.quitRequested);
        session->initializeMachine();
        for (int frame = 0; frame < 150; ++frame) session->runFrame();  // boot to READY.
    }
};

void runFrames(benchmark::State& state, HeadlessMachine& machine) {
    constexpr int kFrames = 3000;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) machine.session->runFrame();
    }
    const double frames = double(state.iterations()) * kFrames;
    // Dividing by the frame rate turns frames into emulated seconds: 3000 / 50.125 is about 59.9,
    // so a run of 2 host seconds reports about 30.
    state.counters["x realtime"] = benchmark::Counter(frames / 50.125, benchmark::Counter::kIsRate);
}

// 3000 PAL frames from READY with the monitor's stores empty.
void BM_FramesWithoutStops(benchmark::State& state) {
    HeadlessMachine machine;
    runFrames(state, machine);
}
BENCHMARK(BM_FramesWithoutStops)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with 8 breakpoints and 128 write and read watches on RAM the idle machine never touches:
// every instruction start and every processor access pays the bit tests.
void BM_FramesWithStopsOnUntouchedRam(benchmark::State& state) {
    HeadlessMachine machine;
    MLMonitor& monitor = *machine.computer.components.debugManager->monitor();
    for (uint16_t address = 0xC000; address < 0xC008; ++address) monitor.addBreakpoint(address);
    // 64 addresses with one write and one read watch each make the 128.
    for (uint16_t address = 0xC100; address < 0xC140; ++address) {
        monitor.setWriteWatch(address, 0);
        monitor.executeCommand("watch read $" + hexWordText(address));
    }
    runFrames(state, machine);
}
BENCHMARK(BM_FramesWithStopsOnUntouchedRam)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

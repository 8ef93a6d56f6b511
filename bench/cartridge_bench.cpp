#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMachine.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "machine/MediaManager.h"
#include "tests/support/CrtWriter.h"

// 3000 PAL frames, unpaced and headless, of a tight loop that reads a table, run from cartridge ROM
// for several mapper kinds, against the same loop in RAM with no cartridge. After the start-up
// (which a 16K image of filler bytes does not survive) every loop is entered the same way, with
// interrupts masked and the port at $37: through a stub at $C000 that touches I/O1 once (an Epyx
// shows its ROM again), or directly in Ultimax mode, where $C000 is open bus. A run whose
// processor ends outside its loop is reported as an error instead of a figure.

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = 3000;

// LDA base+$100,X / INX / JMP start, optionally touching an I/O address first.
Bytes loop(uint16_t start, uint16_t base, int touch = -1) {
    Bytes code;
    if (touch >= 0) code = {0xAD, uint8_t(touch), uint8_t(touch >> 8)};
    const uint16_t table = base + 0x100;
    Bytes body = {0xBD, uint8_t(table), uint8_t(table >> 8), 0xE8, 0x4C, uint8_t(start), uint8_t(start >> 8)};
    code.insert(code.end(), body.begin(), body.end());
    return code;
}

Bytes romWith(size_t size, uint16_t base, const Bytes& code, size_t at) {
    Bytes rom(size, 0xEA);
    std::copy(code.begin(), code.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    (void)base;
    return rom;
}

struct Machine : HeadlessMachine {
    using HeadlessMachine::HeadlessMachine;
    bool attached() const { return cartridgeAttached(); }
    // Puts `code` at $C000 (none: nothing) and has the processor continue at `entry` with interrupts
    // masked (frames end between instructions).
    void enter(uint16_t entry, const Bytes& code = {}) {
        Memory& memory = *computer.components.memory;
        for (size_t i = 0; i < code.size(); ++i) memory.ram[0xC000 + i] = code[i];
        memory.write(0x0001, 0x37);
        memory.write(0x0000, 0x2F);
        CPU& cpu = *computer.components.cpu;
        cpu.pc = entry;
        cpu.sr = static_cast<uint8_t>(cpu.sr | 0x04);
    }
    // Puts `code` at $C000 and points the interrupt vector at it: the next interrupt at READY jumps
    // into it for good.
    void enterThroughInterrupt(const Bytes& code) {
        Memory& memory = *computer.components.memory;
        for (size_t i = 0; i < code.size(); ++i) memory.write(uint16_t(0xC000 + i), code[i]);
        memory.write(0x0314, 0x00);
        memory.write(0x0315, 0xC0);
    }
    uint16_t pc() const { return computer.components.cpu->pc; }
};

// BRINVALE_BENCH_FRAMES overrides the frame count, e.g. for a short run under callgrind, whose
// instruction counts do not suffer from a busy host as times do.
int frameCount() {
    const char* text = std::getenv("BRINVALE_BENCH_FRAMES");
    return text ? std::max(1, std::atoi(text)) : kFrames;
}

// Touches I/O1 once, then jumps to `target`.
Bytes stubInto(uint16_t target) { return {0xAD, 0x00, 0xDE, 0x4C, uint8_t(target), uint8_t(target >> 8)}; }

// Times the frames; with `loopStart` the processor must be found between it and `loopStart` + 15
// afterwards.
void runFrames(benchmark::State& state, Machine& machine, int loopStart = -1) {
    const int count = frameCount();
    for (auto _ : state) {
        for (int frame = 0; frame < count; ++frame) machine.session->runFrame();
    }
    if (loopStart >= 0 && (machine.pc() < loopStart || machine.pc() > loopStart + 15)) {
        state.SkipWithError("the processor left the loop");
        return;
    }
    const double frames = double(state.iterations()) * count;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

std::string imagePath(const char* name) { return std::string(BRINVALE_BINARY_DIR) + "/" + name; }

void BM_LoopInRamNoCartridge(benchmark::State& state) {
    Machine machine("");
    Bytes code = stubInto(0xC010);
    code.resize(0x10, 0xEA);
    const Bytes body = loop(0xC010, 0xC000);
    code.insert(code.end(), body.begin(), body.end());
    machine.enter(0xC000, code);
    runFrames(state, machine, 0xC010);
}
BENCHMARK(BM_LoopInRamNoCartridge)->Unit(benchmark::kMillisecond)->Iterations(1);

// A ROM loop at $8000 entered from the RAM stub.
void romLoop(benchmark::State& state, const CrtWriter& image, const char* file) {
    const std::string path = imagePath(file);
    image.writeTo(path);
    Machine machine(path);
    if (!machine.attached()) {
        state.SkipWithError("the cartridge image was refused");
        return;
    }
    machine.enter(0xC000, stubInto(0x8000));
    runFrames(state, machine, 0x8000);
}

void BM_Generic16KLoopInRom(benchmark::State& state) {
    const Bytes rom = romWith(16384, 0x8000, loop(0x8000, 0x8000), 0);
    romLoop(state, CrtWriter().lines(0, 0).chip(0, 0x8000, rom), "bench_generic16k.crt");
}
BENCHMARK(BM_Generic16KLoopInRom)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EpyxKeptOnLoopInRom(benchmark::State& state) {
    const Bytes rom = romWith(8192, 0x8000, loop(0x8000, 0x8000, 0xDE00), 0);
    romLoop(state, CrtWriter().hardwareType(10).chip(0, 0x8000, rom), "bench_epyx.crt");
}
BENCHMARK(BM_EpyxKeptOnLoopInRom)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SuperZaxxonLoopInRom(benchmark::State& state) {
    const Bytes rom = romWith(4096, 0x8000, loop(0x8000, 0x8000), 0);
    CrtWriter image;
    image.hardwareType(18).lines(0, 0).chip(0, 0x8000, rom).chip(0, 0xA000, Bytes(8192, 1)).chip(1, 0xA000,
                                                                                                 Bytes(8192, 2));
    romLoop(state, image, "bench_zaxxon.crt");
}
BENCHMARK(BM_SuperZaxxonLoopInRom)->Unit(benchmark::kMillisecond)->Iterations(1);

// EasyFlash starts in Ultimax from its $E000 chip: the loop is its reset code, entered again.
void BM_EasyFlashLoopInRom(benchmark::State& state) {
    Bytes rom = romWith(8192, 0xE000, loop(0xE000, 0xE000), 0);
    rom[0x1FFF - 0xFF] = 0x40;  // RTI for the interrupt vectors
    for (size_t v : {0x1FFAu, 0x1FFEu}) rom[v] = 0x00, rom[v + 1] = 0xFF;
    rom[0x1FFC] = 0x00;
    rom[0x1FFD] = 0xE0;
    CrtWriter image;
    image.hardwareType(32).lines(1, 0).chip(0, 0x8000, Bytes(8192, 0xEA)).chip(0, 0xA000, rom);
    const std::string path = imagePath("bench_easyflash.crt");
    image.writeTo(path);
    Machine machine(path);
    if (!machine.attached()) {
        state.SkipWithError("the cartridge image was refused");
        return;
    }
    machine.enter(0xE000);
    runFrames(state, machine, 0xE000);
}
BENCHMARK(BM_EasyFlashLoopInRom)->Unit(benchmark::kMillisecond)->Iterations(1);

// A GMod2 EEPROM read loop in RAM: select, clock low, clock high, read the data bit, again.
void BM_GMod2EepromReadLoop(benchmark::State& state) {
    CrtWriter image;
    image.hardwareType(60);
    for (uint16_t b = 0; b < 64; ++b) image.chip(b, 0x8000, Bytes(8192, uint8_t(b)));
    const std::string path = imagePath("bench_gmod2.crt");
    image.writeTo(path);
    Machine machine(path);
    if (!machine.attached()) {
        state.SkipWithError("the cartridge image was refused");
        return;
    }
    const Bytes code = {0xA9, 0x40, 0x8D, 0x00, 0xDE, 0xA9, 0x60, 0x8D, 0x00, 0xDE,
                        0xAD, 0x00, 0xDE, 0x4C, 0x00, 0xC0};
    machine.enter(0xC000, code);
    runFrames(state, machine, 0xC000);
}
BENCHMARK(BM_GMod2EepromReadLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// Freezers: a loop in RAM reading its table at $8100, where the cartridge's RAM switches are tested
// on every read, against the same loop with no cartridge. `setup` runs once before the loop.
void freezerLoop(benchmark::State& state, const CrtWriter* image, const char* file, const Bytes& setup,
                 int switchPosition = -1) {
    std::string path;
    if (image != nullptr) {
        path = imagePath(file);
        image->writeTo(path);
    }
    Machine machine(path);
    if (image != nullptr && !machine.attached()) {
        state.SkipWithError("the cartridge image was refused");
        return;
    }
    if (switchPosition >= 0) machine.computer.components.mediaManager->setCartridgeSwitch(0, switchPosition);
    Bytes code = setup;
    const Bytes body = loop(uint16_t(0xC000 + setup.size()), 0x8000);
    code.insert(code.end(), body.begin(), body.end());
    machine.enterThroughInterrupt(code);
    runFrames(state, machine);
}

// 16 KB banks whose upper half is the BASIC ROM, so that a freezer that starts in 16K mode still
// boots to READY; the lower half holds no start signature.
CrtWriter freezerImage(uint16_t type, int banks) {
    const std::string basicPath = benchRomPath("basic_generic.rom");
    std::ifstream in(basicPath, std::ios::binary);
    const Bytes basic{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CrtWriter image;
    image.hardwareType(type).lines(0, 0);
    for (int b = 0; b < banks; ++b) {
        Bytes chip(8192, uint8_t(b));
        chip.insert(chip.end(), basic.begin(), basic.end());
        chip.resize(16384, 0xFF);
        image.chip(uint16_t(b), 0x8000, chip);
    }
    return image;
}

void BM_FreezerLoopNoCartridge(benchmark::State& state) { freezerLoop(state, nullptr, "", {}); }
BENCHMARK(BM_FreezerLoopNoCartridge)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreezerLoopActionReplayRam(benchmark::State& state) {
    const CrtWriter image = freezerImage(1, 4);
    freezerLoop(state, &image, "bench_ar.crt", {0xA9, 0x20, 0x8D, 0x00, 0xDE});  // $20: RAM at $8000
}
BENCHMARK(BM_FreezerLoopActionReplayRam)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreezerLoopRetroReplay(benchmark::State& state) {
    const CrtWriter image = freezerImage(36, 8);
    freezerLoop(state, &image, "bench_rr.crt", {});
}
BENCHMARK(BM_FreezerLoopRetroReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreezerLoopExpertOn(benchmark::State& state) {
    const CrtWriter image = freezerImage(6, 1);
    freezerLoop(state, &image, "bench_expert.crt", {}, 1);
}
BENCHMARK(BM_FreezerLoopExpertOn)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreezerLoopSuperSnapshotV4(benchmark::State& state) {
    const CrtWriter image = freezerImage(40, 2);
    freezerLoop(state, &image, "bench_ss4.crt", {0xA9, 0x00, 0x8D, 0x00, 0xDF});  // $00: RAM at $8000
}
BENCHMARK(BM_FreezerLoopSuperSnapshotV4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

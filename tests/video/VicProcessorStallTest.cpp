#include <gtest/gtest.h>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cpu/CPU.h"
#include "video/Vic.h"

namespace {

// The micro-op processor and the VIC stepped together as the run loop does: the processor runs a
// cycle only while the VIC leaves AEC high, then the VIC runs that cycle.
struct Machine {
    explicit Machine(VideoMode mode) : vic(mode) {
        memory.vic = &vic;
        memory.cpu = &cpu;
        memory.pla = &pla;
        pla.reset();
        vic.memory = &memory.vicView;
        vic.cpu = &cpu;
        cpu.bus = &memory;
        cpu.vic = &vic;
        vic.reset();
        cpu.reset();
        cpu.microOpMode = true;
        cpu.busStallChecks = true;
    }

    // Counts the cycles from the chip standing at (line, 0) until the processor has fetched the
    // opcode after a slide of `nops` NOPs at $C000.
    int cyclesForNopSlide(int line, int nops) {
        const uint16_t end = uint16_t(0xC000 + nops);
        for (int i = 0; i < nops; ++i) memory.ram[size_t(0xC000 + i)] = 0xEA;
        memory.ram[end] = 0x4C; // JMP end
        memory.ram[size_t(end + 1)] = uint8_t(end);
        memory.ram[size_t(end + 2)] = uint8_t(end >> 8);
        while (!(vic.rasterLine == line && vic.rasterCycle == 0)) vic.tick(1);
        cpu.pc = 0xC000;
        int cycles = 0;
        while (cpu.pc != end + 1 && cycles < 100000) {
            if (vic.aecHigh) cpu.tick();
            vic.tick(1);
            ++cycles;
        }
        return cycles;
    }

    PLA pla;
    Memory memory;
    CPU cpu;
    Vic vic;
};

} // namespace

// A loop of read cycles loses the 40 matrix fetches plus the three cycles BA is low before them;
// a single sprite costs its two steals plus the held reads of its BA warning; windows closer than
// three free cycles merge.
TEST(VicProcessorStall, ReadLoopLosesExactlyTheStolenCycles) {
    struct Case {
        const char* name;
        VideoMode mode;
        bool den;
        int spriteY; // -1: no sprite
        int startLine, nops, lost;
        uint8_t sprites = 0x01;
    };
    const Case cases[] = {
        {"PAL, display off", VideoMode::PAL, false, -1, 49, 100, 0},
        {"PAL, one bad line", VideoMode::PAL, true, -1, 49, 100, 43},
        {"NTSC, one bad line", VideoMode::NTSC, true, -1, 49, 100, 43},
        {"PAL, sprite 0 over ten lines", VideoMode::PAL, false, 100, 100, 300, 10 * 5},
        // The slide's first cycle is the last one of the line before: held there too.
        {"PAL, sprites 0 and 2: nine in a row", VideoMode::PAL, false, 100, 101, 40, 1 + 9, 0x05},
        {"PAL, sprites 1, 3 and 7", VideoMode::PAL, false, 100, 101, 40, 1 + 2 + 5 + 7 + 2 + 5, 0x8A},
        {"PAL, bad line and sprite 0 without a gap", VideoMode::PAL, true, 100, 107, 30, 43 + 5},
        {"NTSC, sprite 0 over ten lines", VideoMode::NTSC, false, 100, 100, 300, 10 * 5},
    };
    for (const Case& tc : cases) {
        Machine m(tc.mode);
        if (!tc.den) m.vic.writeRegister(0xD011, 0x0B);
        if (tc.spriteY >= 0) {
            for (int i = 0; i < 8; ++i) m.vic.writeRegister(0xD001 + 2 * unsigned(i), uint8_t(tc.spriteY));
            m.vic.writeRegister(0xD015, tc.sprites);
        }
        EXPECT_EQ(m.cyclesForNopSlide(tc.startLine, tc.nops), 2 * tc.nops + 1 + tc.lost) << tc.name;
    }
}

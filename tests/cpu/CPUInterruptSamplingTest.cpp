// When a request is taken: an IRQ first seen in cycle k of an n-cycle instruction is taken right after
// it when k <= n-1, otherwise after the next instruction; a taken branch that stays in its page
// samples only in its first cycle. Each instruction kind, each arrival cycle, both processor paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

struct Kind {
    const char* name;
    uint16_t at;                  // where the instruction stands
    std::vector<uint8_t> bytes;
    uint8_t x, y;
    int cycles;                   // n
    int cutoff;                   // last cycle in which a request is still taken right after it
    uint16_t next;                // where the following instruction (a NOP) stands
};

const Kind kinds[] = {
    {"implied NOP", 0x0200, {0xEA}, 0, 0, 2, 1, 0x0201},
    // With I already clear, CLI has no delay to give: its poll sees I clear, as the classic irq
    // program's implied-opcode test measures (a request in the cycle before CLI is taken right after it).
    {"CLI with I clear", 0x0200, {0x58}, 0, 0, 2, 1, 0x0201},
    {"immediate LDA", 0x0200, {0xA9, 0x00}, 0, 0, 2, 1, 0x0202},
    {"zero page LDA", 0x0200, {0xA5, 0x20}, 0, 0, 3, 2, 0x0202},
    {"zero page INC", 0x0200, {0xE6, 0x20}, 0, 0, 5, 4, 0x0202},
    {"zero page,X LDA", 0x0200, {0xB5, 0x20}, 1, 0, 4, 3, 0x0202},
    {"zero page,X INC", 0x0200, {0xF6, 0x20}, 1, 0, 6, 5, 0x0202},
    {"absolute LDA", 0x0200, {0xAD, 0x00, 0x10}, 0, 0, 4, 3, 0x0203},
    {"absolute STA", 0x0200, {0x8D, 0x00, 0x10}, 0, 0, 4, 3, 0x0203},
    {"absolute INC", 0x0200, {0xEE, 0x00, 0x10}, 0, 0, 6, 5, 0x0203},
    {"absolute,X LDA same page", 0x0200, {0xBD, 0x00, 0x10}, 1, 0, 4, 3, 0x0203},
    {"absolute,X LDA page crossed", 0x0200, {0xBD, 0xFF, 0x10}, 1, 0, 5, 4, 0x0203},
    {"absolute,X STA", 0x0200, {0x9D, 0x00, 0x10}, 1, 0, 5, 4, 0x0203},
    {"absolute,X INC", 0x0200, {0xFE, 0x00, 0x10}, 1, 0, 7, 6, 0x0203},
    {"(zp,X) LDA", 0x0200, {0xA1, 0x10}, 0, 0, 6, 5, 0x0202},
    {"(zp,X) SLO", 0x0200, {0x03, 0x10}, 0, 0, 8, 7, 0x0202},
    {"(zp),Y LDA same page", 0x0200, {0xB1, 0x10}, 0, 1, 5, 4, 0x0202},
    {"(zp),Y LDA page crossed", 0x0200, {0xB1, 0x12}, 0, 1, 6, 5, 0x0202},
    {"(zp),Y STA", 0x0200, {0x91, 0x10}, 0, 1, 6, 5, 0x0202},
    {"(zp),Y SLO", 0x0200, {0x13, 0x10}, 0, 1, 8, 7, 0x0202},
    {"PHA", 0x0200, {0x48}, 0, 0, 3, 2, 0x0201},
    {"PHP", 0x0200, {0x08}, 0, 0, 3, 2, 0x0201},
    {"PLA", 0x0200, {0x68}, 0, 0, 4, 3, 0x0201},
    {"PLP", 0x0200, {0x28}, 0, 0, 4, 3, 0x0201},
    {"JMP absolute", 0x0200, {0x4C, 0x00, 0x03}, 0, 0, 3, 2, 0x0300},
    {"JMP indirect", 0x0200, {0x6C, 0x00, 0x11}, 0, 0, 5, 4, 0x0300},
    {"JSR", 0x0200, {0x20, 0x00, 0x03}, 0, 0, 6, 5, 0x0300},
    {"RTS", 0x0200, {0x60}, 0, 0, 6, 5, 0x0300},
    {"RTI", 0x0200, {0x40}, 0, 0, 6, 5, 0x0300},
    {"branch not taken", 0x0200, {0xF0, 0x10}, 0, 0, 2, 1, 0x0202},
    {"branch taken, same page", 0x0200, {0xD0, 0x10}, 0, 0, 3, 1, 0x0212},
    {"branch taken, page crossed", 0x02F0, {0xD0, 0x20}, 0, 0, 4, 3, 0x0312},
};

struct SamplingRig : CpuRig {
    SamplingRig(const Kind& kind, bool microOps) : CpuRig(kind.at) {
        for (size_t i = 0; i < bus.ram.size(); ++i) bus.ram[i] = 0xEA;
        for (size_t i = 0; i < kind.bytes.size(); ++i) bus.ram[kind.at + i] = kind.bytes[i];
        bus.setWord(0x0010, 0x1000);  // (zp,X) and (zp),Y pointers
        bus.setWord(0x0012, 0x10FF);
        bus.setWord(0x1100, 0x0300);  // JMP ($1100)
        // The stack: PLA/PLP pull $20; RTI pulls $20 and returns to $0300; RTS returns to $02FF + 1.
        if (kind.bytes[0] == 0x60) {
            bus.load(0x01F1, {0xFF, 0x02});
        } else {
            bus.load(0x01F1, {0x20, 0x00, 0x03});
        }
        bus.setWord(0xFFFE, 0x3000);
        bus.setWord(0xFFFC, kind.at);
        cpu.reset();
        cpu.microOpMode = microOps;
        cpu.sp = 0xF0;
        cpu.sr = 0x20;  // I clear, Z clear (BNE taken), BEQ not taken
        cpu.x = kind.x;
        cpu.y = kind.y;
    }
};

TEST(CPUInterruptSampling, EachKindTakesARequestAfterItUpToItsCutoffCycle) {
    for (bool microOps : {false, true}) {
        for (const Kind& kind : kinds) {
            for (int seen = 1; seen <= kind.cycles; ++seen) {
                SCOPED_TRACE(std::string(kind.name) + (microOps ? ", micro-op path" : ", instruction path") +
                             ", request seen in cycle " + std::to_string(seen));
                SamplingRig rig(kind, microOps);
                for (int cycle = 1; cycle < seen; ++cycle) rig.cpu.tick();
                rig.irq.raise(IrqSource::Cia1);
                for (int cycle = 0; cycle < 40 && rig.cpu.records.lastInterrupt.kind == 0; ++cycle) rig.cpu.tick();
                ASSERT_EQ(rig.cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Irq));
                const uint16_t expected = seen <= kind.cutoff ? kind.next : static_cast<uint16_t>(kind.next + 1);
                EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, expected);
            }
        }
    }
}

// SEI lets a request seen in its first cycle in (the pushed status has I set); CLI makes a pending
// request wait for the instruction after it.
TEST(CPUInterruptSampling, SeiAndCliChangeIOnlyAfterTheirSample) {
    for (bool microOps : {false, true}) {
        SCOPED_TRACE(microOps ? "micro-op path" : "instruction path");
        Kind sei{"SEI", 0x0200, {0x78}, 0, 0, 2, 1, 0x0201};
        SamplingRig rig(sei, microOps);
        rig.irq.raise(IrqSource::Cia1);
        for (int cycle = 0; cycle < 12 && rig.cpu.records.lastInterrupt.kind == 0; ++cycle) rig.cpu.tick();
        EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, 0x0201);
        EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedSR & CPU::FlagI, CPU::FlagI);

        Kind cli{"CLI", 0x0200, {0x58}, 0, 0, 2, 1, 0x0201};
        SamplingRig other(cli, microOps);
        other.cpu.sr = 0x24;
        other.irq.raise(IrqSource::Cia1);
        for (int cycle = 0; cycle < 12 && other.cpu.records.lastInterrupt.kind == 0; ++cycle) other.cpu.tick();
        EXPECT_EQ(other.cpu.records.lastInterrupt.pushedReturn, 0x0202) << "the NOP after CLI runs first";
        EXPECT_EQ(other.cpu.records.lastInterrupt.pushedSR & CPU::FlagI, 0);
    }
}

}  // namespace

// Damaged "CPU0"/"CPUX" chunks on both processor paths: refused without change or accepted into a
// state that runs.
#include <gtest/gtest.h>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "support/ChunkFuzz.h"

namespace {

template <bool MicroOps>
struct CpuRig {
    CpuRig() {
        bus.cpu = &cpu;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        cpu.microOpMode = MicroOps;
        // A loop that touches the stack, zero page, indexed stores and branches.
        bus.load(0xC000, {0xA2, 0x00,              // LDX #0
                          0xA9, 0x41,              // LDA #$41
                          0x9D, 0x00, 0x02,        // STA $0200,X
                          0x48, 0x68,              // PHA, PLA
                          0x20, 0x20, 0xC0,        // JSR $C020
                          0xE8,                    // INX
                          0xD0, 0xF3,              // BNE $C004
                          0x4C, 0x00, 0xC0});      // JMP $C000
        bus.load(0xC020, {0x69, 0x03, 0x85, 0x10, 0x60});  // ADC #3, STA $10, RTS
        bus.setWord(0xFFFC, 0xC000);
        bus.setWord(0xFFFE, 0xC000);
        bus.setWord(0xFFFA, 0xC000);
        cpu.reset();
        for (int i = 0; i < 300; ++i) cpu.tick();
    }
    void save(StateWriter& w) const { cpu.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return cpu.loadState(h, r); }
    void exercise() {
        for (int i = 0; i < 400; ++i) cpu.tick();
    }

    TestBus bus;
    IRQLine irq;
    CPU cpu;
};

TEST(CPUFuzz, DamagedRegisterChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<CpuRig<false>>("CPU0", 200, 0xC0);
    chunkfuzz::fuzz<CpuRig<true>>("CPU0", 200, 0xC1);
}

TEST(CPUFuzz, DamagedRuntimeChunksAreRefusedWithoutChangeOrRun) {
    const auto plain = chunkfuzz::fuzz<CpuRig<false>>("CPUX", 600, 0xC2);
    const auto microOps = chunkfuzz::fuzz<CpuRig<true>>("CPUX", 600, 0xC3);
    EXPECT_GT(plain.refused, 0);
    EXPECT_GT(microOps.accepted, 0);
}

}  // namespace

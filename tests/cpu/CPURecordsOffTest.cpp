// A processor that keeps no last-instruction records (as a drive's does) runs exactly as one that does.
#include <gtest/gtest.h>

#include <random>

#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

// Two rigs, one keeping records and one not, are filled with the same random bytes and ticked in
// lockstep under the same interrupt line. Afterwards their bus logs, registers, cycle counts and
// memory must match, so a record that influenced execution would show up as a difference. Four
// fixed seeds make a failure repeatable.
TEST(CPURecordsOff, RandomProgramsRunAlikeWithAndWithoutRecords) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        CpuRig kept;
        CpuRig skipped;
        skipped.cpu.keepRecords = false;
        std::mt19937 random(seed);
        // One draw feeds both memories; drawing once per rig would give them different programs.
        for (size_t i = 0; i < kept.bus.ram.size(); ++i) kept.bus.ram[i] = skipped.bus.ram[i] = uint8_t(random());
        for (CpuRig* rig : {&kept, &skipped}) {
            rig->cpu.reset();
            rig->cpu.setJamMode(JamMode::NopCompat);
            rig->bus.recording = true;
        }
        for (int tick = 0; tick < 200000; ++tick) {
            // The interrupt line comes and goes, so entries, RTI and the sample points all run.
            const bool irq = (tick / 700) % 3 == 0;
            for (CpuRig* rig : {&kept, &skipped}) {
                // Ticks 0 to 699 hold the line, 700 to 2099 release it, and 2100 raises it again.
                if (irq) rig->irq.raise(0x01);
                else rig->irq.clear(0x01);
                rig->cpu.tick();
            }
        }
        // Sizes must match first, because the loop indexes both logs by the length of one.
        ASSERT_EQ(skipped.bus.log.size(), kept.bus.log.size()) << seed;
        for (size_t i = 0; i < kept.bus.log.size(); ++i) {
            const TestBus::Access& a = kept.bus.log[i];
            const TestBus::Access& b = skipped.bus.log[i];
            ASSERT_TRUE(a.address == b.address && a.value == b.value && a.write == b.write) << seed << " access " << i;
            EXPECT_EQ(b.type, BusAccessType::None) << "no access view is published";
        }
        EXPECT_EQ(skipped.cpu.packedRegisters(), kept.cpu.packedRegisters()) << seed;
        EXPECT_EQ(skipped.cpu.totalCycles, kept.cpu.totalCycles) << seed;
        EXPECT_EQ(skipped.bus.ram, kept.bus.ram) << seed;
        EXPECT_TRUE(kept.cpu.records.lastBranch().valid) << "the program branched";
        EXPECT_FALSE(skipped.cpu.records.lastBranch().valid);
        const CpuRecords& none = skipped.cpu.records;
        EXPECT_FALSE(none.lastJsr.valid || none.lastPha.valid || none.lastIndirect.valid);
        EXPECT_EQ(none.lastInterrupt.kind, kept.cpu.records.lastInterrupt.kind) << "interrupt entries are always recorded";
    }
}

}  // namespace

// The early CIA pair inside the early machine.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/CIA1.h"
#include "cpu/CPU.h"
#include "machine/MachineTestSupport.h"

namespace {

// Machine cycles CIA1 has been ticked with, read from its time of day (whole tenths and the cycles
// counted toward the next one).
uint64_t cyclesSeenByCia1(const CIA1& cia) {
    const uint64_t tenths = ((uint64_t(cia.tod.time[3]) * 60 + cia.tod.time[2]) * 60 + cia.tod.time[1]) * 10 + cia.tod.time[0];
    return tenths * cia.tod.period + cia.tod.cycles;
}

// Fifty frames hand CIA1 exactly fifty budgets, also after the micro-op path was switched on in the
// middle of an instruction.
TEST(EarlyCiaMachine, FiftyFramesTickCia1WithTheirBudget) {
    struct Case {
        const char* mode;
        uint64_t budget;
    };
    for (const Case c : {Case{"PAL", 19656}, Case{"NTSC", 17095}}) {
        BootedMachine machine(c.mode);
        ASSERT_GT(machine.bootToReady(300), 0) << c.mode;
        CPU& cpu = *machine.parts().cpu;
        for (int guard = 0; guard < 100 && cpu.cyclesLeft == 0 && !cpu.engine.microOpActive; ++guard) {
            cpu.tick();
            cpu.takeElapsedCycles();
        }
        cpu.microOpMode = true;
        const CIA1& cia1 = *machine.parts().cia1;
        const uint64_t before = cyclesSeenByCia1(cia1);
        for (int frame = 0; frame < 50; ++frame) ASSERT_TRUE(machine.session->runFrame());
        EXPECT_EQ(cyclesSeenByCia1(cia1) - before, 50 * c.budget) << c.mode;
    }
}

}  // namespace

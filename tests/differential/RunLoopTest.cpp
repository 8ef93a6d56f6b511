#include <gtest/gtest.h>

#include <cstdint>

#include "cpu/CPU.h"
#include "machine/MachineTestSupport.h"

namespace {

// The early program starts its processor on the instruction engine; the current one on the
// micro-op path. Both check the VIC's bus stalls.
TEST(RunLoop, ProcessorStartsOnEachProgramsEngine) {
    BootedMachine machine("PAL");
    const CPU& cpu = *machine.parts().cpu;
    EXPECT_TRUE(cpu.busStallChecks);
#ifdef BRINVALE_EARLY
    EXPECT_FALSE(cpu.microOpMode);
#else
    EXPECT_TRUE(cpu.microOpMode);
#endif
}

// Every frame hands the chips its budget (19656 PAL, 17095 NTSC). The early loop stops exactly at
// it, also after the micro-op path was switched on in the middle of an instruction; the current
// loop may finish an instruction, at most 32 cycles past.
TEST(RunLoop, FramesRunTheirBudget) {
    struct Case {
        const char* mode;
        uint32_t budget;
    };
    for (const Case c : {Case{"PAL", 19656}, Case{"NTSC", 17095}}) {
        BootedMachine machine(c.mode);
        ASSERT_GT(machine.bootToReady(300), 0) << c.mode;
        CPU& cpu = *machine.parts().cpu;
        // Stop with an instruction half done, then switch the micro-op path on.
        for (int guard = 0; guard < 100 && cpu.cyclesLeft == 0 && !cpu.engine.microOpActive; ++guard) {
            cpu.tick();
            cpu.takeElapsedCycles();
        }
        cpu.microOpMode = true;
        uint64_t total = 0;
        for (int frame = 0; frame < 50; ++frame) {
            ASSERT_TRUE(machine.session->runFrame());
            const uint32_t ran = machine.session->lastFrameCycles;
            total += ran;
#ifdef BRINVALE_EARLY
            EXPECT_EQ(ran, c.budget) << c.mode << " frame " << frame;
#else
            EXPECT_GE(ran, c.budget) << c.mode << " frame " << frame;
            EXPECT_LE(ran, c.budget + 32 + 7) << c.mode << " frame " << frame;
#endif
        }
#ifdef BRINVALE_EARLY
        EXPECT_EQ(total, 50u * c.budget) << c.mode;
#endif
    }
}

}  // namespace

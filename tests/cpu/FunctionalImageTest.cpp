// The whole-instruction-set functional image: every documented instruction, decimal mode included,
// must run to the image's success loop.
#include <gtest/gtest.h>

#include <vector>

#include "CpuTestData.h"
#include "TestBus.h"

namespace {

constexpr uint32_t CycleLimit = 200'000'000; // the image needs about 96 million

TEST(FunctionalImage, ReachesSuccessLoopOnInstructionPath) {
    const std::vector<uint8_t> image = loadFunctionalImage();
    ASSERT_EQ(image.size(), 65536u) << "image missing or cut short: " << functionalImagePath();

    CpuRig rig;
    std::copy(image.begin(), image.end(), rig.bus.ram.begin());
    CPU& cpu = rig.cpu;
    cpu.pc = FunctionalImageEntry;

    // Every check of the image ends in a jump or branch to itself; stop at the first such loop.
    while (cpu.totalCycles < CycleLimit) {
        rig.step();
        if (cpu.pc == cpu.instructionPC) break;
    }
    EXPECT_EQ(cpu.pc, FunctionalImageSuccessLoop) << "trapped at $" << std::hex << cpu.pc << " after " << std::dec
                                   << cpu.totalCycles << " cycles";
    EXPECT_GT(cpu.totalCycles, 90'000'000u);
}

} // namespace

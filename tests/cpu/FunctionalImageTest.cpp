// The whole-instruction-set functional image: every documented instruction, decimal mode included,
// must run to the image's success loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestBus.h"

namespace {

constexpr uint16_t EntryPoint = 0x0400;
constexpr uint16_t SuccessLoop = 0x3469;
constexpr uint32_t CycleLimit = 200'000'000; // the image needs about 96 million

TEST(FunctionalImage, ReachesSuccessLoopOnInstructionPath) {
    const std::string path = std::string(BRINVALE_TESTDATA_DIR) + "/cpu-functional/6502_functional_test.bin";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "image missing: " << path;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 65536u);

    CpuRig rig;
    std::copy(image.begin(), image.end(), rig.bus.ram.begin());
    CPU& cpu = rig.cpu;
    cpu.pc = EntryPoint;

    // Every check of the image ends in a jump or branch to itself; stop at the first such loop.
    while (cpu.totalCycles < CycleLimit) {
        rig.step();
        if (cpu.pc == cpu.instructionPC) break;
    }
    EXPECT_EQ(cpu.pc, SuccessLoop) << "trapped at $" << std::hex << cpu.pc << " after " << std::dec
                                   << cpu.totalCycles << " cycles";
    EXPECT_GT(cpu.totalCycles, 90'000'000u);
}

} // namespace

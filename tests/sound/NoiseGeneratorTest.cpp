#include <gtest/gtest.h>

#include "sound/NoiseGenerator.h"

// Releasing the test bit from one noise selection into another, after the register was charged to all
// ones: which selector level is written into the tapped cells ($FFF: none), as the chips show it.
TEST(NoiseGenerator, WritebackOnTestReleasePerModel) {
    struct Case {
        int32_t model;
        unsigned from;
        unsigned to;
        uint16_t written;
    };
    const Case cases[] = {
        {0, 0x8, 0x9, 0xFFF}, {0, 0x9, 0x8, 0xFFF}, {0, 0x9, 0x9, 0x000}, {0, 0x9, 0xA, 0xFFF},
        {0, 0xA, 0x9, 0xFFF}, {0, 0x9, 0xB, 0x000}, {0, 0xB, 0xA, 0x000}, {0, 0x9, 0xC, 0xFFF},
        {0, 0xD, 0xC, 0xF80}, {0, 0xE, 0xC, 0xF80}, {0, 0xF, 0xC, 0xF80}, {0, 0xD, 0xE, 0xF80},
        {0, 0xE, 0xE, 0x000}, {0, 0xC, 0x9, 0xFFF}, {0, 0xC, 0xF, 0xFFF}, {0, 0xF, 0xF, 0x000},
        {1, 0x9, 0xA, 0x000}, {1, 0xA, 0x9, 0x000}, {1, 0xC, 0x9, 0xFC0}, {1, 0xC, 0xE, 0xFC0},
        {1, 0xC, 0xF, 0x000}, {1, 0xC, 0xA, 0xFFF}, {1, 0xC, 0x8, 0xFFF}, {1, 0xF, 0x8, 0xFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " " << std::hex << c.from << "->" << c.to);
        EXPECT_EQ(NoiseGenerator::releaseWriteback(c.model, c.from, c.to), c.written);
    }
}

TEST(NoiseGenerator, WritebackOnlyClearsTappedCells) {
    struct Case {
        uint32_t reg;
        uint16_t output;
        uint32_t result;
    };
    const Case cases[] = {
        {0x7FFFFF, 0xFFF, 0x7FFFFF},
        {0x7FFFFF, 0x000, 0x7FFFFF & ~NoiseGenerator::kTapMask},
        {0x7FFFFF, 0x7FF, 0x6FFFFF},  // output bit 11 is cell 20
        {0x7FFFFF, 0xFEF, 0x7FFFFE},  // output bit 4 is cell 0
        {0x7FFFFF, 0xF80, 0x7FFFDA},  // bits 6-4: cells 5, 2, 0
        {0x000000, 0xFFF, 0x000000},  // a zero cell stays zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoiseGenerator::writeBack(c.reg, c.output), c.result) << std::hex << c.output;
    }
}

// Under the test bit the cells charge to one from the top, one at a time, at the model's pace; the
// release shifts the charged register on with bit 0 = NOT bit 17.
TEST(NoiseGenerator, ChargesUnderTestThenShiftsOnRelease) {
    for (int32_t model : {0, 1}) {
        SCOPED_TRACE(model);
        NoiseGenerator noise;
        noise.setModel(model);
        noise.setRegister(0);
        noise.holdPhaseOne(false, 0xFFF);
        noise.skipUnderTest(NoiseGenerator::chargeCycles(model) - 1);
        EXPECT_EQ(noise.value(), 0u);
        noise.clockUnderTest();
        EXPECT_EQ(noise.value(), 0x400000u);
        noise.clockUnderTest();
        EXPECT_EQ(noise.value(), 0x400000u) << "the next cell takes longer";
        noise.skipUnderTest(30000000);
        EXPECT_EQ(noise.value(), NoiseGenerator::kReset);
        noise.shiftPhaseTwo(0xFFF);
        EXPECT_EQ(noise.value(), 0x7FFFFEu);
    }
}

// The register file as the processor reads and writes it. VicRegisterFile is the plain set of
// registers the units read; what a read returns (the bits without a latch, the raster's step, the
// mirrors every 64 bytes) is the Vic's register access, so these tests talk to Vic::readRegister and
// writeRegister.
#include <gtest/gtest.h>

#include "VicFixture.h"

TEST(VicRegisters, FirstReadsAfterResetAndTheBitsWithoutALatch) {
    struct Case {
        unsigned address;
        uint8_t value;
    };
    // Straight after reset the processor's first cycle is the last one of line 311.
    for (Case tc : {Case{0xD011, 0x9B}, Case{0xD012, 0x37}, Case{0xD016, 0xC8}, Case{0xD018, 0x15},
                    Case{0xD019, 0x70}, Case{0xD01A, 0xF0}, Case{0xD020, 0xF0}, Case{0xD031, 0xFF}}) {
        VicRig rig;
        EXPECT_EQ(rig.vic.readRegister(tc.address), tc.value) << std::hex << tc.address;
    }
    VicRig rig;
    EXPECT_EQ(rig.vic.readRegister(0xD012), 0x37);
    EXPECT_EQ(rig.vic.busValue, 0x37); // each read becomes the bus value
    // Spare bits read 1 whatever the bus holds (PEEK(53270) gives 200 after power-on).
    rig.vic.busValue = 0x00;
    for (Case tc : {Case{0xD016, 0xC8}, Case{0xD018, 0x15}, Case{0xD019, 0x70}, Case{0xD01A, 0xF0},
                    Case{0xD02F, 0xFF}, Case{0xD030, 0xFF}, Case{0xD03F, 0xFF}}) {
        EXPECT_EQ(rig.vic.readRegister(tc.address), tc.value) << std::hex << tc.address;
        rig.vic.busValue = 0x00;
    }
}

// The raster counter steps in cycle 0 of a line, in line 0 one cycle later. A read made while the
// chip stands before cycle c is the processor's access in cycle c - 1.
TEST(VicRegisters, RegistersRepeatEvery64BytesAndRasterStepsInCycleZeroExceptLineZero) {
    VicRig rig;
    rig.vic.writeRegister(0xD040, 0x42); // folded by the caller's mask
    EXPECT_EQ(rig.vic.registers.spriteX[0], 0x42);
    rig.vic.writeRegister(0xD3FF, 0x01);
    rig.runTo(99, 0);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 98);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 99);
    rig.runTo(0, 1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 311 & 0xFF);
    EXPECT_EQ(rig.vic.readRegister(0xD011) & 0x80, 0x80);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.readRegister(0xD012), 0);
    EXPECT_EQ(rig.vic.readRegister(0xD011) & 0x80, 0);
}

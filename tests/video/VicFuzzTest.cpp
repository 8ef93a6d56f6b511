// Damaged "VIC0"/"VICX" chunks: refused without change or accepted into a state that runs.
#include <gtest/gtest.h>

#include "VicFixture.h"
#include "support/ChunkFuzz.h"

namespace {

// Bitmap mode, all sprites on (expanded, multicolour, some priority) and a raster interrupt, run
// into the middle of a frame so the fetch and sprite machinery is busy.
struct VicFuzzRig {
    VicFuzzRig() {
        for (unsigned i = 0; i < 8; ++i) {
            rig.vic.writeRegister(0xD000 + 2 * i, uint8_t(30 + 37 * i));
            rig.vic.writeRegister(0xD001 + 2 * i, uint8_t(60 + 9 * i));
            rig.vic.writeRegister(0xD027 + i, uint8_t(i + 1));
            rig.memory.ram[0x07F8 + i] = uint8_t(0x80 + i);
        }
        for (uint16_t a = 0x2000; a < 0x2400; ++a) rig.memory.ram[a] = uint8_t(a * 7);
        rig.vic.writeRegister(0xD010, 0x81);
        rig.vic.writeRegister(0xD015, 0xFF);
        rig.vic.writeRegister(0xD017, 0x0F);
        rig.vic.writeRegister(0xD01D, 0x33);
        rig.vic.writeRegister(0xD01C, 0x55);
        rig.vic.writeRegister(0xD01B, 0x0C);
        rig.vic.writeRegister(0xD011, 0x3B);
        rig.vic.writeRegister(0xD016, 0x18);
        rig.vic.writeRegister(0xD012, 0x80);
        rig.vic.writeRegister(0xD01A, 0x0F);
        rig.vic.tick(100 * rig.cyclesPerLine() + 17);
    }
    void save(StateWriter& w) const { rig.vic.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return rig.vic.loadState(h, r); }
    void exercise() {
        rig.vic.tick(rig.lines() * rig.cyclesPerLine() + 11);
        for (unsigned reg = 0xD000; reg < 0xD040; ++reg) (void)rig.vic.readRegister(reg);
    }

    VicRig rig;
};

TEST(VicFuzz, DamagedRegisterChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<VicFuzzRig>("VIC0", 40, 0x71C0);
}

TEST(VicFuzz, DamagedRuntimeChunksAreRefusedWithoutChangeOrRun) {
    const auto outcome = chunkfuzz::fuzz<VicFuzzRig>("VICX", 100, 0x71C1);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

}  // namespace

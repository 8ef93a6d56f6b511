// Damaged "VIC0"/"VICX" chunks: refused without change or accepted into a state that runs.
#include <gtest/gtest.h>

#include "VicFixture.h"
#include "support/ChunkFuzz.h"

namespace {

// Eight sprites one below the other from line 40, registers written at two points of every line from
// 30 on, and every sprite's X position twice on the line in progress (120) when the state is saved:
// the frame's register-write logs hold several hundred writes, and the end of the line draws the
// sprites from the last of them.
struct VicLogFuzzRig {
    VicLogFuzzRig() {
        for (unsigned i = 0; i < 8; ++i) {
            rig.vic.writeRegister(0xD001 + 2 * i, uint8_t(40 + 24 * i));
            rig.memory.ram[0x07F8 + i] = uint8_t(0x80 + i);
        }
        rig.vic.writeRegister(0xD015, 0xFF);
        for (int line = 30; line < 120; ++line) {
            const uint8_t value = uint8_t(line * 5);
            rig.runTo(line, 14);
            rig.vic.writeRegister(0xD000 + 2 * unsigned(line % 8), value);
            rig.vic.writeRegister(0xD027 + unsigned(line % 8), value);
            rig.vic.writeRegister(0xD020, value);
            rig.vic.writeRegister(0xD017 + unsigned(line % 2) * 6, value);
            rig.runTo(line, 50);
            rig.vic.writeRegister(0xD010, value);
            rig.vic.writeRegister(0xD01B + unsigned(line % 3), value);
            rig.vic.writeRegister(0xD011, uint8_t(0x18 | (line & 7)));
            rig.vic.writeRegister(0xD016, uint8_t(0x08 | (value & 0x17)));
            rig.vic.writeRegister(0xD018, uint8_t(0x14 | (value & 2)));
        }
        for (unsigned write = 0; write < 18; ++write) {
            rig.runTo(120, int(4 + 2 * write));
            rig.vic.writeRegister(write % 9 == 8 ? 0xD010 : 0xD000 + 2 * (write % 9), uint8_t(17 * write));
        }
    }
    void save(StateWriter& w) const { rig.vic.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return rig.vic.loadState(h, r); }
    void exercise() { rig.vic.tick(rig.lines() * rig.cyclesPerLine() + 11); }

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

TEST(VicFuzz, DamagedRegisterWriteLogsAreRefusedWithoutChangeOrRun) {
    const auto outcome = chunkfuzz::fuzz<VicLogFuzzRig>("VICX", 1000, 0x71C2);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

}  // namespace

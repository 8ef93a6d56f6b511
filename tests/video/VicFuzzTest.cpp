// Damaged "VIC0"/"VICX" chunks: refused without change or accepted into a state that runs.
#include <gtest/gtest.h>

#include "VicFixture.h"
#include "support/ChunkFuzz.h"

namespace {

TEST(VicFuzz, DamagedRegisterChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<VicFuzzRig>("VIC0", 40, 0x71C0);
}

TEST(VicFuzz, DamagedRuntimeChunksAreRefusedWithoutChangeOrRun) {
    const auto outcome = chunkfuzz::fuzz<VicFuzzRig>("VICX", 100, 0x71C1);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

}  // namespace

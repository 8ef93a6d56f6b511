// Damaged "SID0"/"SIDX" chunks: refused without change or accepted into a state that plays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sound/SID.h"
#include "support/ChunkFuzz.h"

namespace {

// Three voices sounding with sync, ring and the filter, part-way through their envelopes.
struct SidRig {
    SidRig() : sid(std::make_unique<SID>(44100.0)) {
        const uint8_t regs[] = {0x34, 0x12, 0x00, 0x08, 0x41, 0x29, 0xA8,  // voice 1 pulse
                                0x10, 0x20, 0x00, 0x00, 0x17, 0x11, 0xF3,  // voice 2 triangle, sync, ring
                                0xFF, 0x70, 0x00, 0x00, 0x81, 0x00, 0xF0,  // voice 3 noise
                                0x40, 0x55, 0xF7, 0x3F};                   // filter on all, volume 15
        for (uint16_t r = 0; r < sizeof regs; ++r) sid->writeRegister(uint16_t(0xD400 + r), regs[r]);
        for (int i = 0; i < 200; ++i) sid->clock(97);
        while (sid->samples().bufferedSamples() > 0) (void)sid->samples().pullSample();
    }
    void save(StateWriter& w) const { sid->saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return sid->loadState(h, r); }
    void exercise() {
        for (int i = 0; i < 300; ++i) sid->clock(63);
        for (uint16_t r = 0x19; r < 0x20; ++r) (void)sid->readRegister(uint16_t(0xD400 + r));
        while (sid->samples().bufferedSamples() > 0) {
            const double sample = sid->samples().pullSample();
            ASSERT_TRUE(std::isfinite(sample));
        }
    }

    std::unique_ptr<SID> sid;
};

TEST(SIDFuzz, DamagedRegisterChunksAreRefusedWithoutChangeOrPlay) {
    chunkfuzz::fuzz<SidRig>("SID0", 150, 0x5100);
}

TEST(SIDFuzz, DamagedRuntimeChunksAreRefusedWithoutChangeOrPlay) {
    const auto outcome = chunkfuzz::fuzz<SidRig>("SIDX", 500, 0x5101);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

}  // namespace

// A Retro Replay in the whole machine on the free ROMs: Freeze posted to the menu's action queue
// reaches the mapper, the NMI goes through the KERNAL, whose NMI routine finds CBM80 in the freeze's
// 8K bank 0 and enters the cartridge's warm-start vector; $DE00 bit 6 ends the freeze and the
// interrupted loop counts on under its own mapping.

#include <gtest/gtest.h>

#include <vector>

#include "cartridge/Cartridge.h"
#include "cartridge/RetroReplayMapper.h"
#include "tests/cartridge/FreezerMachineRig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace freezer;

constexpr uint8_t kBank1Tag = 0x11;  // every byte of bank 1, the loop's bank

struct RetroReplayMachine : MachineRig {
    RetroReplayMachine() {
        rom = assembledRom("rr_freezer.prg");
        CrtWriter image;
        image.hardwareType(36).chip(0, 0x8000, rom);
        for (uint16_t bank = 1; bank < 8; ++bank) image.chip(bank, 0x8000, Bytes(8192, uint8_t(0x11 * bank)));
        attach(image, "rr.crt");
    }

    RetroReplayMapper* mapper() { return dynamic_cast<RetroReplayMapper*>(parts().cartridge->mapper.get()); }

    // The loop's mapping: 8K, bank 1 at $8000.
    void expectLoopMapping() {
        EXPECT_FALSE(mapper()->frozen);
        EXPECT_FALSE(parts().cartridge->exromLine);
        EXPECT_TRUE(parts().cartridge->gameLine);
        EXPECT_EQ(mapper()->bank(), 1);
        EXPECT_EQ(parts().memory->dmaRead(0x8000), kBank1Tag);
        EXPECT_EQ(ram(kLoopSeen), kBank1Tag);
    }

    Bytes rom;
};

TEST(RetroReplayMachine, FreezeEntersThroughTheWarmStartVectorOnceAndBitSixEndsIt) {
    RetroReplayMachine m;
    ASSERT_EQ(m.rom.size(), 8192u);
    ASSERT_NE(m.mapper(), nullptr);
    ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);
    const uint8_t kernalFFF0 = m.parts().memory->dmaRead(0xFFF0);

    m.frames(3);
    ASSERT_EQ(m.mapper()->control, 0x09) << "the cartridge's start code did not reach the loop";
    m.expectLoopMapping();
    const uint16_t running = m.word(kLoopCounter);
    m.frames(1);
    ASSERT_NE(m.word(kLoopCounter), running) << "the loop does not count";
    EXPECT_EQ(m.ram(kEntries), 0);

    // Three Freezes at different points of the loop: each enters the handler once and releases.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        m.press(0);  // carried out after this pass's frame: the NMI comes in the next
        m.frames(1);
        EXPECT_EQ(m.ram(kEntries), press);
        EXPECT_EQ(m.ram(kSeen8000), m.rom[0]);      // bank 0 at $8000
        EXPECT_EQ(m.ram(kSeenFFF0), kernalFFF0);    // 8K: the KERNAL stays at $E000
        EXPECT_EQ(m.mapper()->status() & 0x04, 0);  // the press is over
        m.expectLoopMapping();
        const uint16_t after = m.word(kLoopCounter);
        m.frames(2 + press);
        EXPECT_NE(m.word(kLoopCounter), after) << "the loop does not count after the release";
        EXPECT_EQ(m.ram(kEntries), press) << "the handler ran again without a Freeze";
        m.expectLoopMapping();
    }
}

}  // namespace

// An Action Replay in the whole machine on the free ROMs: Freeze posted to the menu's action queue
// reaches the mapper, the processor takes the NMI through bank 0's ROML seen again at $FFFA, and
// the handler's release from a stub in RAM gives the interrupted loop its own mapping back.

#include <gtest/gtest.h>

#include <vector>

#include "cartridge/ActionReplayMapper.h"
#include "cartridge/Cartridge.h"
#include "tests/cartridge/FreezerMachineRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

using namespace freezer;

constexpr uint8_t kBank1Tag = 0x11;  // every byte of bank 1, the loop's bank

struct ActionReplayMachine : freezer::MachineRig {
    ActionReplayMachine() {
        rom = freezer::assembledRom("ar_freezer.prg");
        CrtWriter image;
        image.hardwareType(1).lines(0, 1).chip(0, 0x8000, rom);
        for (uint16_t bank = 1; bank < 4; ++bank) image.chip(bank, 0x8000, Bytes(8192, uint8_t(0x11 * bank)));
        attach(image, "ar.crt");
    }

    uint16_t counter() { return word(kLoopCounter); }

    ActionReplayMapper* mapper() { return dynamic_cast<ActionReplayMapper*>(parts().cartridge->mapper.get()); }

    // The loop's mapping: 8K, bank 1 at $8000, the KERNAL at $E000.
    void expectLoopMapping() {
        EXPECT_FALSE(mapper()->frozen);
        EXPECT_FALSE(parts().cartridge->exromLine);
        EXPECT_TRUE(parts().cartridge->gameLine);
        EXPECT_EQ(parts().memory->dmaRead(0x8000), kBank1Tag);
        EXPECT_NE(parts().memory->dmaRead(0xFFF0), 0xA7);
        EXPECT_EQ(ram(kLoopSeen), kBank1Tag);
    }

    Bytes rom;
};

TEST(ActionReplayMachine, FreezeEntersTheHandlerOnceAndTheLoopCountsOnUnderItsMapping) {
    ActionReplayMachine m;
    ASSERT_EQ(m.rom.size(), 8192u);
    ASSERT_NE(m.mapper(), nullptr);
    ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);

    m.frames(3);
    ASSERT_EQ(m.mapper()->control, 0x08) << "the cartridge's start code did not reach the loop";
    m.expectLoopMapping();
    const uint16_t running = m.counter();
    m.frames(1);
    ASSERT_NE(m.counter(), running) << "the loop does not count";
    EXPECT_EQ(m.ram(kEntries), 0);

    // Three Freezes at different points of the loop: each enters the handler once and releases.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        m.press(0);  // carried out after this pass's frame: the NMI comes in the next
        m.frames(1);
        EXPECT_EQ(m.ram(kEntries), press);
        EXPECT_EQ(m.ram(kSeen8000), m.rom[0]);        // bank 0's ROML at $8000
        EXPECT_EQ(m.ram(kSeenFFF0), m.rom[0x1FF0]);  // and again at $E000, not the KERNAL
        EXPECT_EQ(m.mapper()->savedControl, 0x08);
        EXPECT_EQ(m.mapper()->savedBank, 1);
        m.expectLoopMapping();
        const uint16_t after = m.counter();
        m.frames(2 + press);
        EXPECT_NE(m.counter(), after) << "the loop does not count after the release";
        EXPECT_EQ(m.ram(kEntries), press) << "the handler ran again without a Freeze";
        m.expectLoopMapping();
    }
}

}  // namespace

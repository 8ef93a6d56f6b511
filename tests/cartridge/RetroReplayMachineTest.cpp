// A Retro Replay in the whole machine on the free ROMs: Freeze posted to the menu's action queue
// reaches the mapper, the processor takes the NMI through bank 0's ROM seen again at $FFFA in the
// freeze's Ultimax mode; $DE00 bit 6 ends the freeze and the interrupted loop counts on under its
// own mapping.

#include <gtest/gtest.h>

#include <vector>

#include "cartridge/Cartridge.h"
#include "cartridge/RetroReplayMapper.h"
#include "tests/cartridge/FreezerMachineRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RetroReplayMachine, FreezeEntersThroughTheRomsVectorOnceAndBitSixEndsIt) {
    freezer::MachineRig m;
    const Bytes rom = freezer::assembledRom("rr_freezer.prg");
    ASSERT_EQ(rom.size(), 8192u);
    CrtWriter image;
    image.hardwareType(36).chip(0, 0x8000, rom);
    for (uint16_t bank = 1; bank < 8; ++bank) image.chip(bank, 0x8000, Bytes(8192, uint8_t(0x11 * bank)));
    m.attach(image, "rr.crt");
    auto* rr = dynamic_cast<RetroReplayMapper*>(m.parts().cartridge->mapper.get());
    ASSERT_NE(rr, nullptr);

    m.frames(3);
    ASSERT_EQ(rr->control, 0x08) << "the cartridge's start code did not reach the loop";
    m.expectEightKLoop(0x11);  // bank 1
    // The handler sees bank 0 at $8000 and again at $E000, not the KERNAL.
    m.expectEachFreezeReturns(3, rom[0], rom[0x1FF0], 0x11, [&] { return rr->frozen; });
    EXPECT_EQ(rr->bank(), 1);
    EXPECT_EQ(rr->status() & 0x04, 0) << "the press is still shown";
}

}  // namespace

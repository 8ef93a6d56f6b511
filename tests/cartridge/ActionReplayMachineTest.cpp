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

TEST(ActionReplayMachine, FreezeEntersTheHandlerOnceAndTheLoopCountsOnUnderItsMapping) {
    freezer::MachineRig m;
    const Bytes rom = freezer::assembledRom("ar_freezer.prg");
    ASSERT_EQ(rom.size(), 8192u);
    CrtWriter image;
    image.hardwareType(1).lines(0, 1).chip(0, 0x8000, rom);
    for (uint16_t bank = 1; bank < 4; ++bank) image.chip(bank, 0x8000, Bytes(8192, uint8_t(0x11 * bank)));
    m.attach(image, "ar.crt");
    auto* ar = dynamic_cast<ActionReplayMapper*>(m.parts().cartridge->mapper.get());
    ASSERT_NE(ar, nullptr);

    m.frames(3);
    ASSERT_EQ(ar->control, 0x08) << "the cartridge's start code did not reach the loop";
    m.expectEightKLoop(0x11);  // bank 1
    // The handler sees bank 0's ROML at $8000 and again at $E000, not the KERNAL.
    m.expectEachFreezeReturns(3, rom[0], rom[0x1FF0], 0x11, [&] { return ar->frozen; });
    EXPECT_EQ(ar->savedControl, 0x08);
    EXPECT_EQ(ar->savedBank, 1);
}

}  // namespace

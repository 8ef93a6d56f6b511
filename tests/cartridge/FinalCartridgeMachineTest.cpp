// A Final Cartridge III in the whole machine on the free ROMs: Freeze posted to the menu's action
// queue and Reset clicked in the menu reach the mapper, the processor takes the NMI through the cartridge's own
// vector, and the cartridge's Reset brings the interrupted program back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/Cartridge.h"
#include "cartridge/FinalCartridgeIIIMapper.h"
#include "frontend/UIBridge.h"
#include "frontend/OverlayDriver.h"
#include "tests/cartridge/FreezerMachineRig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the ROM's code keeps in RAM (see asm/fc3_freezer.asm).
constexpr uint16_t kCounter = 0x0340;
constexpr uint16_t kHandled = 0x0342;
constexpr uint16_t kSeen8000 = 0x0343;
constexpr uint16_t kSeenFFF0 = 0x0344;
constexpr uint16_t kSeenIo = 0x0345;
constexpr uint16_t kStarts = 0x0346;
constexpr uint16_t kMarker = 0x0347;

struct FreezerMachine : freezer::MachineRig {
    FreezerMachine() {
        rom = freezer::assembledRom("fc3_freezer.prg");
        // Banks 1-3 hold other bytes: only bank 0 must ever show.
        CrtWriter image;
        image.hardwareType(3).lines(0, 0).chip(0, 0x8000, rom);
        for (uint16_t bank = 1; bank < 4; ++bank) image.chip(bank, 0x8000, Bytes(16384, uint8_t(0x10 * bank)));
        attach(image, "fc3.crt");
    }

    uint16_t counter() { return word(kCounter); }

    FinalCartridgeIIIMapper* mapper() {
        return dynamic_cast<FinalCartridgeIIIMapper*>(parts().cartridge->mapper.get());
    }

    Bytes rom;
};

TEST(FinalCartridgeMachine, FreezeEntersTheHandlerOnceAndResetResumesTheProgram) {
    FreezerMachine m;
    ASSERT_EQ(m.rom.size(), 16384u);
    ASSERT_NE(m.mapper(), nullptr);
    ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);

    const UiStatusSnapshot snapshot = m.parts().uiBridge->buildSnapshot();
    ASSERT_EQ(snapshot.buttons.size(), 2u);
    EXPECT_EQ(snapshot.buttons[0].label, "Freeze");
    EXPECT_EQ(snapshot.buttons[1].label, "Reset");

    m.frames(3);
    ASSERT_EQ(m.ram(kMarker), 0xA5) << "the cartridge's start code did not run";
    EXPECT_EQ(m.ram(kStarts), 1);
    const uint16_t running = m.counter();
    m.frames(1);
    ASSERT_NE(m.counter(), running) << "the loop does not count";

    m.press(0);
    m.frames(2);
    EXPECT_EQ(m.ram(kHandled), 1);
    EXPECT_EQ(m.ram(kSeen8000), m.rom[0]);        // ROML: the chip's first byte
    EXPECT_EQ(m.ram(kSeenFFF0), 0xF3);            // the chip's first 8 KB at $E000, not the KERNAL
    EXPECT_EQ(m.ram(kSeenIo), m.rom[0x3FFF]);     // I/O shows the last bytes of bank 0
    EXPECT_TRUE(m.mapper()->frozen);
    EXPECT_TRUE(m.parts().cartridge->exromLine);  // Ultimax
    EXPECT_FALSE(m.parts().cartridge->gameLine);
    const uint16_t frozenAt = m.counter();
    m.frames(2);
    EXPECT_EQ(m.counter(), frozenAt) << "the program ran on while frozen";
    EXPECT_EQ(m.ram(kHandled), 1);

    // Reset from the menu itself, with the pointer, on the snapshot the bridge published.
    {
        HeadlessOverlay overlay(*m.parts().emulatorUI);
        ASSERT_TRUE(overlay.choose({"Cartridge", "Reset"}));
    }
    m.frames(3);
    EXPECT_FALSE(m.mapper()->frozen);
    EXPECT_EQ(m.ram(kStarts), 2);
    EXPECT_EQ(m.ram(kHandled), 1);
    EXPECT_FALSE(m.parts().cartridge->exromLine);  // 16K again
    EXPECT_FALSE(m.parts().cartridge->gameLine);
    const uint16_t resumed = m.counter();
    EXPECT_NE(resumed, frozenAt);
    m.frames(1);
    EXPECT_NE(m.counter(), resumed) << "the loop does not count after Reset";
    EXPECT_EQ(m.parts().memory->dmaRead(0x8004), 0xC3);
    EXPECT_NE(m.parts().memory->dmaRead(0xFFF0), 0xF3);  // the KERNAL is back at $E000
}

}  // namespace

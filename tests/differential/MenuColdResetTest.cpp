#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MachineTestSupport.h"

namespace {

UiStatusSnapshot runOne(BootedMachine& m, const UiAction& action) {
    m.parts().emulatorUI->postAction(action);
    m.parts().uiBridge->processCommands();
    return m.parts().uiBridge->buildSnapshot();
}

// The menu's cold reset after the BASIC ROM file went away: the machine is reset on the ROMs it
// already holds, and the file is named on standard error and in the menu.
TEST(MenuColdReset, AVanishedRomFileIsNamedAndTheMachineResetsOnTheRomItHad) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    MachineComponents& c = machine.parts();
    const std::vector<uint8_t> basic = c.memory->basicRom;
    const std::string gone = "/nonexistent/basic.rom";
    machine.computer->romConfig.basicRom = gone;
    c.memory->ram[0x0400] = 0x55;
    testing::internal::CaptureStderr();
    const UiStatusSnapshot shown = runOne(machine, UiAction::of(UiActionKind::ColdReset));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open BASIC ROM file: " + gone), std::string::npos) << err;
    ASSERT_EQ(shown.failureMessages.size(), 1u);
    EXPECT_NE(shown.failureMessages[0].find(gone), std::string::npos) << shown.failureMessages[0];
    EXPECT_EQ(c.memory->basicRom, basic);
    EXPECT_EQ(c.cpu->totalCycles, 0u) << "the machine was reset";
    EXPECT_NE(c.memory->ram[0x0400], 0x55);
    EXPECT_GT(machine.bootToReady(), 0) << "it starts again on the ROMs it kept";
}

}  // namespace

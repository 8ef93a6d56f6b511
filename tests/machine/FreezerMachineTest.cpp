// Freezer cartridges in the whole machine, driven through the menu overlay as a user drives them:
// the overlay's entries post actions, the run loop's pass hands them to the UI bridge and the
// media manager, and the mapper answers through the processor's NMI and the reset controller.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "cartridge/ExpertMapper.h"
#include "cartridge/FreezeFrameMK2Mapper.h"
#include "cartridge/SuperSnapshotV4Mapper.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/OverlayDriver.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/support/CrtWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An assembled program's bytes, without the load address in front.
Bytes fixture(const char* name) {
    const std::string text = readWholeFile(std::string(BRINVALE_ASM_DIR) + "/" + name);
    return text.size() < 2 ? Bytes() : Bytes(text.begin() + 2, text.end());
}

// The overlay of a running machine: every overlay frame is one pass of the run loop first.
class MachineOverlay : public HeadlessOverlay {
public:
    explicit MachineOverlay(BootedMachine& running) : HeadlessOverlay(*running.parts().emulatorUI), machine(running) {}
    void frame() override {
        machine.pass();
        HeadlessOverlay::frame();
    }
    BootedMachine& machine;
};

// A program counting in RAM with the screen blanked and interrupts off; the KERNAL's NMI path
// through ($0318) counts at $0F93, so an NMI that misses the cartridge's vector shows. All of it
// lies below $1000, which the Ultimax mode of a freeze leaves in place. The loop is mostly
// seven-cycle INC abs,X, so a press usually falls inside one and the NMI waits for its end: the
// vector must still come from the cartridge.
constexpr uint16_t kCounter = 0x0F80, kEntries = 0x0F90, kSeen8000 = 0x0F91, kSeenFFF0 = 0x0F92, kKernalNmi = 0x0F93;
void startCountingProgram(BootedMachine& machine) {
    Bytes program = {0x78, 0xA9, 0x0B, 0x8D, 0x11, 0xD0};  // 0C00 SEI / LDA #$0B / STA $D011: screen off
    for (int i = 0; i < 21; ++i) program.insert(program.end(), {0xFE, 0x70, 0x0F});  // 0C06 INC $0F70,X x 21
    program.push_back(0xEA);                                                        // 0C45 NOP
    const uint8_t tail[] = {
        0xEE, 0x80, 0x0F,  // 0C46 INC $0F80
        0xD0, 0xBB,        //      BNE $0C06
        0xEE, 0x81, 0x0F,  //      INC $0F81
        0x4C, 0x06, 0x0C,  //      JMP $0C06
    };
    program.insert(program.end(), std::begin(tail), std::end(tail));
    const uint8_t kernalPath[] = {0xEE, 0x93, 0x0F, 0x40};  // 0E00 INC $0F93 / RTI
    Memory& memory = *machine.parts().memory;
    for (size_t i = 0; i < program.size(); ++i) memory.pokeRam(uint16_t(0x0C00 + i), program[i]);
    for (size_t i = 0; i < sizeof kernalPath; ++i) memory.pokeRam(uint16_t(0x0E00 + i), kernalPath[i]);
    for (uint16_t a : {kCounter, uint16_t(kCounter + 1), kEntries, kSeen8000, kSeenFFF0, kKernalNmi}) memory.pokeRam(a, 0);
    memory.pokeRam(0x0318, 0x00);
    memory.pokeRam(0x0319, 0x0E);
    machine.parts().cpu->pc = 0x0C00;
    machine.parts().cpu->x = 0;  // the INCs count at $0F70
}

int counted(const Memory& memory) { return memory.ram[kCounter] | memory.ram[kCounter + 1] << 8; }

TEST(FreezerMachine, ExpertSwitchFreezeAndResetFromTheMenu) {
    const Bytes ramImage = fixture("expert_ram.prg");
    ASSERT_EQ(ramImage.size(), 8192u);
    ScratchDir dir;
    BootedMachine machine;
    ASSERT_GT(machine.bootToReady(), 0);
    MediaManager& media = *machine.parts().mediaManager;
    Memory& memory = *machine.parts().memory;
    Cartridge& cartridge = *machine.parts().cartridge;
    media.cartridgePath = dir.file("expert.crt");
    CrtWriter().hardwareType(6).lines(1, 1).chip(0, 0x8000, Bytes(8192, 0x00)).writeTo(media.cartridgePath);
    media.attachCartridge();
    ASSERT_TRUE(media.cartridgeAttached);
    auto* expert = dynamic_cast<ExpertMapper*>(cartridge.mapper.get());
    ASSERT_NE(expert, nullptr);

    // The snapshot lists the switch, then the buttons.
    const UiStatusSnapshot shown = machine.parts().uiBridge->buildSnapshot();
    ASSERT_EQ(shown.switches.size(), 1u);
    EXPECT_EQ(shown.switches[0].label, "Expert Switch");
    EXPECT_EQ(shown.switches[0].positionNames, (std::vector<std::string>{"OFF", "ON", "PRG"}));
    EXPECT_EQ(shown.switches[0].position, 0);
    ASSERT_EQ(shown.buttons.size(), 2u);
    EXPECT_EQ(shown.buttons[0].label, "Freeze");
    EXPECT_EQ(shown.buttons[0].id, 0);
    EXPECT_EQ(shown.buttons[1].label, "Reset");
    EXPECT_EQ(shown.buttons[1].id, 1);

    startCountingProgram(machine);
    MachineOverlay overlay(machine);

    // "PRG": the program writes its handler and vector into the cartridge's RAM at $8000.
    ASSERT_TRUE(overlay.choose({"Cartridge", "Expert Switch", "PRG"}));
    overlay.frame();
    ASSERT_EQ(expert->switchPosition, ExpertMapper::kPrg);
    for (size_t i = 0; i < ramImage.size(); ++i) memory.write(uint16_t(0x8000 + i), ramImage[i]);
    memory.pokeRam(0x8000, 0x11);  // the machine's own RAM beneath holds something else

    ASSERT_TRUE(overlay.choose({"Cartridge", "Expert Switch", "ON"}));
    overlay.frame();
    ASSERT_EQ(expert->switchPosition, ExpertMapper::kOn);
    ASSERT_TRUE(overlay.openMenu("Cartridge"));
    ASSERT_TRUE(overlay.hoverEntry("Expert Switch"));
    overlay.frame();
    EXPECT_TRUE(overlay.ticked("ON"));
    EXPECT_FALSE(overlay.ticked("PRG"));
    overlay.closeMenus(700.0f, 500.0f);
    EXPECT_EQ(memory.ram[kEntries], 0);
    const int beforeFreeze = counted(memory);
    EXPECT_GT(beforeFreeze, 0);

    ASSERT_TRUE(overlay.choose({"Cartridge", "Freeze"}));
    for (int i = 0; i < 3; ++i) machine.pass();
    // Entered once through the vector in the cartridge's RAM, never through the KERNAL's.
    EXPECT_EQ(memory.ram[kEntries], 1);
    EXPECT_EQ(memory.ram[kKernalNmi], 0);
    EXPECT_EQ(memory.ram[kSeen8000], 0xE7);
    EXPECT_EQ(memory.ram[kSeenFFF0], memory.kernalRom[0x1FF0]);
    ASSERT_NE(memory.kernalRom[0x1FF0], 0xA5);
    EXPECT_FALSE(expert->frozen);
    EXPECT_FALSE(cartridge.exromLine);
    EXPECT_TRUE(cartridge.gameLine);
    // The program counts on under the switch's mapping.
    const int afterFreeze = counted(memory);
    for (int i = 0; i < 3; ++i) machine.pass();
    EXPECT_NE(counted(memory), afterFreeze);
    EXPECT_EQ(memory.ram[kEntries], 1);

    // Presses posted at other points of the loop enter the same way, once each.
    for (int press = 2; press <= 4; ++press) {
        SCOPED_TRACE(press);
        for (int i = 0; i < press; ++i) machine.pass();
        machine.parts().emulatorUI->postPressCartridgeButton(0);
        for (int i = 0; i < 2; ++i) machine.pass();
        EXPECT_EQ(memory.ram[kEntries], press);
        EXPECT_EQ(memory.ram[kKernalNmi], 0);
    }

    // "Reset" restarts the machine and leaves the cartridge as it was.
    ASSERT_TRUE(overlay.choose({"Cartridge", "Reset"}));
    const int atReset = counted(memory);
    EXPECT_GT(machine.bootToReady(), 0);
    EXPECT_EQ(counted(memory), atReset);
    EXPECT_EQ(expert->switchPosition, ExpertMapper::kOn);
    EXPECT_FALSE(expert->frozen);
    EXPECT_EQ(memory.read(0x8000), 0xE7);
    EXPECT_EQ(memory.ram[kEntries], 4);
}

// A ROM freezer from power-on: the cartridge starts its own counting program, Freeze enters its
// handler in ROM through the Ultimax vector, and the handler's RAM stub ends the freeze.
TEST(FreezerMachine, SuperSnapshotV4FreezeRunsItsRomHandlerAndReturns) {
    const Bytes rom = fixture("ss4_freezer.prg");
    ASSERT_EQ(rom.size(), 16384u);
    ScratchDir dir;
    BootedMachine machine;
    MediaManager& media = *machine.parts().mediaManager;
    Memory& memory = *machine.parts().memory;
    Cartridge& cartridge = *machine.parts().cartridge;
    media.cartridgePath = dir.file("ss4.crt");
    CrtWriter().hardwareType(40).lines(0, 0).chip(0, 0x8000, rom).chip(1, 0x8000, Bytes(16384, 0xFF))
        .writeTo(media.cartridgePath);
    media.attachCartridge();
    ASSERT_TRUE(media.cartridgeAttached);
    auto* ss4 = dynamic_cast<SuperSnapshotV4Mapper*>(cartridge.mapper.get());
    ASSERT_NE(ss4, nullptr);
    for (int i = 0; i < 5; ++i) machine.pass();

    // The program runs with the cartridge switched off.
    EXPECT_EQ(ss4->regs.control, 0x08);
    EXPECT_TRUE(cartridge.exromLine);
    EXPECT_TRUE(cartridge.gameLine);
    const int running = counted(memory);
    machine.pass();
    ASSERT_NE(counted(memory), running);
    ASSERT_EQ(memory.ram[kEntries], 0);
    cartridge.cartRam[0] = 0x3C;  // what the freeze shows at $8000
    memory.pokeRam(0x8000, 0x11);

    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        machine.parts().emulatorUI->postPressCartridgeButton(0);
        for (int i = 0; i < press + 1; ++i) machine.pass();
        EXPECT_EQ(memory.ram[kEntries], press);
        EXPECT_EQ(memory.ram[kSeen8000], 0x3C);
        EXPECT_EQ(memory.ram[kSeenFFF0], 0x5A);
        // Left as on the hardware: the control of the moment of the Freeze is back.
        EXPECT_FALSE(ss4->frozen);
        EXPECT_EQ(ss4->regs.control, 0x08);
        EXPECT_TRUE(cartridge.exromLine);
        EXPECT_TRUE(cartridge.gameLine);
        EXPECT_FALSE(memory.cartRamAtRoml);
        const int after = counted(memory);
        machine.pass();
        EXPECT_NE(counted(memory), after);
    }
}

// What the menu is given for each of these freezers: the switch first, then the buttons.
TEST(FreezerMachine, SnapshotListsEachFreezersControls) {
    struct Case {
        uint16_t type;
        size_t size;
        std::vector<std::string> buttons;
        bool expertSwitch;
    };
    const Case cases[] = {
        {40, 16384, {"Freeze", "Reset"}, false}, {20, 16384, {"Freeze", "Reset"}, false},
        {45, 8192, {"Freeze"}, false},           {77, 8192, {"Freeze"}, false},
        {6, 8192, {"Freeze", "Reset"}, true},
    };
    ScratchDir dir;
    BootedMachine machine;
    MediaManager& media = *machine.parts().mediaManager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        media.cartridgePath = dir.file("freezer" + std::to_string(c.type) + ".crt");
        // A second bank for the kinds that select one.
        CrtWriter image = CrtWriter().hardwareType(c.type).chip(0, 0x8000, Bytes(c.size, 0x01));
        if (c.type != 45 && c.type != 6) image.chip(1, 0x8000, Bytes(c.size, 0x02));
        image.writeTo(media.cartridgePath);
        media.attachCartridge();
        ASSERT_TRUE(media.cartridgeAttached);
        ASSERT_EQ(media.lastMessage, "") << "the image was refused";
        machine.pass();
        const UiStatusSnapshot shown = machine.parts().uiBridge->buildSnapshot();
        ASSERT_EQ(shown.buttons.size(), c.buttons.size());
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(shown.buttons[i].label, c.buttons[i]);
            EXPECT_EQ(shown.buttons[i].id, int32_t(i));
        }
        EXPECT_EQ(shown.switches.size(), c.expertSwitch ? 1u : 0u);
    }
    // Without a cartridge the menu has nothing to show.
    media.detachCartridge();
    const UiStatusSnapshot bare = machine.parts().uiBridge->buildSnapshot();
    EXPECT_TRUE(bare.buttons.empty());
    EXPECT_TRUE(bare.switches.empty());
}

// Freeze Frame MK2 keeps bank 1 across the menu's warm reset and gives it up at a cold reset.
TEST(FreezerMachine, FreezeFrameMK2BankLastsUntilAColdReset) {
    ScratchDir dir;
    BootedMachine machine;
    MediaManager& media = *machine.parts().mediaManager;
    Memory& memory = *machine.parts().memory;
    media.cartridgePath = dir.file("ffmk2.crt");
    CrtWriter().hardwareType(77).chip(0, 0x8000, Bytes(8192, 0xB0)).chip(1, 0x8000, Bytes(8192, 0xB1))
        .writeTo(media.cartridgePath);
    media.attachCartridge();
    ASSERT_TRUE(media.cartridgeAttached);
    ASSERT_GT(machine.bootToReady(), 0);
    EXPECT_EQ(memory.read(0x8000), 0xB0);
    memory.write(0xDE00, 0x00);
    EXPECT_EQ(memory.read(0x8000), 0xB1);

    auto post = [&](UiActionKind kind) {
        machine.parts().emulatorUI->postAction(UiAction::of(kind));
        machine.pass();
    };
    post(UiActionKind::WarmReset);
    EXPECT_EQ(memory.read(0x8000), 0xB1);
    post(UiActionKind::ColdReset);
    EXPECT_EQ(memory.read(0x8000), 0xB0);
    EXPECT_EQ(dynamic_cast<FreezeFrameMK2Mapper&>(*machine.parts().cartridge->mapper).bank, 0);
}

}  // namespace

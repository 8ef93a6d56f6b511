#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"
#include "tests/cartridge/IDE64TestImage.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"

namespace {

// A type-39 image whose bank 0 has no start signature, so the machine boots BASIC in 8K mode.
CrtWriter plainIde64() {
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) image.chip(bank, 0x8000, CrtWriter::pattern(16384, uint8_t(bank * 16)));
    return image;
}

struct Ide64Machine {
    Ide64Machine() : media(*machine.parts().mediaManager), bridge(*machine.parts().uiBridge) {
        stateManagerOf(*machine.computer);
        plainIde64().writeTo(dir.file("ide64.crt"));
        media.cartridgePath = dir.file("ide64.crt");
        media.attachCartridge();
    }
    UiStatusSnapshot run(UiAction action) {
        machine.parts().emulatorUI->postAction(action);
        bridge.processCommands();
        return bridge.buildSnapshot();
    }
    static UiAction action(UiActionKind kind, int unit, const std::string& path = "") {
        UiAction a = UiAction::of(kind);
        a.ide64Unit = unit;
        a.path = path;
        return a;
    }

    ScratchDir dir;
    BootedMachine machine{"PAL"};
    MediaManager& media;
    UIBridge& bridge;
};

TEST(IDE64Machine, MenuActionsReachTheSlots) {
    Ide64Machine m;
    ASSERT_TRUE(m.media.cartridgeAttached);
    UiStatusSnapshot shown = m.bridge.buildSnapshot();
    ASSERT_TRUE(shown.hasIde64);
    ASSERT_EQ(shown.ide64Slots.size(), 2u);
    EXPECT_EQ(shown.ide64Slots[1].label, "Device 1");
    EXPECT_FALSE(shown.ide64Slots[0].attached);

    const std::string disk = m.dir.file("disk.hdd");
    writeIde64Image(disk, 32);
    UiAction load = Ide64Machine::action(UiActionKind::Ide64LoadImage, 1, disk);
    load.readOnly = true;
    shown = m.run(load);
    EXPECT_TRUE(shown.ide64Slots[1].attached);
    EXPECT_TRUE(shown.ide64Slots[1].readOnly);
    EXPECT_EQ(shown.ide64Slots[1].sectorCount, 32u);

    UiAction create = Ide64Machine::action(UiActionKind::Ide64CreateImage, 0, m.dir.file("new.hdd"));
    create.ide64Size = 100;
    shown = m.run(create);
    EXPECT_TRUE(shown.ide64Slots[0].attached);
    EXPECT_FALSE(shown.ide64Slots[0].dirty);
    EXPECT_EQ(std::filesystem::file_size(m.dir.file("new.hdd")), 51200u);
    shown = m.run(Ide64Machine::action(UiActionKind::Ide64SaveImage, 0));
    EXPECT_TRUE(m.media.lastMessage.empty());

    shown = m.run(Ide64Machine::action(UiActionKind::Ide64EjectImage, 1));
    EXPECT_FALSE(shown.ide64Slots[1].attached);
    EXPECT_TRUE(shown.ide64Slots[0].attached);

    // Refusals name the unit, the operation and the path, and leave the slot as it was.
    shown = m.run(Ide64Machine::action(UiActionKind::Ide64LoadImage, 0, m.dir.file("missing.hdd")));
    EXPECT_NE(m.media.lastMessage.find("IDE64 unit 0"), std::string::npos);
    EXPECT_NE(m.media.lastMessage.find("missing.hdd"), std::string::npos);
    EXPECT_TRUE(shown.ide64Slots[0].attached);
    EXPECT_EQ(shown.ide64Slots[0].sectorCount, 100u);
}

TEST(IDE64Machine, RegistersThroughTheProcessorsBus) {
    Ide64Machine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    const std::string disk = m.dir.file("disk.hdd");
    const std::string original = writeIde64Image(disk, 64);
    ASSERT_TRUE(m.media.ide64LoadImage(0, disk, false));
    Memory& memory = *m.machine.parts().memory;
    EXPECT_EQ(memory.read(0xDE32), 0x12);

    auto setRegister = [&](uint16_t address, uint8_t value) {
        memory.write(0xDE30, value);
        memory.write(address, 0);
    };
    setRegister(0xDE22, 1);
    setRegister(0xDE23, 9);
    setRegister(0xDE24, 0);
    setRegister(0xDE25, 0);
    setRegister(0xDE26, 0xE0);
    setRegister(0xDE27, 0x30);
    for (int word = 0; word < 256; ++word) {
        memory.write(0xDE30, 0xA0);
        memory.write(0xDE31, 0x0A);
        memory.write(0xDE20, 0);
    }
    EXPECT_EQ(memory.read(0xDE27), 0x50);
    std::string expected = original;
    for (int i = 0; i < 512; ++i) expected[9 * 512 + i] = (i % 2 == 0) ? '\xA0' : '\x0A';
    EXPECT_EQ(readWholeFile(disk), expected);

    setRegister(0xDE27, 0x20);
    EXPECT_EQ(memory.read(0xDE20), 0xA0);
    EXPECT_EQ(memory.read(0xDE31), 0x0A);
}

}  // namespace

// Inserting and ejecting cartridges through the media manager, in both programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "cartridge/Cartridge.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "support/CrtWriter.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/GMod2EepromWire.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/TestData.h"

namespace {

#ifdef BRINVALE_EARLY
constexpr bool kEarly = true;
#else
constexpr bool kEarly = false;
#endif

using Bytes = std::vector<uint8_t>;

// Inserts the image as the menu does; the machine resets after a taken image.
bool insert(BootedMachine& machine, const std::string& path) {
    MediaManager& media = *machine.parts().mediaManager;
    media.cartridgePath = path;
    testing::internal::CaptureStderr();
    media.attachCartridge();
    testing::internal::GetCapturedStderr();
    return media.cartridgeAttached;
}

// An IDE64 image whose first bank the current program maps at $8000; the early program has no ROM
// for it until a save state brings one, so the insert is refused and nothing is attached.
TEST(CartridgeInsert, IDE64Image) {
    ScratchDir dir;
    CrtWriter crt;
    crt.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) crt.chip(bank, 0x8000, CrtWriter::pattern(16384, uint8_t(0x40 + bank)));
    crt.writeTo(dir.file("ide64.crt"));
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    EXPECT_EQ(insert(machine, dir.file("ide64.crt")), !kEarly);
    EXPECT_EQ(parts.memory->cartridgeAttached, !kEarly);
    EXPECT_EQ(parts.cartridge->mapper != nullptr, !kEarly);
    EXPECT_EQ(parts.cartridge->lastError().empty(), !kEarly) << parts.cartridge->lastError();
    EXPECT_EQ(parts.mediaManager->lastMessage.empty(), !kEarly) << "a refused insert is reported";
    if (kEarly) return;
    const Bytes expected = CrtWriter::pattern(16, 0x40);
    for (uint16_t i = 0; i < expected.size(); ++i) EXPECT_EQ(parts.memory->read(uint16_t(0x8000 + i)), expected[i]) << i;
}

// Magic Desk and Retro Replay take their power-on registers before their first bank is placed:
// Magic Desk pulls EXROM low whatever the header says, Retro Replay starts in 8K mode (its control
// register cleared).
TEST(CartridgeInsert, PoweredOnAtInsertion) {
    struct Case {
        const char* name;
        uint16_t type;
        uint8_t exrom, game;
        bool exromAfter, gameAfter;
    };
    const Case cases[] = {
        {"Magic Desk", 19, 1, 1, false, true},
        {"Retro Replay", 36, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        CrtWriter crt;
        crt.hardwareType(c.type).lines(c.exrom, c.game);
        for (uint16_t bank = 0; bank < 4; ++bank) crt.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(0x10 * bank + 1)));
        crt.writeTo(dir.file("cart.crt"));
        BootedMachine machine("PAL");
        ASSERT_TRUE(insert(machine, dir.file("cart.crt"))) << machine.parts().cartridge->lastError();
        const Cartridge& cartridge = *machine.parts().cartridge;
        EXPECT_EQ(cartridge.exromLine, c.exromAfter);
        EXPECT_EQ(cartridge.gameLine, c.gameAfter);
        EXPECT_EQ(machine.parts().memory->read(0x8001), CrtWriter::pattern(2, 1)[1]);
    }
}

// The sample image (a Retro Replay image of four 8 KB banks) shows its first bank at $8000.
TEST(CartridgeInsert, SampleImageMaps) {
    const std::string path = TestData::path("media/extrom_generic_crt.crt");
    const Bytes file = CartridgePort::fileBytes(path);
    ASSERT_GT(file.size(), 0x50u + 256);
    BootedMachine machine("PAL");
    ASSERT_TRUE(insert(machine, path)) << machine.parts().cartridge->lastError();
    for (uint16_t i = 0; i < 256; ++i) {
        ASSERT_EQ(machine.parts().memory->read(uint16_t(0x8000 + i)), file[0x50 + i]) << i;
    }
}

// A GMod2 whose EEPROM a program wrote through $DE00 leaves its persistence file when it is ejected.
TEST(CartridgeEject, GMod2LeavesItsPersistenceFile) {
    ScratchDir dir;
    CrtWriter crt;
    crt.hardwareType(60);
    for (uint16_t bank = 0; bank < 64; ++bank) crt.chip(bank, 0x8000, Bytes(8192, uint8_t(bank)));
    crt.writeTo(dir.file("game.crt"));
    BootedMachine machine("PAL");
    ASSERT_TRUE(insert(machine, dir.file("game.crt"))) << machine.parts().cartridge->lastError();
    gmod2wire::EepromThroughControl wire{*machine.parts().memory};
    wire.command(0x2600);  // EWEN
    const std::string text = "EJECT";
    for (uint16_t i = 0; i < text.size(); ++i) wire.command(0x2800u | i, 8, static_cast<uint8_t>(text[i]));
    const std::string persist = dir.file("game.cartpersist");
    ASSERT_FALSE(std::filesystem::exists(persist));

    machine.parts().mediaManager->detachCartridge();
    const Bytes saved = CartridgePort::fileBytes(persist);
    ASSERT_EQ(saved.size(), 526352u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "GM2P");
    EXPECT_EQ(std::string(saved.begin() + 12, saved.begin() + 17), text);
    EXPECT_EQ(saved[17], 0xFF);
    EXPECT_EQ(saved[2064 + 5 * 8192], 5) << "the flash as the image gave it";
}

}  // namespace

/*
 * Checks the cart command on a machine that has a small cartridge image plugged in. The fixture
 * writes the image to a scratch directory and attaches it through the media manager. The tests
 * then drive the monitor by command lines and check the printed text, and after an unload also the
 * flags and lines of the parts behind it. Commands change the machine they run on, so the order
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "machine/MediaManager.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "tests/diagnostics/ScratchDir.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/CrtWriter.h"

namespace {

std::vector<uint8_t> basicRom() {
    std::ifstream in(BootedMachine::romPath("basic_generic.rom"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 16 KB generic cartridge as two packets of bank 0: a pattern for ROML and the BASIC ROM for ROMH,
// so the machine still reaches READY with it plugged in.
struct CartridgeMonitor : MonitorMachine {
    // attachCartridge takes no path, so cartridgePath must be set first, and the file must be
    // written before the attach. lines(0, 0) pulls both EXROM and GAME low, which selects the 16K
    // wiring.
    CartridgeMonitor() {
        const std::string path = dir.file("sixteen.crt");
        CrtWriter().lines(0, 0).chip(0, 0x8000, CrtWriter::pattern(8192, 0x44)).chip(0, 0xA000, basicRom()).writeTo(path);
        MediaManager& media = *parts().mediaManager;
        media.cartridgePath = path;
        media.attachCartridge();
    }
    std::string help() { return monitor().findCommand("cart")->help(); }
    ScratchDir dir;
};

TEST(CartridgeCommand, InfoBanksAndMap) {
    CartridgeMonitor m;
    // The constructor does not check the outcome of the attach, so it is checked here before the
    // rest depends on it.
    ASSERT_TRUE(m.parts().mediaManager->cartridgeAttached);
    ASSERT_GT(m.machine.bootToReady(), 0);
    EXPECT_EQ(textLines(m.help()).size(), 24u);
    // Both packets belong to bank 0, so two rows make one bank and both are active at once. Bank 7
    // is refused like 256 and -1 because the image has only bank 0; a word that is no number gets
    // its own message.
    expectOutputs(m, {
        {"cart info", "Cartridge: Generic 8K/16K (16 KB)\nWiring mode: 16K\nGAME=0\nEXROM=0\nCurrent bank=0\n"},
        {"cart banks", "Banks found: 1\n"
                       "  Bank 0 | LoadAddr=$8000 | Size=8 KB  <-- Active\n"
                       "  Bank 0 | LoadAddr=$A000 | Size=8 KB  <-- Active\n"},
        {"cart map", "Cartridge memory map:\n"
                     "  $8000-$9FFF -> Cartridge LO (bank 0)\n"
                     "  $A000-$BFFF -> Cartridge HI (bank 0)\n"
                     "  $E000-$FFFF -> KERNAL/ROM/RAM depending on PLA state\n"},
        {"cart switch 0", "Switched to bank 0.\n"},
        {"cart switch 256", "Invalid bank: 256.\n"},
        {"cart switch -1", "Invalid bank: -1.\n"},
        {"cart switch 7", "Invalid bank: 7.\n"},
        {"cart switch three", "Error: invalid bank number 'three'.\n"},
        {"cart switch", "Usage: cart switch <bank>\n"},
        {"cart eject", "Unknown cartridge subcommand: eject\nTry: cart help\n"},
        {"cart", m.help() + "\n"},
        {"cart h", m.help() + "\n"},
        {"cart ?", m.help() + "\n"},
    });
}

// Unload empties the windows, releases the lines and clears every copy of the attached flag, so the
// mapper left in the port is no longer consulted; the machine restarts into BASIC.
TEST(CartridgeCommand, UnloadDetachesEverywhereAndWarmResets) {
    CartridgeMonitor m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    EXPECT_EQ(m.run("cart unload"), "Cartridge unloaded.\n");
    EXPECT_FALSE(m.parts().mediaManager->cartridgeAttached);
    EXPECT_FALSE(m.memory().cartridgeAttached);
    EXPECT_FALSE(m.parts().pla->cartridgeAttached);
    // The lines are active low, so true means released.
    EXPECT_TRUE(m.parts().cartridge->exromLine);
    EXPECT_TRUE(m.parts().cartridge->gameLine);
    ASSERT_GT(m.machine.bootToReady(300), 0);
    // storeRam puts the byte into the RAM and read goes through the banking, so a cartridge still
    // mapped at $8000 would answer with its own byte instead.
    m.memory().storeRam(0x8000, 0x5A);
    EXPECT_EQ(m.memory().read(0x8000), 0x5A) << "RAM at $8000 again";
    // The check for a cartridge comes before the look-up of the word: eject, an unknown word while
    // one is plugged in, gets the same error as info here.
    expectOutputs(m, {
        {"cart info", "Error: No cartridge loaded.\n"},
        {"cart banks", "Error: No cartridge loaded.\n"},
        {"cart eject", "Error: No cartridge loaded.\n"},
        {"cart unload", "No cartridge to unload.\n"},
    });
}

TEST(CartridgeCommand, WithoutAMemoryTheClearFailsAsACommandError) {
    CartridgeMonitor m;
    m.parts().cartridge->memory = nullptr;
    // The failure comes back as the command's text and does not escape from run.
    EXPECT_EQ(m.run("cart unload"), "Error executing command: Unable to clear cartridge memory, no memory object\n");
    m.monitor().backend = nullptr;
    EXPECT_EQ(m.run("cart info"), "Monitor backend is not attached.\n");
}

}  // namespace

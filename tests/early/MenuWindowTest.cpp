// The early program's menu overlay in a real window on an X server: the outer test starts this
// binary again under xvfb-run, and the inner tests drive the early emulator as a user would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/machine/ProgramTestSupport.h"
#include "tests/machine/WindowOverlay.h"
#include "tests/support/CrtWriter.h"

namespace fs = std::filesystem;

namespace {

// Set for the inner run only. It is how a test process knows that it was started by the outer
// test.
constexpr const char* kInsideVariable = "BRINVALE_EARLY_MENU_WINDOW_INSIDE";

bool inside() { return std::getenv(kInsideVariable) != nullptr; }

// The inner tests carry the DISABLED_ prefix, so an ordinary run of the binary skips them; they
// need the display that the outer test provides.
class EarlyMenuWindowInside : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running. TearDown still runs, and
        // resetting the empty `overlay` does nothing.
        if (!inside()) GTEST_FAIL() << "runs only inside EarlyMenuWindow.UnderXvfb, which sets " << kInsideVariable;
        overlay = std::make_unique<WindowOverlay>();
        // Points into the overlay's parts, so it is invalid once TearDown has reset `overlay`.
        ui = overlay->parts().emulatorUI.get();
        // File browsers then open in the scratch directory, where the tests find their files by
        // name.
        ui->files.fileBrowser.currentDirectory = dir.path();
    }
    void TearDown() override { overlay.reset(); }

    // Searches the 25 rows of 40 characters from $0400 for the six bytes, at the start of a row
    // only. Row 5, for example, begins at $0400 + 200 = $04C8. It reads `ram` directly, so the
    // current memory banking plays no part.
    bool readyOnScreen() {
        static const uint8_t ready[6] = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E};
        const Memory& memory = *overlay->parts().memory;
        for (int row = 0; row < 25; ++row) {
            bool match = true;
            for (int i = 0; i < 6 && match; ++i) match = memory.ram[0x0400 + row * 40 + i] == ready[i];
            if (match) return true;
        }
        return false;
    }

    ScratchDir dir;
    std::unique_ptr<WindowOverlay> overlay;
    EmulatorUI* ui = nullptr;
};

TEST_F(EarlyMenuWindowInside, DISABLED_BootsToReadyWithItsMenusAndAboutBox) {
    // Stops as soon as the prompt shows; 300 frames is the limit, and the check after the loop
    // reports a boot that took longer.
    for (int pass = 0; pass < 300 && !readyOnScreen(); ++pass) overlay->frame();
    EXPECT_TRUE(readyOnScreen());
    for (const char* menu : {"File", "Input", "Audio", "System", "Help"}) {
        EXPECT_TRUE(overlay->openMenu(menu)) << menu;
        overlay->closeMenus(300.0f, 400.0f);
    }
    // With no cartridge inserted the menu bar has no such menu.
    EXPECT_FALSE(overlay->openMenu("Cartridge"));
    ASSERT_TRUE(overlay->choose({"Help", "About"}));
    // The popup's text exists only after a frame has drawn it.
    overlay->frame();
    EXPECT_NE(OverlayWindows::drawnText(EmulatorUI::kAboutPopup).find("Version: v0.8.1-alpha"), std::string::npos);
    ASSERT_TRUE(overlay->hoverButton(EmulatorUI::kAboutPopup, "Close"));
    overlay->click();
    overlay->frame();
    EXPECT_FALSE(OverlayWindows::shown(EmulatorUI::kAboutPopup));
    EXPECT_EQ(overlay->computer->running.load(), 1);
}

TEST_F(EarlyMenuWindowInside, DISABLED_ProgramLoadedFromTheMenuTakesTheCartridgeOut) {
    CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 3)).writeTo((dir.path() / "c.crt").string());
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(overlay->doubleClickRow("Select CRT Image", 0, "c.crt"));
    // The request posted by the browser is carried out while frames run, so the status is read a
    // few frames later.
    for (int i = 0; i < 3; ++i) overlay->frame();
    ASSERT_TRUE(ui->statusCopy().cartridgeAttached);

    const std::vector<uint8_t> demo = program_images::demoPrg();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // browser lists it.
    std::ofstream(dir.path() / "demo.prg", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), std::streamsize(demo.size()));
    ASSERT_TRUE(overlay->choose({"File", "Load Program..."}));
    // The open browser lists only programs: the cartridge image has no row.
    ASSERT_TRUE(overlay->doubleClickRow("Select PRG/P00 Image", 0, "demo.prg"));
    overlay->frame();
    EXPECT_FALSE(ui->statusCopy().cartridgeAttached);
    EXPECT_TRUE(ui->statusCopy().programLoaded);
    Memory& memory = *overlay->parts().memory;
    // Waits until the border colour register holds 2, which shows that the program is running and
    // not just loaded. The mask is needed because only the low four bits hold the colour.
    for (int pass = 0; pass < 600 && (memory.read(0xD020) & 0x0F) != 2; ++pass) overlay->frame();
    EXPECT_EQ(memory.read(0xD020) & 0x0F, 2);
    EXPECT_TRUE(ui->pendingFailures().empty());
}

TEST_F(EarlyMenuWindowInside, DISABLED_BlankDiskOnDrive9AndARefusedStateFile) {
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    // The drive ROMs are named before the menu entry that brings drive 9 into use.
    overlay->computer->set1541LoRom(roms + "/1541-test-lo.bin");
    overlay->computer->set1541HiRom(roms + "/1541-test-hi.bin");
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 9", "Create Blank Disk", "D64"}));
    // The name is typed without an extension; the file checked below shows that .d64 is added.
    ASSERT_TRUE(overlay->saveAs("Create Blank D64 Image (1541)", "work"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    // A 35-track D64 has 683 sectors of 256 bytes: 683 * 256 = 174848.
    EXPECT_EQ(fs::file_size(dir.path() / "work.d64"), 174848u);
    // The drive in the status strip below the picture.
    ASSERT_TRUE(OverlayWindows::shown(StatusStrip::kWindowName));
    // rfind with position 0 tests whether the text begins with this string; what follows, such as
    // the track number, is left open.
    EXPECT_EQ(OverlayWindows::drawnText(StatusStrip::kWindowName).rfind("Drive 9 (1541) PWR ACT T", 0), 0u)
        << OverlayWindows::drawnText(StatusStrip::kWindowName);

    std::ofstream(dir.path() / "junk.sav") << "not a state";
    ASSERT_TRUE(overlay->choose({"System", "Load Emulator State from file..."}));
    ASSERT_TRUE(overlay->doubleClickRow("Select SAV image to load", 0, "junk.sav"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    // Exactly one failure may be queued: a refused file must not be reported again on later
    // frames.
    ASSERT_EQ(ui->pendingFailures().size(), 1u);
    EXPECT_TRUE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    ASSERT_TRUE(overlay->hoverButton(EmulatorUI::kFailurePopup, "OK"));
    overlay->click();
    overlay->frame();
    EXPECT_FALSE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    // The refused state must leave the machine as it was, still running and with drive 9 in place.
    EXPECT_EQ(overlay->computer->running.load(), 1);
    EXPECT_EQ(OverlayWindows::drawnText(StatusStrip::kWindowName).rfind("Drive 9 (1541)", 0), 0u);
}

// Runs the tests above on a private X server.
TEST(EarlyMenuWindow, UnderXvfb) {
    // Failures of the inner tests surface here, as this is the only one of them that an ordinary
    // run executes.
    runSuiteUnderXvfb("EarlyMenuWindowInside", kInsideVariable);
}

}  // namespace

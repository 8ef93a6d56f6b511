// The menu overlay in a real window on an X server: the outer test starts this binary again under
// xvfb-run with SDL's X11 video driver, and the inner tests drive the running emulator with the
// pointer and the keyboard as a user would. Dear ImGui 1.86's SDL back end reads the pointer from
// SDL's mouse state and ignores pushed motion, so the pointer is warped; buttons, keys and text are
// pushed as SDL events.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/StateReader.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/OverlayDriver.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/machine/ScreenshotSupport.h"
#include "tests/machine/WindowOverlay.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/XvfbRun.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Tells the inner process from the outer one. The outer test hands this name to the Xvfb runner,
// and just its presence counts, so even an empty value would do.
constexpr const char* kInsideVariable = "BRINVALE_MENU_WINDOW_INSIDE";

bool inside() { return std::getenv(kInsideVariable) != nullptr; }

// Counts exact matches, so pixels blended at the edge of a letter do not count. The area is
// clipped to the picture, with Min inside and Max outside; an area wholly off the picture gives 0.
int countPixels(const Picture& shot, uint32_t rgb, const ImRect& area) {
    int count = 0;
    for (int y = std::max(0, int(area.Min.y)); y < std::min(shot.height, int(area.Max.y)); ++y) {
        for (int x = std::max(0, int(area.Min.x)); x < std::min(shot.width, int(area.Max.x)); ++x) {
            if (shot.at(x, y) == rgb) ++count;
        }
    }
    return count;
}

// Gives each inner test its own emulator window and scratch directory. The tests carry the
// DISABLED_ prefix so that an ordinary run skips them, since they need the X server that
// MenuWindow.UnderXvfb provides. `ui` points into the machine that `overlay` owns and must not be
// used after the overlay is reset.
class MenuWindowInside : public ::testing::Test {
protected:
    void SetUp() override {
        // The fatal failure leaves SetUp before a window is created, and GoogleTest then skips the
        // test body. TearDown still runs, where resetting the empty pointer does nothing.
        if (!inside()) GTEST_FAIL() << "runs only inside MenuWindow.UnderXvfb, which sets " << kInsideVariable;
        overlay = std::make_unique<WindowOverlay>();
        ui = overlay->parts().emulatorUI.get();
        // The browser starts in the scratch directory, so saves land there and a file the test
        // wrote is found in row 0.
        ui->files.fileBrowser.currentDirectory = dir.path();
    }
    // The window and the machine go first, while the scratch directory they may have files in
    // still exists.
    void TearDown() override { overlay.reset(); }

    bool doubleClickRow(const std::string& title, int row, const char* label) {
        return overlay->doubleClickRow(title, row, label);
    }
    bool saveAs(const std::string& title, const char* name) { return overlay->saveAs(title, name); }

    ScratchDir dir;
    std::unique_ptr<WindowOverlay> overlay;
    EmulatorUI* ui = nullptr;
};

TEST_F(MenuWindowInside, DISABLED_StateSavedAndLoadedFromTheMenu) {
    Memory& memory = *overlay->parts().memory;
    // $C000-$CFFF is plain RAM that BASIC leaves alone, so the marker survives the frames that run
    // until the state is saved.
    memory.pokeRam(0xC123, 0x77);
    ASSERT_TRUE(overlay->choose({"System", "Save Emulator State to File..."}));
    // The name is typed without an extension; the file checked below shows that the dialog adds
    // ".sav".
    ASSERT_TRUE(saveAs("Save Emulator State (.sav)", "snap"));
    overlay->frame();
    const fs::path file = dir.path() / "snap.sav";
    ASSERT_TRUE(fs::exists(file));
    StateReader reader;
    ASSERT_TRUE(reader.loadFile(file.string()));
    std::vector<uint8_t> head(12);
    // The first 12 bytes are also read raw, so the layout is checked independently of StateReader:
    // four letters, a little-endian 1 stored as 01 00 00 00, then the tag of the first section.
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(head.data()), 12);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "C64S");
    EXPECT_EQ(head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24, 1);
    EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 12), "SYS0");

    // Overwrites the marker, so 0x77 can come back just through the load.
    memory.pokeRam(0xC123, 0x00);
    ASSERT_TRUE(overlay->choose({"System", "Load Emulator State from file..."}));
    ASSERT_TRUE(doubleClickRow("Select SAV image to load", 0, "snap.sav"));
    overlay->frame();
    EXPECT_FALSE(ui->fileDialogIsOpen());
    EXPECT_EQ(memory.dmaRead(0xC123), 0x77);
    EXPECT_TRUE(ui->pendingFailures().empty());
}

TEST_F(MenuWindowInside, DISABLED_ProgramLoadedFromTheMenuRuns) {
    const std::vector<uint8_t> demo = program_images::demoPrg();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the browser lists it.
    std::ofstream(dir.path() / "demo.prg", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), std::streamsize(demo.size()));
    ASSERT_TRUE(overlay->choose({"File", "Load Program..."}));
    ASSERT_TRUE(doubleClickRow("Select PRG/P00 Image", 0, "demo.prg"));
    EXPECT_FALSE(ui->fileDialogIsOpen());
    Memory& memory = *overlay->parts().memory;
    // Waits for the program to set the border to colour 2. The limit of 600 passes makes a program
    // that never starts fail on the picture checks below instead of hanging the run.
    for (int pass = 0; pass < 600 && (memory.read(0xD020) & 0x0F) != 2; ++pass) overlay->frame();
    // The border may turn red partway through a frame; one more gives a picture that is red from
    // top to bottom.
    overlay->frame();
    const Picture shot = overlay->screenshot();
    ASSERT_GT(shot.width, 0);
    // The window holds the picture at twice its size between the menu bar and the status strip:
    // the red border runs from just below the one to just above the other, the whole width.
    const float menuBar = OverlayWindows::window("##MainMenuBar")->Size.y;
    const float strip = OverlayWindows::window(StatusStrip::kWindowName)->Size.y;
    // 768 by 528 is the 384 by 264 picture doubled; the menu bar and the strip add to the height
    // alone.
    EXPECT_EQ(shot.width, 768);
    EXPECT_EQ(float(shot.height), 528.0f + menuBar + strip);
    // The two outermost columns and one inside the left border, which is 32 * 2 = 64 window pixels
    // wide. These columns cross no text area, so red has to reach from the top of the picture to
    // its bottom.
    for (const int x : {0, 20, 767}) {
        // Both stay -1 when a column holds no red, which then fails the comparisons below.
        int first = -1, last = -1;
        for (int y = 0; y < shot.height; ++y) {
            if (shot.at(x, y) != 0xAB3126u) continue;
            if (first < 0) first = y;
            last = y;
        }
        // The bar covers rows 0 to menuBar - 1, so the first red row has the bar's height as its
        // number. The last one is counted back from the bottom in the same way.
        EXPECT_EQ(first, int(menuBar)) << x;
        EXPECT_EQ(last, shot.height - 1 - int(strip)) << x;
    }
}

TEST_F(MenuWindowInside, DISABLED_BlankDiskCreatedFromTheMenu) {
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    // Without drive ROMs the image would be made but no drive would appear, so they are set before
    // the menu is used.
    overlay->computer->set1541LoRom(roms + "/1541-test-lo.bin");
    overlay->computer->set1541HiRom(roms + "/1541-test-hi.bin");
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}));
    ASSERT_TRUE(saveAs("Create Blank D64 Image (1541)", "work"));
    // Gives the queued action time to run and the new status time to reach the menu.
    for (int i = 0; i < 3; ++i) overlay->frame();
    // The message is built just when the check fails, that is when the list has an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(ui->pendingFailures().empty()) << ui->pendingFailures().front();

    const fs::path image = dir.path() / "work.d64";
    ASSERT_TRUE(fs::exists(image));
    // A 35-track D64 has 683 sectors of 256 bytes: 683 * 256 = 174848.
    EXPECT_EQ(fs::file_size(image), 174848u);
    std::vector<uint8_t> bytes(size_t(fs::file_size(image)));
    std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Track 18 sector 0 follows 17 tracks of 21 sectors: 357 * 256 = 0x16500. The disk name is at
    // 0x90 in that sector, 16 bytes padded with 0xA0, and the two-byte disk ID at 0xA2.
    const std::string name(bytes.begin() + 0x16590, bytes.begin() + 0x16590 + 16);
    EXPECT_EQ(name, std::string("BLANK") + std::string(11, '\xA0'));
    EXPECT_EQ(std::string(bytes.begin() + 0x165A2, bytes.begin() + 0x165A4), "00");

    // The drive in the status strip along the bottom, named with its model, its power lamp lit green.
    ImGuiWindow* strip = OverlayWindows::window(StatusStrip::kWindowName);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->Active);
    int width = 0, height = 0;
    SDL_GetWindowSize(overlay->sdlWindow(), &width, &height);
    EXPECT_FLOAT_EQ(strip->Pos.y + strip->Size.y, float(height));
    const UiStatusSnapshot shown = ui->statusCopy();
    ASSERT_TRUE(shown.drives[0].present);
    EXPECT_EQ(shown.drives[0].modelName, "1541");
    auto stripText = [] { return OverlayWindows::drawnText(StatusStrip::kWindowName); };
    // rfind with position 0 tests for a prefix, so whatever follows the "T" is left open.
    EXPECT_EQ(stripText().rfind("Drive 8 (1541) PWR ACT T", 0), 0u) << stripText();
    const Picture shot = overlay->screenshot();
    const ImRect area = strip->Rect();
    // The box starts inside out, so the first matching pixel sets all four sides; `right` is still
    // -1 when there was none.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = int(area.Min.y); y < int(area.Max.y) && y < shot.height; ++y) {
        for (int x = int(area.Min.x); x < int(area.Max.x) && x < shot.width; ++x) {
            if (shot.at(x, y) != 0x00DC50) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "no green lamp in the strip";
    // The box spans at most 12 pixels, so the green belongs to one lamp: a second one lit in the
    // same colour further along would stretch it. The centre pixel then shows that the lamp is
    // filled.
    EXPECT_LE(right - left, 11);
    EXPECT_EQ(shot.at((left + right) / 2, (top + bottom) / 2), 0x00DC50u);

    // A second drive follows the first in the strip; the first gone, it comes first.
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 9", "Create Blank Disk", "D64"}));
    ASSERT_TRUE(saveAs("Create Blank D64 Image (1541)", "second"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    const std::string both = stripText();
    EXPECT_EQ(both.rfind("Drive 8 (1541)", 0), 0u) << both;
    EXPECT_NE(both.find("Drive 9 (1541)"), std::string::npos) << both;

    // Ejecting takes the whole drive away along with the disk, which is why the strip closes up
    // and Drive 9 moves to the front.
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 8", "Eject Disk"}));
    for (int i = 0; i < 3; ++i) overlay->frame();
    EXPECT_FALSE(ui->statusCopy().drives[0].present);
    EXPECT_EQ(stripText().rfind("Drive 9 (1541)", 0), 0u) << stripText();
}

TEST_F(MenuWindowInside, DISABLED_CartridgeEntriesNeedACartridge) {
    // choose() succeeds on a greyed entry too, so the refusal is read from lastHoverDisabled.
    ASSERT_TRUE(overlay->choose({"File", "Load Program with Cartridge..."}));
    EXPECT_TRUE(overlay->lastHoverDisabled);
    // Clicking a disabled entry leaves an ImGui menu open, so it is closed by hand before the next
    // choice starts from the menu bar.
    overlay->closeMenus(300.0f, 400.0f);
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Eject Cartridge..."}));
    EXPECT_TRUE(overlay->lastHoverDisabled);
    overlay->closeMenus(300.0f, 400.0f);
    EXPECT_FALSE(ui->fileDialogIsOpen());
    // No action was queued either, so the disabled entries had no effect behind the scenes.
    EXPECT_TRUE(ui->takeActions().empty());
    // The menu bar has no Cartridge menu at all until a cartridge is attached.
    EXPECT_FALSE(overlay->openMenu("Cartridge"));
}

// An assembled program's bytes, without the load address in front.
std::vector<uint8_t> assembled(const char* name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A missing file,
    // or one shorter than a load address, ends up as an empty vector, which the caller's size
    // check reports.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() < 2 ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes.begin() + 2, bytes.end());
}

TEST_F(MenuWindowInside, DISABLED_FreezerButtonsFromTheCartridgeMenu) {
    // The shared Nordic Replay image, picked in the browser, brings the freezer's two buttons.
    ui->files.fileBrowser.currentDirectory = TestData::path("media");
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "extrom_generic_crt.crt"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    // Checked first because the Cartridge menu opened next exists just with a cartridge attached.
    ASSERT_TRUE(ui->statusCopy().cartridgeAttached);
    ASSERT_TRUE(overlay->openMenu("Cartridge"));
    EXPECT_TRUE(overlay->hoverEntry("Freeze"));
    EXPECT_FALSE(overlay->lastHoverDisabled);
    EXPECT_TRUE(overlay->hoverEntry("Reset"));
    EXPECT_FALSE(overlay->lastHoverDisabled);
    overlay->closeMenus(300.0f, 400.0f);

    // A Retro Replay image of the project's own: each button reaches the running cartridge.
    const std::vector<uint8_t> rom = assembled("freezer.prg");
    // One bank is 8K, mapped at $8000; a failed read of the assembled file stops the test here.
    ASSERT_EQ(rom.size(), 8192u);
    CrtWriter image;
    image.hardwareType(36);
    image.chip(0, 0x8000, rom);
    // Fills up the remaining seven banks, so the image has 8 * 8K = 64K with code in bank 0 alone.
    for (uint16_t bank = 1; bank < 8; ++bank) image.chip(bank, 0x8000, std::vector<uint8_t>(8192, 0xFF));
    image.writeTo((dir.path() / "freezer.crt").string());
    ui->files.fileBrowser.currentDirectory = dir.path();
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "freezer.crt"));
    Memory& memory = *overlay->parts().memory;
    // Runs frames until the RAM byte has the value, 100 at most, and says whether it got there. It
    // looks at the RAM array itself, so the result does not depend on what the cartridge currently
    // maps over it.
    auto runUntil = [&](uint16_t address, uint8_t value) {
        for (int pass = 0; pass < 100 && memory.ram[address] != value; ++pass) overlay->frame();
        return memory.ram[address] == value;
    };
    // A cold reset fills both counters with the power-on pattern's $00.
    overlay->parts().emulatorUI->postAction(UiAction::of(UiActionKind::ColdReset));
    overlay->frame();
    // $0F81 counts starts of the cartridge and $0F80 its freezes. Waiting for the first start
    // makes sure that the program is running before Freeze is chosen.
    ASSERT_TRUE(runUntil(0x0F81, 1));
    ASSERT_TRUE(overlay->choose({"Cartridge", "Freeze"}));
    EXPECT_TRUE(runUntil(0x0F80, 1)) << "the freeze never reached the cartridge's NMI handler";
    EXPECT_EQ(memory.ram[0x0F82], 0xA7) << "the freeze did not switch to Ultimax";
    // Offset 0x1FF0 of the KERNAL ROM appears at $E000 + $1FF0 = $FFF0.
    EXPECT_EQ(memory.ram[0x0F83], memory.kernalRom[0x1FF0]);
    ASSERT_TRUE(overlay->choose({"Cartridge", "Reset"}));
    EXPECT_TRUE(runUntil(0x0F81, 2)) << "the Reset button did not restart the machine";
    // The freeze count is still 1: Reset did not pass through the freeze handler, and the RAM kept
    // its contents, unlike after the cold reset above.
    EXPECT_EQ(memory.ram[0x0F80], 1);
    EXPECT_TRUE(ui->pendingFailures().empty());
}

// A test-written Expert image: the menu shows its switch with the position the cartridge holds.
TEST_F(MenuWindowInside, DISABLED_ExpertSwitchTickFollowsTheChoice) {
    CrtWriter image;
    // The ROM is all zeros, since this test looks at the menu and the switch and not at what the
    // cartridge runs.
    image.hardwareType(6).chip(0, 0x8000, std::vector<uint8_t>(8192, 0));
    image.writeTo((dir.path() / "expert.crt").string());
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "expert.crt"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    // Here the check can fail with no failure pending, so the message tests for an empty list
    // before calling front().
    ASSERT_TRUE(ui->statusCopy().cartridgeAttached) << (ui->pendingFailures().empty() ? "" : ui->pendingFailures().front());
    // Whether `position` carries the tick, looked at in the open Cartridge -> Expert Switch menu.
    auto ticked = [&](const char* position) {
        EXPECT_TRUE(overlay->openMenu("Cartridge"));
        EXPECT_TRUE(overlay->hoverEntry("Expert Switch"));
        // The submenu has to be drawn once before its tick can be read.
        overlay->frame();
        const bool tick = overlay->ticked(position);
        overlay->closeMenus(300.0f, 400.0f);
        return tick;
    };
    // The switch is at OFF right after the cartridge is inserted. Both entries are checked each
    // time, so a tick on both or on neither would fail.
    EXPECT_TRUE(ticked("OFF"));
    EXPECT_FALSE(ticked("ON"));
    ASSERT_TRUE(overlay->choose({"Cartridge", "Expert Switch", "ON"}));
    overlay->frame();
    EXPECT_TRUE(ticked("ON"));
    EXPECT_FALSE(ticked("OFF"));
    EXPECT_EQ(ui->statusCopy().switches.at(0).position, 1);
}

TEST_F(MenuWindowInside, DISABLED_BrowserPlacementPauseAndMessage) {
    // A file that no disk dialog accepts; it provokes the error message further down.
    std::ofstream(dir.path() / "notes.txt") << "not a disk";
    struct Size {
        int width, height;
        float browserWidth, heightShort;  // heightShort 0: the browser is 520 high
    };
    // In the small window the browser is 768 - 48 = 720 wide; in the large one it stops at 760 by
    // 520.
    for (const Size& size : {Size{768, 528, 720, 48}, Size{1280, 800, 760, 0}}) {
        overlay->resize(size.width, size.height);
        ASSERT_TRUE(overlay->choose({"File", "Datasette", "Load T64 image..."}));
        overlay->frame();
        ImGuiWindow* browser = OverlayWindows::window("Select T64 image");
        ASSERT_NE(browser, nullptr);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        EXPECT_FLOAT_EQ(browser->Size.x, size.browserWidth);
        EXPECT_FLOAT_EQ(browser->Size.y, size.heightShort > 0 ? viewport->WorkSize.y - 48 : 520.0f);
        EXPECT_NEAR(browser->Pos.x + browser->Size.x / 2, size.width / 2.0f, 1.0);
        // Vertically the browser is centred in the work area, which leaves out the menu bar, and
        // not in the whole window. One pixel of tolerance covers rounding.
        EXPECT_NEAR(browser->Pos.y + browser->Size.y / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2, 1.0);
        // Cancelled so that the next size starts with no dialog open.
        ASSERT_TRUE(overlay->hoverButton("Select T64 image", "Cancel"));
        overlay->click();
        EXPECT_FALSE(ui->fileDialogIsOpen());
    }

    overlay->resize(768, 528);
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}));
    const std::string title = "Create Blank D64 Image (1541)";
    overlay->frame();
    // While the browser is open no cycle runs and the menu offers "Resume".
    EXPECT_EQ(overlay->session->lastFrameCycles, 0u);
    EXPECT_TRUE(ui->statusCopy().paused);
    ImGuiWindow* browser = OverlayWindows::window(title);
    ASSERT_NE(browser, nullptr);
    const ImRect area = browser->Rect();
    // No pure red may be there beforehand; otherwise the count after the error would not prove
    // that the message is drawn.
    EXPECT_EQ(countPixels(overlay->screenshot(), 0xFF0000, area), 0);
    // The refused file leaves the browser open with the reason in it, and no image is opened.
    ASSERT_TRUE(doubleClickRow(title, 0, "notes.txt"));
    overlay->frame();
    EXPECT_EQ(ui->files.fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    EXPECT_GT(countPixels(overlay->screenshot(), 0xFF0000, area), 20);
    // Resuming while the browser is open is allowed and must not close it.
    ASSERT_TRUE(overlay->choose({"System", "Resume"}));
    EXPECT_TRUE(ui->fileDialogIsOpen());
}

TEST_F(MenuWindowInside, DISABLED_AboutBoxClosesOnlyWithClose) {
    ASSERT_TRUE(overlay->choose({"Help", "About"}));
    overlay->frame();
    ASSERT_TRUE(OverlayWindows::shown(EmulatorUI::kAboutPopup));
    // Neither this nor Escape, which close menus, may dismiss the box; just its own button does.
    overlay->closeMenus(20.0f, 500.0f);
    overlay->pressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(OverlayWindows::shown(EmulatorUI::kAboutPopup));
    ASSERT_TRUE(overlay->hoverButton(EmulatorUI::kAboutPopup, "Close"));
    overlay->click();
    overlay->frame();
    EXPECT_FALSE(OverlayWindows::shown(EmulatorUI::kAboutPopup));
}

// Runs the tests above on a private X server.
TEST(MenuWindow, UnderXvfb) {
    // In an ordinary run this is the one test of the file that executes; a failure of the inner
    // tests is meant to surface through it.
    runSuiteUnderXvfb("MenuWindowInside", kInsideVariable);
}

}  // namespace

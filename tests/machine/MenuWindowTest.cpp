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
#include "tests/support/CrtWriter.h"
#include "tests/support/XvfbRun.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInsideVariable = "BRINVALE_MENU_WINDOW_INSIDE";

bool inside() { return std::getenv(kInsideVariable) != nullptr; }

// The emulator with its real window; each frame of the driver is one pass of the run loop without
// its pacing sleep.
class WindowOverlay : public OverlayDriver {
public:
    WindowOverlay() {
        computer = std::make_unique<Computer>();
        BootedMachine::useFreeRoms(*computer);
        computer->setVideoMode("PAL");
        session = std::make_unique<EmulationSession>(&computer->components, &computer->runtimeState,
                                                     &computer->romConfig, &computer->quitRequested);
        session->initializeMachine();
        // The pointer enters the window once, so SDL gives it the mouse focus.
        moveTo(300.0f, 300.0f);
        for (int i = 0; i < 5; ++i) frame();
    }
    ~WindowOverlay() override { session->shutdown(); }

    MachineComponents& parts() { return computer->components; }
    SDL_Window* sdlWindow() { return parts().io->window; }

    void frame() override {
        session->pollEvents();
        session->runFrame();
        parts().uiBridge->processCommands();
        parts().mediaManager->tickAutoload();
        parts().emulatorUI->publishStatus(parts().uiBridge->buildSnapshot());
        parts().io->presentFrame();
    }
    void moveTo(float x, float y) override { SDL_WarpMouseInWindow(sdlWindow(), int(x), int(y)); }
    void click() override {
        pushButton(SDL_MOUSEBUTTONDOWN);
        pushButton(SDL_MOUSEBUTTONUP);
        frame();
        frame();
    }
    void doubleClick() {
        click();
        click();
    }
    void type(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(sdlWindow());
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
        SDL_PushEvent(&event);
        frame();
        frame();
    }
    void pressKey(SDL_Scancode scancode) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.windowID = SDL_GetWindowID(sdlWindow());
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = scancode;
            event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            SDL_PushEvent(&event);
            frame();
        }
        frame();
    }
    void resize(int width, int height) {
        SDL_SetWindowSize(sdlWindow(), width, height);
        for (int i = 0; i < 5; ++i) frame();
    }

    // The screen as the X server shows it, cut to the window.
    Picture screenshot() {
        Picture whole, cut;
        const fs::path file = fs::temp_directory_path() / ("brinvale-menu-" + std::to_string(getpid()) + ".ppm");
        const std::string command = "xwd -root -silent | convert xwd:- '" + file.string() + "'";
        if (std::system(command.c_str()) != 0 || !readPpm(file, whole)) return cut;
        fs::remove(file);
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(sdlWindow(), &x, &y);
        SDL_GetWindowSize(sdlWindow(), &w, &h);
        cut.width = w;
        cut.height = h;
        cut.rgb.resize(size_t(w) * size_t(h) * 3);
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < w; ++column) {
                const int sx = x + column, sy = y + row;
                if (sx < 0 || sy < 0 || sx >= whole.width || sy >= whole.height) continue;
                const size_t from = (size_t(sy) * size_t(whole.width) + size_t(sx)) * 3;
                const size_t to = (size_t(row) * size_t(w) + size_t(column)) * 3;
                for (int i = 0; i < 3; ++i) cut.rgb[to + size_t(i)] = whole.rgb[from + size_t(i)];
            }
        }
        return cut;
    }

    std::unique_ptr<Computer> computer;
    std::unique_ptr<EmulationSession> session;

private:
    void pushButton(Uint32 type) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(sdlWindow());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
};

int countPixels(const Picture& shot, uint32_t rgb, const ImRect& area) {
    int count = 0;
    for (int y = std::max(0, int(area.Min.y)); y < std::min(shot.height, int(area.Max.y)); ++y) {
        for (int x = std::max(0, int(area.Min.x)); x < std::min(shot.width, int(area.Max.x)); ++x) {
            if (shot.at(x, y) == rgb) ++count;
        }
    }
    return count;
}

class MenuWindowInside : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inside()) GTEST_SKIP() << "runs inside MenuWindow.UnderXvfb";
        overlay = std::make_unique<WindowOverlay>();
        ui = overlay->parts().emulatorUI.get();
        ui->fileBrowser.currentDirectory = dir.path();
    }
    void TearDown() override { overlay.reset(); }

    // Picks a file row of the open browser by double-clicking it.
    bool doubleClickRow(const std::string& title, int row, const char* label) {
        auto list = [title] { return OverlayDriver::childOf(OverlayDriver::window(title)); };
        if (list() == nullptr || !overlay->hover(list, OverlayDriver::rowId(list(), row, label))) return false;
        overlay->doubleClick();
        return true;
    }

    // Types a name into the save dialog's field and presses "Save".
    bool saveAs(const std::string& title, const char* name) {
        ImGuiWindow* browser = OverlayDriver::window(title);
        if (browser == nullptr) return false;
        if (!overlay->hoverWide([title] { return OverlayDriver::window(title); },
                                OverlayDriver::idIn(browser, "##save_name")))
            return false;
        overlay->click();
        overlay->type(name);
        if (!overlay->hoverButton(title, "Save")) return false;
        overlay->click();
        return true;
    }

    ScratchDir dir;
    std::unique_ptr<WindowOverlay> overlay;
    EmulatorUI* ui = nullptr;
};

TEST_F(MenuWindowInside, StateSavedAndLoadedFromTheMenu) {
    Memory& memory = *overlay->parts().memory;
    memory.pokeRam(0xC123, 0x77);
    ASSERT_TRUE(overlay->choose({"System", "Save Emulator State to File..."}));
    ASSERT_TRUE(saveAs("Save Emulator State (.sav)", "snap"));
    overlay->frame();
    const fs::path file = dir.path() / "snap.sav";
    ASSERT_TRUE(fs::exists(file));
    StateReader reader;
    ASSERT_TRUE(reader.loadFile(file.string()));
    std::vector<uint8_t> head(12);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(head.data()), 12);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "C64S");
    EXPECT_EQ(head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24, 1);
    EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 12), "SYS0");

    memory.pokeRam(0xC123, 0x00);
    ASSERT_TRUE(overlay->choose({"System", "Load Emulator State from file..."}));
    ASSERT_TRUE(doubleClickRow("Select SAV image to load", 0, "snap.sav"));
    overlay->frame();
    EXPECT_FALSE(ui->fileDialogIsOpen());
    EXPECT_EQ(memory.dmaRead(0xC123), 0x77);
    EXPECT_TRUE(ui->pendingFailures().empty());
}

TEST_F(MenuWindowInside, ProgramLoadedFromTheMenuRuns) {
    const std::vector<uint8_t> demo = program_images::demoPrg();
    std::ofstream(dir.path() / "demo.prg", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), std::streamsize(demo.size()));
    ASSERT_TRUE(overlay->choose({"File", "Load Program..."}));
    ASSERT_TRUE(doubleClickRow("Select PRG/P00 Image", 0, "demo.prg"));
    EXPECT_FALSE(ui->fileDialogIsOpen());
    Memory& memory = *overlay->parts().memory;
    for (int pass = 0; pass < 600 && (memory.read(0xD020) & 0x0F) != 2; ++pass) overlay->frame();
    overlay->frame();
    const Picture shot = overlay->screenshot();
    ASSERT_GT(shot.width, 0);
    // The picture fills the 768 x 528 window at twice its size; its left border is 64 pixels wide.
    EXPECT_EQ(shot.at(20, shot.height / 2), 0xAB3126u);
}

TEST_F(MenuWindowInside, BlankDiskCreatedFromTheMenu) {
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    overlay->computer->set1541LoRom(roms + "/1541-test-lo.bin");
    overlay->computer->set1541HiRom(roms + "/1541-test-hi.bin");
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}));
    ASSERT_TRUE(saveAs("Create Blank D64 Image (1541)", "work"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    EXPECT_TRUE(ui->pendingFailures().empty()) << ui->pendingFailures().front();

    const fs::path image = dir.path() / "work.d64";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(fs::file_size(image), 174848u);
    std::vector<uint8_t> bytes(size_t(fs::file_size(image)));
    std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string name(bytes.begin() + 0x16590, bytes.begin() + 0x16590 + 16);
    EXPECT_EQ(name, std::string("BLANK") + std::string(11, '\xA0'));
    EXPECT_EQ(std::string(bytes.begin() + 0x165A2, bytes.begin() + 0x165A4), "00");

    // The drive's window: bottom left, titled with its model, its power lamp lit green.
    ImGuiWindow* first = OverlayDriver::window("##DriveStatus8");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->Active);
    int width = 0, height = 0;
    SDL_GetWindowSize(overlay->sdlWindow(), &width, &height);
    EXPECT_FLOAT_EQ(first->Pos.x, 8.0f);
    EXPECT_FLOAT_EQ(first->Pos.y + first->Size.y, float(height));
    const UiStatusSnapshot shown = ui->statusCopy();
    ASSERT_TRUE(shown.drives[0].present);
    EXPECT_EQ(shown.drives[0].modelName, "1541");
    const Picture shot = overlay->screenshot();
    const ImRect area = first->Rect();
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = int(area.Min.y); y < int(area.Max.y) && y < shot.height; ++y) {
        for (int x = int(area.Min.x); x < int(area.Max.x) && x < shot.width; ++x) {
            if (shot.at(x, y) != 0x00DC50) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "no green lamp in the drive window";
    EXPECT_LE(right - left, 11);
    EXPECT_EQ(shot.at((left + right) / 2, (top + bottom) / 2), 0x00DC50u);

    // A second drive stands 8 pixels to the right of the first.
    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 9", "Create Blank Disk", "D64"}));
    ASSERT_TRUE(saveAs("Create Blank D64 Image (1541)", "second"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    ImGuiWindow* second = OverlayDriver::window("##DriveStatus9");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Active);
    EXPECT_FLOAT_EQ(second->Pos.x, first->Pos.x + first->Size.x + 8.0f);

    ASSERT_TRUE(overlay->choose({"File", "Disk", "Drive 8", "Eject Disk"}));
    for (int i = 0; i < 3; ++i) overlay->frame();
    EXPECT_FALSE(ui->statusCopy().drives[0].present);
    EXPECT_FALSE(OverlayDriver::shown("##DriveStatus8"));
    EXPECT_FLOAT_EQ(second->Pos.x, 8.0f);
}

TEST_F(MenuWindowInside, CartridgeEntriesNeedACartridge) {
    ASSERT_TRUE(overlay->choose({"File", "Load Program with Cartridge..."}));
    EXPECT_TRUE(overlay->lastHoverDisabled);
    overlay->closeMenus(300.0f, 400.0f);
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Eject Cartridge..."}));
    EXPECT_TRUE(overlay->lastHoverDisabled);
    overlay->closeMenus(300.0f, 400.0f);
    EXPECT_FALSE(ui->fileDialogIsOpen());
    EXPECT_TRUE(ui->takeActions().empty());
    EXPECT_FALSE(overlay->openMenu("Cartridge"));
}

// An assembled program's bytes, without the load address in front.
std::vector<uint8_t> assembled(const char* name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() < 2 ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes.begin() + 2, bytes.end());
}

TEST_F(MenuWindowInside, FreezerButtonsFromTheCartridgeMenu) {
    // The shared Nordic Replay image, picked in the browser, brings the freezer's two buttons.
    ui->fileBrowser.currentDirectory = std::string(BRINVALE_TESTDATA_DIR) + "/media";
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "extrom_generic_crt.crt"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    ASSERT_TRUE(ui->statusCopy().cartridgeAttached);
    ASSERT_TRUE(overlay->openMenu("Cartridge"));
    EXPECT_TRUE(overlay->hoverEntry("Freeze"));
    EXPECT_FALSE(overlay->lastHoverDisabled);
    EXPECT_TRUE(overlay->hoverEntry("Reset"));
    EXPECT_FALSE(overlay->lastHoverDisabled);
    overlay->closeMenus(300.0f, 400.0f);

    // A Retro Replay image of the project's own: each button reaches the running cartridge.
    const std::vector<uint8_t> rom = assembled("freezer.prg");
    ASSERT_EQ(rom.size(), 8192u);
    CrtWriter image;
    image.hardwareType(36);
    image.chip(0, 0x8000, rom);
    for (uint16_t bank = 1; bank < 8; ++bank) image.chip(bank, 0x8000, std::vector<uint8_t>(8192, 0xFF));
    image.writeTo((dir.path() / "freezer.crt").string());
    ui->fileBrowser.currentDirectory = dir.path();
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "freezer.crt"));
    Memory& memory = *overlay->parts().memory;
    auto runUntil = [&](uint16_t address, uint8_t value) {
        for (int pass = 0; pass < 100 && memory.ram[address] != value; ++pass) overlay->frame();
        return memory.ram[address] == value;
    };
    // A cold reset fills both counters with the power-on pattern's $00.
    overlay->parts().emulatorUI->postAction(UiAction::of(UiActionKind::ColdReset));
    overlay->frame();
    ASSERT_TRUE(runUntil(0x0F81, 1));
    ASSERT_TRUE(overlay->choose({"Cartridge", "Freeze"}));
    EXPECT_TRUE(runUntil(0x0F80, 1)) << "the freeze never reached the cartridge's NMI handler";
    EXPECT_EQ(memory.ram[0x0F82], memory.basicRom[0]) << "the freeze did not switch to 8K";
    EXPECT_EQ(memory.ram[0x0F83], 0xFF);
    ASSERT_TRUE(overlay->choose({"Cartridge", "Reset"}));
    EXPECT_TRUE(runUntil(0x0F81, 2)) << "the Reset button did not restart the machine";
    EXPECT_EQ(memory.ram[0x0F80], 1);
    EXPECT_TRUE(ui->pendingFailures().empty());
}

// A test-written Expert image: the menu shows its switch with the position the cartridge holds.
TEST_F(MenuWindowInside, ExpertSwitchTickFollowsTheChoice) {
    CrtWriter image;
    image.hardwareType(6).chip(0, 0x8000, std::vector<uint8_t>(8192, 0));
    image.writeTo((dir.path() / "expert.crt").string());
    ASSERT_TRUE(overlay->choose({"File", "Cartridge", "Insert Cartridge image..."}));
    ASSERT_TRUE(doubleClickRow("Select CRT Image", 0, "expert.crt"));
    for (int i = 0; i < 3; ++i) overlay->frame();
    ASSERT_TRUE(ui->statusCopy().cartridgeAttached) << (ui->pendingFailures().empty() ? "" : ui->pendingFailures().front());
    // Whether `position` carries the tick, looked at in the open Cartridge -> Expert Switch menu.
    auto ticked = [&](const char* position) {
        EXPECT_TRUE(overlay->openMenu("Cartridge"));
        EXPECT_TRUE(overlay->hoverEntry("Expert Switch"));
        overlay->frame();
        const bool tick = overlay->ticked(position);
        overlay->closeMenus(300.0f, 400.0f);
        return tick;
    };
    EXPECT_TRUE(ticked("OFF"));
    EXPECT_FALSE(ticked("ON"));
    ASSERT_TRUE(overlay->choose({"Cartridge", "Expert Switch", "ON"}));
    overlay->frame();
    EXPECT_TRUE(ticked("ON"));
    EXPECT_FALSE(ticked("OFF"));
    EXPECT_EQ(ui->statusCopy().switches.at(0).position, 1);
}

TEST_F(MenuWindowInside, BrowserPlacementPauseAndMessage) {
    std::ofstream(dir.path() / "notes.txt") << "not a disk";
    struct Size {
        int width, height;
        float browserWidth, heightShort;  // heightShort 0: the browser is 520 high
    };
    for (const Size& size : {Size{768, 528, 720, 48}, Size{1280, 800, 760, 0}}) {
        overlay->resize(size.width, size.height);
        ASSERT_TRUE(overlay->choose({"File", "Datasette", "Load T64 image..."}));
        overlay->frame();
        ImGuiWindow* browser = OverlayDriver::window("Select T64 image");
        ASSERT_NE(browser, nullptr);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        EXPECT_FLOAT_EQ(browser->Size.x, size.browserWidth);
        EXPECT_FLOAT_EQ(browser->Size.y, size.heightShort > 0 ? viewport->WorkSize.y - 48 : 520.0f);
        EXPECT_NEAR(browser->Pos.x + browser->Size.x / 2, size.width / 2.0f, 1.0);
        EXPECT_NEAR(browser->Pos.y + browser->Size.y / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2, 1.0);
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
    ImGuiWindow* browser = OverlayDriver::window(title);
    ASSERT_NE(browser, nullptr);
    const ImRect area = browser->Rect();
    EXPECT_EQ(countPixels(overlay->screenshot(), 0xFF0000, area), 0);
    ASSERT_TRUE(doubleClickRow(title, 0, "notes.txt"));
    overlay->frame();
    EXPECT_EQ(ui->fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    EXPECT_GT(countPixels(overlay->screenshot(), 0xFF0000, area), 20);
    ASSERT_TRUE(overlay->choose({"System", "Resume"}));
    EXPECT_TRUE(ui->fileDialogIsOpen());
}

TEST_F(MenuWindowInside, AboutBoxClosesOnlyWithClose) {
    ASSERT_TRUE(overlay->choose({"Help", "About"}));
    overlay->frame();
    ASSERT_TRUE(OverlayDriver::shown(EmulatorUI::kAboutPopup));
    overlay->closeMenus(20.0f, 500.0f);
    overlay->pressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(OverlayDriver::shown(EmulatorUI::kAboutPopup));
    ASSERT_TRUE(overlay->hoverButton(EmulatorUI::kAboutPopup, "Close"));
    overlay->click();
    overlay->frame();
    EXPECT_FALSE(OverlayDriver::shown(EmulatorUI::kAboutPopup));
}

// Runs the tests above on a private X server.
TEST(MenuWindow, UnderXvfb) {
    if (inside()) GTEST_SKIP() << "this is the inner run";
    for (const char* tool : {"xvfb-run", "Xvfb", "xwd", "convert"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed; the window tests are skipped";
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error) << error.message();
    ScratchDir dir;
    const fs::path log = dir.path() / "inner.log";
    const std::string command = "cd '" + dir.path().string() + "' && " + kInsideVariable +
                                "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 300 " +
                                xvfbRunCommand("1600x1000x24") + " '" +
                                self.string() + "' --gtest_filter='MenuWindowInside.*' > '" + log.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    int insideTests = 0;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        if (std::string(tests.GetTestSuite(i)->name()) == "MenuWindowInside")
            insideTests = tests.GetTestSuite(i)->total_test_count();
    }
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(insideTests) + " test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace

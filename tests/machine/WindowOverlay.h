#pragma once

// The emulator in its real window on an X server, driven like a user with the pointer and the
// keyboard, and the outer test that starts the test binary again under xvfb-run for the inner ones.
// Dear ImGui 1.86's SDL back end reads the pointer from SDL's mouse state and ignores pushed motion,
// so the pointer is warped; buttons, keys and text are pushed as SDL events.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "board/Memory.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/OverlayDriver.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ScreenshotSupport.h"
#include "tests/support/XvfbRun.h"
#include "tests/support/Prerequisite.h"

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
    // Host key events pushed at once, as a fast typist or a pasting tool makes them between two
    // passes: nothing runs in between.
    void pushKey(SDL_Scancode scancode, bool down, uint16_t modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(sdlWindow());
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
    // A lower-case letter, a digit or '.' as the host types it: its key down, its text, its key up.
    void pushTyped(char character) {
        const SDL_Scancode key = character == '.'                        ? SDL_SCANCODE_PERIOD
                                 : character >= '1' && character <= '9' ? SDL_Scancode(SDL_SCANCODE_1 + (character - '1'))
                                 : character == '0'                      ? SDL_SCANCODE_0
                                                                         : SDL_Scancode(SDL_SCANCODE_A + (character - 'a'));
        pushKey(key, true);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = SDL_GetWindowID(sdlWindow());
        text.text.text[0] = character;
        SDL_PushEvent(&text);
        pushKey(key, false);
    }
    void pushTyped(const std::string& text) {
        for (const char character : text) pushTyped(character);
    }
    void pushTap(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE) {
        pushKey(scancode, true, modifiers);
        pushKey(scancode, false, modifiers);
    }
    // Ctrl+`key` as a user presses it: Ctrl down, the key down and up, Ctrl up.
    void pushCtrl(SDL_Scancode key) {
        pushKey(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        pushTap(key, KMOD_LCTRL);
        pushKey(SDL_SCANCODE_LCTRL, false);
    }
    // The screen row of the last "READY." on the C64's screen; -1 without one.
    int readyLine() {
        static const uint8_t ready[6] = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E};
        const Memory& memory = *parts().memory;
        int found = -1;
        for (int row = 0; row < 25; ++row) {
            bool match = true;
            for (int i = 0; i < 6 && match; ++i) match = memory.ram[size_t(0x0400 + row * 40 + i)] == ready[i];
            if (match) found = row;
        }
        return found;
    }
    // Passes until the overlay has had every host event (at most `limit`).
    void settle(int limit = 60) {
        for (int i = 0; i < limit && (i < 2 || parts().io->overlayEventsWaiting()); ++i) frame();
    }

    void resize(int width, int height) {
        SDL_SetWindowSize(sdlWindow(), width, height);
        for (int i = 0; i < 5; ++i) frame();
    }

    // Picks a file row of the open browser by double-clicking it.
    bool doubleClickRow(const std::string& title, int row, const char* label) {
        if (!hoverRow(title, row, label)) return false;
        doubleClick();
        return true;
    }

    // Types a name into the save dialog's field and presses "Save".
    bool saveAs(const std::string& title, const char* name) {
        ImGuiWindow* browser = OverlayWindows::window(title);
        if (browser == nullptr) return false;
        if (!hoverWide([title] { return OverlayWindows::window(title); }, OverlayWindows::idIn(browser, "##file_name")))
            return false;
        click();
        type(name);
        if (!hoverButton(title, "Save")) return false;
        click();
        return true;
    }

    // The screen as the X server shows it, cut to the window.
    Picture screenshot() {
        Picture whole, cut;
        const std::filesystem::path file = std::filesystem::temp_directory_path() / ("brinvale-menu-" + std::to_string(getpid()) + ".ppm");
        const std::string command = "xwd -root -silent | convert xwd:- '" + file.string() + "'";
        if (std::system(command.c_str()) != 0 || !readPpm(file, whole)) return cut;
        std::filesystem::remove(file);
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

// Runs the test suite `suite` of this binary on a private X server, with `variable` set so its
// tests know they are the inner run, and expects every one of them to pass. Its tests are named
// DISABLED_: GoogleTest runs them only when asked to, as this run asks.
inline void runSuiteUnderXvfb(const std::string& suite, const char* variable) {
    namespace fs = std::filesystem;
    for (const char* tool : {"xvfb-run", "Xvfb", "xwd", "convert"})
        if (!onPath(tool)) SKIP_FOR_WANT_OF(std::string(tool) + " (tools/install-deps.sh installs it)");
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error) << error.message();
    ScratchDir dir;
    const fs::path log = dir.path() / "inner.log";
    const std::string command = "cd '" + dir.path().string() + "' && " + variable +
                                "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 300 " +
                                xvfbRunCommand("1600x1000x24") + " '" +
                                self.string() + "' --gtest_also_run_disabled_tests --gtest_filter='" + suite + ".*' > '" + log.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    int insideTests = 0;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        if (std::string(tests.GetTestSuite(i)->name()) == suite)
            insideTests = tests.GetTestSuite(i)->total_test_count();
    }
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(insideTests) + " test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

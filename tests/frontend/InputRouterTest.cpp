#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/Cassette.h"
#include "frontend/EmulatorUI.h"
#include "frontend/InputManager.h"
#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "machine/MediaManager.h"
#include "monitor/MonitorController.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

bool matrixClear(const Keyboard& keyboard) {
    for (uint8_t row = 0; row < 8; ++row) {
        if (keyboard.readRow(row) != 0xFF) return false;
    }
    return true;
}

// The router with every target the machine builder gives it: the monitor controller, the input
// manager with keyboard and CIA1, a media manager with a datasette, and counting callbacks.
class InputRouterTest : public ::testing::Test {
protected:
    InputRouterTest() {
        cia.keyboard = &keyboard;
        input.cia1 = &cia;
        input.keyboard = &keyboard;
        input.monitorController = &monitor;
        media = std::make_unique<MediaManager>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, &deck, nullptr, "", "", "", "", nullptr, nullptr);
        router = std::make_unique<InputRouter>(
            &paused, &monitor, &input, media.get(), [this] { ++warmResets; }, [this] { ++coldResets; },
            [this] { ++pauseToggles; });
        router->overlay = &ui;
    }

    // Each event a keyboard scan after the one before, as a typist's are (the key queue's pacing of
    // faster events has tests of its own).
    bool send(const SDL_Event& event) {
        input.machineRan(KeyEventQueue::kHoldCycles);
        return router->handleEvent(event);
    }
    // A key-down and its key-up, as typed.
    bool tap(SDL_Scancode key, uint16_t modifiers = KMOD_NONE) {
        const bool consumed = send(keyDownEvent(key, modifiers));
        send(keyUpEvent(key, modifiers));
        return consumed;
    }

    std::atomic<uint8_t> paused{0};
    MonitorController monitor{&paused};
    Keyboard keyboard;
    CIA1 cia;
    InputManager input;
    Cassette deck;
    std::unique_ptr<MediaManager> media;
    EmulatorUI ui;
    std::unique_ptr<InputRouter> router;
    int warmResets = 0;
    int coldResets = 0;
    int pauseToggles = 0;
};

TEST_F(InputRouterTest, HotKeysReachTheirTargetsAndNeverTheC64) {
    EXPECT_TRUE(tap(SDL_SCANCODE_SPACE, KMOD_LCTRL));
    EXPECT_EQ(pauseToggles, 1);
    EXPECT_TRUE(tap(SDL_SCANCODE_W, KMOD_RCTRL));
    EXPECT_EQ(warmResets, 1);
    EXPECT_TRUE(tap(SDL_SCANCODE_W, KMOD_LCTRL | KMOD_LSHIFT));
    EXPECT_EQ(warmResets, 2);
    EXPECT_TRUE(tap(SDL_SCANCODE_R, KMOD_LCTRL | KMOD_RSHIFT));
    EXPECT_EQ(coldResets, 1);
    EXPECT_TRUE(matrixClear(keyboard));

    EXPECT_TRUE(tap(SDL_SCANCODE_P, KMOD_LALT));
    EXPECT_TRUE(deck.playPressed);
    EXPECT_TRUE(tap(SDL_SCANCODE_S, KMOD_RALT));
    EXPECT_FALSE(deck.playPressed);
    deck.readLevel = 0;
    EXPECT_TRUE(tap(SDL_SCANCODE_R, KMOD_LALT));
    EXPECT_EQ(deck.readLevel, 1);
    media->tapeAttached = true;
    media->tapePath = "game.tap";
    deck.play();
    EXPECT_TRUE(tap(SDL_SCANCODE_E, KMOD_LALT));
    EXPECT_FALSE(media->tapeAttached);
    EXPECT_FALSE(deck.playPressed);
    EXPECT_TRUE(matrixClear(keyboard));

    EXPECT_TRUE(tap(SDL_SCANCODE_F12));
    EXPECT_TRUE(monitor.isOpen());
    EXPECT_EQ(paused.load(), 1);
    EXPECT_TRUE(tap(SDL_SCANCODE_F12));
    EXPECT_FALSE(monitor.isOpen());
    EXPECT_EQ(paused.load(), 0);
    EXPECT_EQ(warmResets, 2);
    EXPECT_EQ(coldResets, 1);
    EXPECT_EQ(pauseToggles, 1);
}

// The key a label names ("Ctrl+Shift+R", "Alt+F4", "F12"), as SDL delivers it.
SDL_Event labelledKey(const std::string& label) {
    uint16_t modifiers = KMOD_NONE;
    std::string rest = label;
    const std::pair<const char*, uint16_t> prefixes[] = {{"Ctrl+", KMOD_LCTRL}, {"Shift+", KMOD_LSHIFT}, {"Alt+", KMOD_LALT}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, modifier] : prefixes) {
            if (rest.rfind(prefix, 0) == 0) {
                modifiers |= modifier;
                rest = rest.substr(std::string(prefix).size());
                found = true;
            }
        }
    }
    return keyDownEvent(SDL_GetScancodeFromName(rest.c_str()), modifiers);
}

// Every shortcut the menus show beside an entry does what the entry does. The labels are taken from
// the menus' sources (both programs'), so a label added without its hot key fails here.
TEST_F(InputRouterTest, EveryShortcutTheMenusShowActs) {
    struct Case {
        const char* label;
        std::function<bool()> acted;
    };
    auto dialog = [this](UiActionKind purpose, int32_t mode) {
        const bool right = ui.fileDialogIsOpen() && ui.files.dialogPurpose == uint32_t(purpose) &&
                           ui.files.fileBrowser.mode == mode;
        ui.files.cancelDialog();
        return right;
    };
    auto posted = [this](UiActionKind kind) {
        const std::vector<UiAction> actions = ui.takeActions();
        return actions.size() == 1 && actions[0].kind == int32_t(kind);
    };
    const Case cases[] = {
        {"Ctrl+S", [&] { return dialog(UiActionKind::SaveState, FileBrowserState::kSaveMode); }},
        {"Ctrl+L", [&] { return dialog(UiActionKind::LoadState, FileBrowserState::kOpenMode); }},
        {"Ctrl+W", [&] { return warmResets == 1; }},
        {"Ctrl+Shift+R", [&] { return coldResets == 1; }},
        {"Ctrl+Space", [&] { return pauseToggles == 1; }},
        {"F12", [&] {
             const bool open = monitor.isOpen();
             monitor.close();
             return open;
         }},
        {"Alt+P", [&] { return deck.playPressed; }},
        {"Alt+S", [&] { return !deck.playPressed; }},
        {"Alt+R", [&] { return deck.readLevel == 1; }},
        {"Alt+E", [&] { return !media->tapeAttached; }},
        {"Alt+F4", [&] { return posted(UiActionKind::Quit); }},
    };
    std::set<std::string> bound;
    deck.readLevel = 0;
    for (const Case& c : cases) {
        if (std::string(c.label) == "Alt+E") {
            media->tapeAttached = true;
            media->tapePath = "game.tap";
        }
        EXPECT_TRUE(tap(labelledKey(c.label).key.keysym.scancode, labelledKey(c.label).key.keysym.mod)) << c.label;
        EXPECT_TRUE(c.acted()) << c.label;
        EXPECT_TRUE(matrixClear(keyboard)) << c.label;
        bound.insert(c.label);
    }

    const char* sources[] = {"frontend/EmulatorUI.cpp", "frontend/EmulatorUIRevision.cpp", "frontend/DriveMenus.cpp",
                             "frontend/Ide64Menu.cpp", "early/frontend/EmulatorUIRevision.cpp"};
    const std::regex shortcut("\"((?:Ctrl\\+|Shift\\+|Alt\\+)+[A-Za-z0-9]+|F[0-9]+)\"");
    std::set<std::string> shown;
    for (const char* source : sources) {
        std::ifstream in(std::string(BRINVALE_SOURCE_DIR) + "/" + source);
        ASSERT_TRUE(in) << source;
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = text.str();
        for (auto it = std::sregex_iterator(code.begin(), code.end(), shortcut); it != std::sregex_iterator(); ++it)
            shown.insert((*it)[1]);
    }
    EXPECT_EQ(shown, bound);
}

// Ctrl+S and Ctrl+L never replace a dialog the user is in, and never type on the C64.
TEST_F(InputRouterTest, StateDialogKeysLeaveAnOpenDialogAlone) {
    ui.files.openFileDialog("Select CRT Image", {".crt"}, uint32_t(UiActionKind::InsertCartridge));
    EXPECT_TRUE(tap(SDL_SCANCODE_S, KMOD_LCTRL));
    EXPECT_TRUE(tap(SDL_SCANCODE_L, KMOD_RCTRL));
    EXPECT_EQ(ui.files.dialogPurpose, uint32_t(UiActionKind::InsertCartridge));
    EXPECT_EQ(ui.files.fileBrowser.title, "Select CRT Image");
    EXPECT_TRUE(matrixClear(keyboard));
    // Without an overlay they are still taken.
    router->overlay = nullptr;
    ui.files.cancelDialog();
    EXPECT_TRUE(tap(SDL_SCANCODE_S, KMOD_LCTRL));
    EXPECT_FALSE(ui.fileDialogIsOpen());
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(InputRouterTest, CtrlOrAltWithAnOrdinaryLetterTypesIt) {
    // Ctrl+R is no hot key: the C64 gets C= (left Ctrl) and R.
    send(keyDownEvent(SDL_SCANCODE_LCTRL));
    EXPECT_FALSE(router->handleHotKey(keyDownEvent(SDL_SCANCODE_R, KMOD_LCTRL)));
    EXPECT_TRUE(send(keyDownEvent(SDL_SCANCODE_R, KMOD_LCTRL)));
    EXPECT_TRUE(keyboard.isPressed(7, 5));
    EXPECT_TRUE(keyboard.isPressed(2, 1));
    send(keyUpEvent(SDL_SCANCODE_R, KMOD_LCTRL));
    send(keyUpEvent(SDL_SCANCODE_LCTRL));
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_EQ(coldResets, 0);
    EXPECT_EQ(warmResets, 0);

    send(keyDownEvent(SDL_SCANCODE_A, KMOD_LCTRL));
    EXPECT_TRUE(keyboard.isPressed(1, 2));
    send(keyUpEvent(SDL_SCANCODE_A, KMOD_LCTRL));

    // Alt with a letter that is no tape key types it too.
    send(keyDownEvent(SDL_SCANCODE_Q, KMOD_LALT));
    EXPECT_TRUE(keyboard.isPressed(7, 6));
    send(keyUpEvent(SDL_SCANCODE_Q, KMOD_LALT));
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(InputRouterTest, RepeatsAndKeyUpsAreNoHotKeys) {
    // A held F12 toggles once; its repeats go on to the (now open) monitor window.
    EXPECT_TRUE(send(keyDownEvent(SDL_SCANCODE_F12)));
    EXPECT_TRUE(send(keyDownEvent(SDL_SCANCODE_F12, KMOD_NONE, 1)));
    EXPECT_TRUE(send(keyDownEvent(SDL_SCANCODE_F12, KMOD_NONE, 1)));
    EXPECT_TRUE(monitor.isOpen());
    send(keyUpEvent(SDL_SCANCODE_F12));
    monitor.close();

    EXPECT_FALSE(router->handleHotKey(keyDownEvent(SDL_SCANCODE_W, KMOD_LCTRL, 1)));
    EXPECT_FALSE(router->handleHotKey(keyUpEvent(SDL_SCANCODE_W, KMOD_LCTRL)));
    EXPECT_EQ(warmResets, 0);
}

TEST_F(InputRouterTest, OpenMonitorTakesKeysButNotTheHotKeys) {
    tap(SDL_SCANCODE_F12);
    ASSERT_TRUE(monitor.isOpen());
    EXPECT_TRUE(send(keyDownEvent(SDL_SCANCODE_A)));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_TRUE(send(text));
    send(keyUpEvent(SDL_SCANCODE_A));
    EXPECT_TRUE(matrixClear(keyboard));
    // The hot keys still work with the window open.
    EXPECT_TRUE(tap(SDL_SCANCODE_SPACE, KMOD_LCTRL));
    EXPECT_EQ(pauseToggles, 1);
    // Other events are not the monitor's to take.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(send(motion));
    tap(SDL_SCANCODE_F12);
    EXPECT_FALSE(monitor.isOpen());
    send(keyDownEvent(SDL_SCANCODE_A));
    EXPECT_TRUE(keyboard.isPressed(1, 2));
}

// A key held when the monitor window opens and let go while it is open comes up on the C64 (the
// machine sees it when it runs again), a keyboard key and a joystick key alike; the monitor window
// still sees the key-up.
TEST_F(InputRouterTest, AKeyLetGoWhileTheMonitorIsOpenComesUp) {
    input.setBindingsForPort(2, JoystickBinding{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                                SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN});
    input.setJoystickAttached(2, true);
    send(keyDownEvent(SDL_SCANCODE_A));
    send(keyDownEvent(SDL_SCANCODE_RETURN));
    send(keyDownEvent(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
    ASSERT_TRUE(keyboard.isPressed(1, 2));
    ASSERT_EQ(input.joysticks[1]->state(), 0xEF);
    tap(SDL_SCANCODE_F12);
    ASSERT_TRUE(monitor.isOpen());
    EXPECT_TRUE(send(keyUpEvent(SDL_SCANCODE_A)));
    EXPECT_TRUE(send(keyUpEvent(SDL_SCANCODE_RETURN)));
    EXPECT_TRUE(send(keyUpEvent(SDL_SCANCODE_LSHIFT)));
    tap(SDL_SCANCODE_F12);
    ASSERT_FALSE(monitor.isOpen());
    input.machineRan(KeyEventQueue::kHoldCycles);
    input.applyDueKeys();
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_FALSE(keyboard.shiftHeld);
    EXPECT_EQ(input.joysticks[1]->state(), 0xFF);
}

TEST_F(InputRouterTest, MissingTargetsStillConsumeExceptTheTapeKeys) {
    InputRouter bare(&paused, nullptr, &input, nullptr, {}, {}, {});
    EXPECT_TRUE(bare.handleEvent(keyDownEvent(SDL_SCANCODE_SPACE, KMOD_LCTRL)));
    EXPECT_TRUE(bare.handleEvent(keyDownEvent(SDL_SCANCODE_W, KMOD_LCTRL)));
    EXPECT_TRUE(bare.handleEvent(keyDownEvent(SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LSHIFT)));
    EXPECT_TRUE(bare.handleHotKey(keyDownEvent(SDL_SCANCODE_F12)));
    EXPECT_TRUE(matrixClear(keyboard));
    // Alt+P without a media manager is no hot key: it reaches the input manager and types P.
    EXPECT_FALSE(bare.handleHotKey(keyDownEvent(SDL_SCANCODE_P, KMOD_LALT)));
    EXPECT_TRUE(bare.handleEvent(keyDownEvent(SDL_SCANCODE_P, KMOD_LALT)));
    EXPECT_TRUE(keyboard.isPressed(5, 1));

    // Without an input manager nothing else is consumed.
    InputRouter empty(nullptr, nullptr, nullptr, nullptr, {}, {}, {});
    EXPECT_FALSE(empty.handleEvent(keyDownEvent(SDL_SCANCODE_A)));
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    EXPECT_FALSE(empty.handleEvent(added));
}

TEST_F(InputRouterTest, ControllerHotPlugGoesOnlyToTheInputManager) {
    // Device index 99 does not exist: the input manager ignores it, and nothing else sees the event.
    monitor.open();
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = 99;
    EXPECT_TRUE(send(added));
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 1234;
    EXPECT_TRUE(send(removed));
    EXPECT_EQ(input.controllers[0], nullptr);
    EXPECT_TRUE(monitor.isOpen());
    EXPECT_EQ(pauseToggles, 0);
}

}  // namespace

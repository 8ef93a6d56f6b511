#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>

#include "board/CIA1.h"
#include "board/Cassette.h"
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

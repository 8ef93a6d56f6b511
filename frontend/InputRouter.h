#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <SDL.h>

class EmulatorUI;
class InputManager;
class MediaManager;
class MonitorController;

// First owner of every host event after the menu overlay: controller hot-plug, the emulator's hot
// keys, the monitor window while it is open, and last the input manager. A key-up reaches the input
// manager wherever it goes besides, so that the C64 lets go of the key.
//
// Hot keys (key-down, not repeats), each the key the menu shows beside its entry: F12 monitor
// window; Ctrl+Space pause; Ctrl+W warm reset; Ctrl+Shift+R cold reset; Ctrl+S and Ctrl+L the save
// and load state dialogs (not while a file dialog is open); Alt+P/S/R/E tape play, stop, rewind,
// eject; Alt+F4 quit (a window manager that takes Alt+F4 closes the window, which quits as well).
class InputRouter {
public:
    InputRouter(std::atomic<uint8_t>* pausedFlag, MonitorController* monitorController, InputManager* inputManager,
                MediaManager* mediaManager, std::function<void()> warmReset, std::function<void()> coldReset,
                std::function<void()> togglePause);
    virtual ~InputRouter();

    // True when some part of the emulator consumed the event.
    bool handleEvent(const SDL_Event& event);
    // True when the event was a hot key (also when its target is missing, except the tape keys).
    bool handleHotKey(const SDL_Event& event);

    std::atomic<uint8_t>* paused = nullptr;
    MonitorController* monitorController = nullptr;
    InputManager* inputManager = nullptr;
    MediaManager* mediaManager = nullptr;
    std::function<void()> warmReset;
    std::function<void()> coldReset;
    std::function<void()> togglePause;
    // The menu overlay, for the hot keys of its dialogs and of Quit; set by the machine builder.
    EmulatorUI* overlay = nullptr;
};

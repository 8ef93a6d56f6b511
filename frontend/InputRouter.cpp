/*
 * Offers each SDL event to its possible takers in a fixed order and stops at the first that uses
 * it: controller plugging, the hot keys, the monitor, then the input manager with its joystick
 * bindings and keyboard. A true result means the event is used up. Key-ups are also reported to
 * the input manager before that order begins, without being used up by it.
 */
#include "frontend/InputRouter.h"

#include "frontend/EmulatorUI.h"
#include "frontend/InputManager.h"
#include "machine/MediaManager.h"
#include "monitor/MonitorController.h"

InputRouter::InputRouter(std::atomic<uint8_t>* pausedFlag, MonitorController* controller, InputManager* input,
                         MediaManager* media, std::function<void()> warm, std::function<void()> cold,
                         std::function<void()> pause)
    : paused(pausedFlag),
      monitorController(controller),
      inputManager(input),
      mediaManager(media),
      warmReset(std::move(warm)),
      coldReset(std::move(cold)),
      togglePause(std::move(pause)) {}

InputRouter::~InputRouter() = default;

bool InputRouter::handleEvent(const SDL_Event& event) {
    if (inputManager != nullptr) {
        // SDL gives "which" two meanings: a device index when a controller is added, an instance
        // id when one is removed. The two must not be interchanged.
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            inputManager->controllerAdded(event.cdevice.which);
            return true;
        }
        if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            inputManager->controllerRemoved(event.cdevice.which);
            return true;
        }
    }
    // A key let go is let go on the C64 too, wherever the focus was: the monitor window, which takes
    // every key event while it is open, still sees it after this.
    if (event.type == SDL_KEYUP && inputManager != nullptr) inputManager->letGo(event.key.keysym.scancode);
    // Hot keys come before the monitor, so F12 can still toggle it while it is taking the
    // keyboard.
    if (handleHotKey(event)) return true;
    if (monitorController != nullptr && monitorController->handleEvent(event)) return true;
    return inputManager != nullptr && inputManager->handleKeyEvent(event);
}

bool InputRouter::handleHotKey(const SDL_Event& event) {
    // Host key repeats are left out, or holding F12 would keep toggling the monitor.
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return false;
    const SDL_Scancode key = event.key.keysym.scancode;
    const uint16_t mod = event.key.keysym.mod;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;

    if (key == SDL_SCANCODE_F12) {
        if (monitorController != nullptr) monitorController->toggle();
        return true;
    }
    if (ctrl) {
        // A pointer to the callback separates "no such hot key" from "callback not set": an empty
        // callback still uses up its key. Ctrl+R without Shift matches nothing here and goes on.
        std::function<void()>* action = nullptr;
        if (key == SDL_SCANCODE_SPACE) action = &togglePause;
        if (key == SDL_SCANCODE_W) action = &warmReset;
        if (key == SDL_SCANCODE_R && shift) action = &coldReset;
        if (action != nullptr) {
            if (*action) (*action)();
            return true;
        }
        if (key == SDL_SCANCODE_S || key == SDL_SCANCODE_L) {
            // A second dialog would replace the one the user is in.
            if (overlay != nullptr && !overlay->fileDialogIsOpen()) {
                if (key == SDL_SCANCODE_S)
                    overlay->openSaveStateDialog();
                else
                    overlay->openLoadStateDialog();
            }
            // The key is used up even when no dialog opens, so it never reaches the C64 as typing.
            return true;
        }
    }
    if (alt && key == SDL_SCANCODE_F4) {
        if (overlay != nullptr) overlay->postAction(UiAction::of(UiActionKind::Quit));
        return true;
    }
    // The Ctrl block has returned already for its own keys, so Ctrl+Alt+S opens the save dialog
    // and does not stop the tape, while Ctrl+Alt+R without Shift gets here and rewinds. Without a
    // media manager these keys pass on to the later takers.
    if (alt && mediaManager != nullptr) {
        switch (key) {
        case SDL_SCANCODE_P: mediaManager->tapePlay(); return true;
        case SDL_SCANCODE_S: mediaManager->tapeStop(); return true;
        case SDL_SCANCODE_R: mediaManager->tapeRewind(); return true;
        case SDL_SCANCODE_E: mediaManager->tapeEject(); return true;
        default: break;
        }
    }
    return false;
}

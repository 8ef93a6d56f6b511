/*
 * Passes the monitor's log settings on to the window, joysticks and keyboard by setting their
 * flags directly; a device whose pointer is null is skipped.
 */
#include "frontend/HostLogSwitches.h"

#include "frontend/IO.h"
#include "frontend/InputManager.h"
#include "board/Joystick.h"
#include "frontend/Keyboard.h"

HostLogSwitches::HostLogSwitches(IO* ioIn, InputManager* inputManagerIn, Keyboard* keyboardIn)
    : io(ioIn), inputManager(inputManagerIn), keyboard(keyboardIn) {}

void HostLogSwitches::setWindowLogging(bool on) {
    if (io != nullptr) io->loggingEnabled = on;
}

void HostLogSwitches::setJoystickLogging(bool on, Logger* logger) {
    if (inputManager == nullptr) return;
    for (auto& joystick : inputManager->joysticks) {
        // Empty joystick slots are skipped; the others get flag and logger together.
        if (!joystick) continue;
        joystick->loggingEnabled = on;
        joystick->logger = logger;
    }
}

void HostLogSwitches::setKeyboardLogging(bool on) {
    if (keyboard != nullptr) keyboard->loggingEnabled = on;
}

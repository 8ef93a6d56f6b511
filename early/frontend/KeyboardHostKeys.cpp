#include <string>

#include <SDL.h>

#include "diagnostics/Logger.h"
#include "frontend/Keyboard.h"

// The earlier revision maps the host's Up, Left and Right arrows to fixed keys of the matrix (↑, CTRL
// and Q) and has no cursor-key emulation and no RESTORE key: Down and Page Up do nothing. Only the
// two Shift keys are handled here; every other key goes to processKey.

void Keyboard::addHostKeys() {
    keyPositions[SDL_SCANCODE_UP] = {6, 6};
    keyPositions[SDL_SCANCODE_LEFT] = {7, 2};
    keyPositions[SDL_SCANCODE_RIGHT] = {7, 6};
}

namespace {

bool isShift(int32_t scancode) { return scancode == SDL_SCANCODE_LSHIFT || scancode == SDL_SCANCODE_RSHIFT; }

int32_t keycodeOf(int32_t scancode) {
    return static_cast<int32_t>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
}

}  // namespace

void Keyboard::keyDown(int32_t scancode) {
    if (loggingEnabled && logger != nullptr)
        logger->log(LogLevel::INFO, "Key Down Event: SDL Scancode = " + std::to_string(scancode));
    if (!isShift(scancode)) {
        processKey(keycodeOf(scancode), scancode, true);
        return;
    }
    shiftHeld = true;
    logLine("Shift Key Pressed");
    const auto position = keyPositions.find(scancode);
    if (position != keyPositions.end()) pressFor(scancode, {position->second});
}

void Keyboard::keyUp(int32_t scancode) {
    if (loggingEnabled && logger != nullptr)
        logger->log(LogLevel::INFO, "Key Up Event: SDL Scancode = " + std::to_string(scancode));
    if (!isShift(scancode)) {
        processKey(keycodeOf(scancode), scancode, false);
        return;
    }
    shiftHeld = false;
    releaseFor(scancode);
    logLine("Shift Key Released");
}

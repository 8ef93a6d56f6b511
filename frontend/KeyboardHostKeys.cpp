/*
 * Receives host key events and sorts them by scancode. The arrows and Shift go straight to
 * pressFor and releaseFor with fixed positions, Page Up goes past the matrix to the processor, and
 * other keys go to processKey with the keycode SDL gives them. The shiftHeld flag kept here
 * decides how processKey looks up the next key-down.
 */
#include <string>

#include <SDL.h>

#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "frontend/Keyboard.h"

// The host keys the matrix has no place for: the four arrows emulate the C64's two cursor keys (with
// Shift for up and left), and Page Up is RESTORE on the processor's NMI input.

namespace {

// These must agree with the layout in buildKeyMaps: (1, 7) and (6, 4) are its two Shift keys, and
// (0, 2) is also pressed by Tab.
constexpr Keyboard::Position kCursorLeftRight{0, 2};
constexpr Keyboard::Position kCursorUpDown{0, 7};
constexpr Keyboard::Position kLeftShift{1, 7};
constexpr Keyboard::Position kRightShift{6, 4};

}  // namespace

void Keyboard::addHostKeys() {}

void Keyboard::keyDown(int32_t scancode) {
    if (loggingEnabled && logger != nullptr)
        logger->log(LogLevel::INFO, "Key Down Event: SDL Scancode = " + std::to_string(scancode));
    switch (scancode) {
    case SDL_SCANCODE_PAGEUP:
        if (cpu != nullptr) cpu->setNMILine(true, NmiSource::Restore);
        return;
    case SDL_SCANCODE_RIGHT: pressFor(scancode, {kCursorLeftRight}); return;
    // Left and Up held together give Left Shift two holders, so letting one go keeps it down.
    // Neither sets shiftHeld, so other keys typed meanwhile are not translated.
    case SDL_SCANCODE_LEFT: pressFor(scancode, {kCursorLeftRight, kLeftShift}); return;
    case SDL_SCANCODE_DOWN: pressFor(scancode, {kCursorUpDown}); return;
    case SDL_SCANCODE_UP: pressFor(scancode, {kCursorUpDown, kLeftShift}); return;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        shiftHeld = true;
        logLine("Shift Key Pressed");
        pressFor(scancode, {scancode == SDL_SCANCODE_LSHIFT ? kLeftShift : kRightShift});
        return;
    default:
        processKey(static_cast<int32_t>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode))), scancode, true);
        return;
    }
}

void Keyboard::keyUp(int32_t scancode) {
    if (loggingEnabled && logger != nullptr)
        logger->log(LogLevel::INFO, "Key Up Event: SDL Scancode = " + std::to_string(scancode));
    switch (scancode) {
    case SDL_SCANCODE_PAGEUP:
        if (cpu != nullptr) cpu->setNMILine(false, NmiSource::Restore);
        return;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_UP: releaseFor(scancode); return;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: {
        releaseFor(scancode);
        const int32_t other = scancode == SDL_SCANCODE_LSHIFT ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_LSHIFT;
        // The record of the other Shift key tells whether it is still down; an arrow's hold on
        // Shift is recorded under the arrow and does not count.
        shiftHeld = heldKeys.count(other) != 0;
        logLine("Shift Key Released");
        return;
    }
    default:
        processKey(static_cast<int32_t>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode))), scancode, false);
        return;
    }
}

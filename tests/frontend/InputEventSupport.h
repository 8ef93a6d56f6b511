/*
 * Builds key events in zeroed SDL_Event values, with the press and release helpers sharing one
 * builder so that both fill the same fields.
 */
#pragma once

#include <SDL.h>

#include <cstdint>

// Host key events as SDL delivers them, for driving the input classes without a window.
inline SDL_Event keyEvent(bool down, SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE, uint8_t repeat = 0) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    // The keycode depends on SDL's current layout, while the scancode does not. The timestamp
    // stays 0 unless the caller sets it.
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    return event;
}

inline SDL_Event keyDownEvent(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE, uint8_t repeat = 0) {
    return keyEvent(true, scancode, modifiers, repeat);
}

inline SDL_Event keyUpEvent(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE) {
    return keyEvent(false, scancode, modifiers);
}

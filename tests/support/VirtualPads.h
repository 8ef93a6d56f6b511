/*
 * Attaches virtual controllers to SDL and passes their device indexes to the input manager;
 * destruction closes the manager's pads before detaching the devices, so the manager must outlive
 * this object.
 */
#pragma once

#include <SDL.h>

#include "frontend/InputManager.h"

// SDL virtual game controllers (two unless told otherwise), opened by the input manager as a user's
// pads would be.
class VirtualPads {
public:
    explicit VirtualPads(InputManager& input, int count = 2) {
        ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        for (int i = 0; i < count && ok; ++i) {
            const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                        SDL_CONTROLLER_BUTTON_MAX, 0);
            // The first failed attach ends the loop, leaving earlier pads attached.
            ok = index >= 0;
            if (ok) input.controllerAdded(index);
        }
        // Set even after a failure, because the destructor follows this pointer unconditionally.
        manager = &input;
    }
    ~VirtualPads() {
        for (SDL_GameController*& pad : manager->controllers) {
            if (pad) SDL_GameControllerClose(pad);
            // Clears the manager's own slot through the reference, leaving no pointer to a closed
            // controller.
            pad = nullptr;
        }
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    int32_t id(size_t slot) const { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(manager->controllers[slot])); }

    bool ok = false;
    InputManager* manager = nullptr;
};

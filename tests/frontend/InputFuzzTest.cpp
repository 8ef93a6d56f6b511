// Damaged "INPT" chunks: refused without change or accepted into bindings that still route keys.
#include <gtest/gtest.h>

#include "InputEventSupport.h"
#include "board/CIA1.h"
#include "frontend/InputManager.h"
#include "frontend/Keyboard.h"
#include "support/ChunkFuzz.h"

namespace {

struct InputRig {
    InputRig() {
        cia.keyboard = &keyboard;
        input.cia1 = &cia;
        input.keyboard = &keyboard;
        // A fixed answer keeps the host's real keyboard out of the run.
        input.isHostKeyHeld = [](int32_t) { return false; };
        input.setBindingsForPort(1, JoystickBinding{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                                    SDL_SCANCODE_LCTRL});
        input.setBindingsForPort(2, JoystickBinding{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                                    SDL_SCANCODE_RIGHT, SDL_SCANCODE_RCTRL});
        // Port 1 stays off, so the saved flags differ and both routes are used: port 2's keys move
        // a joystick, port 1's type.
        input.setJoystickAttached(2, true);
    }
    void save(StateWriter& w) const { input.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) {
        // loadState only holds what it read; returning before applyLoaded leaves ports and
        // bindings as they were.
        if (!input.loadState(h, r)) return false;
        input.applyLoaded();
        return true;
    }
    // Every scancode pressed and released once, then the matrix read through the CIA.
    void exercise() {
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
            (void)input.handleKeyEvent(keyDownEvent(SDL_Scancode(code)));
            (void)input.handleKeyEvent(keyUpEvent(SDL_Scancode(code)));
        }
        // With all port A lines as outputs driven low, every keyboard line is selected, so the
        // port B read covers the whole matrix.
        cia.writeRegister(0x02, 0xFF);
        cia.writeRegister(0x00, 0x00);
        (void)cia.readRegister(0x01);
        // Also drops key events still queued, since the machine never ran between them.
        input.releaseAll();
    }

    // Declared before input, which points to both, so they outlive it.
    Keyboard keyboard;
    CIA1 cia;
    InputManager input;
};

TEST(InputFuzz, DamagedInputChunksAreRefusedWithoutChangeOrRouteKeys) {
    const auto outcome = chunkfuzz::fuzz<InputRig>("INPT", 150, 0x1A97);
    // Were every chunk refused, applyLoaded would go untested on damaged data.
    EXPECT_GT(outcome.accepted, 0);
}

}  // namespace

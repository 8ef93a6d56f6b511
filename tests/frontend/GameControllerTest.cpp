#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "board/CIA1.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/InputManager.h"
#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

const JoystickBinding kPort1Keys{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_SPACE};
const JoystickBinding kPort2Keys{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                 SDL_SCANCODE_RETURN};

// Game controllers through SDL's virtual joysticks (a standard pad: every controller axis and
// button, mapped by SDL as a game controller), plugged in and out while the router pumps SDL's
// hot-plug events into the input manager.
class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        cia.keyboard = &keyboard;
        input.cia1 = &cia;
        input.keyboard = &keyboard;
        input.setBindingsForPort(1, kPort1Keys);
        input.setBindingsForPort(2, kPort2Keys);
    }

    void TearDown() override {
        for (SDL_Joystick* joystick : handles) SDL_JoystickClose(joystick);
        for (SDL_JoystickID id : pads) unplug(id);
        pumpEvents();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // Plugs a pad in; returns its joystick instance id.
    SDL_JoystickID plug() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        handles.push_back(joystick);
        pads.push_back(id);
        return id;
    }

    void unplug(SDL_JoystickID id) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                return;
            }
        }
    }

    // Every pending SDL event through the router, as the run loop's pump does.
    void pumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) router.handleEvent(event);
    }

    SDL_Joystick* handleOf(SDL_JoystickID id) {
        for (size_t i = 0; i < pads.size(); ++i) {
            if (pads[i] == id) return handles[i];
        }
        return nullptr;
    }

    void setAxis(SDL_JoystickID id, SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(handleOf(id), axis, Sint16(value));
    }
    void setButton(SDL_JoystickID id, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(handleOf(id), button, down ? 1 : 0);
    }

    int port(int number) const {
        const auto& joystick = input.joysticks[size_t(number - 1)];
        return joystick ? joystick->state() : -1;
    }

    Keyboard keyboard;
    CIA1 cia;
    InputManager input;
    InputRouter router{nullptr, nullptr, &input, nullptr, {}, {}, {}};
    std::vector<SDL_JoystickID> pads;
    std::vector<SDL_Joystick*> handles;
};

TEST_F(GameControllerTest, FirstPadDrivesPortTwoSecondPortOneThirdIsRefused) {
    const SDL_JoystickID first = plug();
    pumpEvents();
    EXPECT_NE(input.controllers[0], nullptr);
    EXPECT_EQ(input.portControllerIds[1], first);
    EXPECT_TRUE(input.portEnabled[1]);
    EXPECT_FALSE(input.portEnabled[0]);
    ASSERT_EQ(cia.joystick2, input.joysticks[1].get());

    const SDL_JoystickID second = plug();
    const SDL_JoystickID third = plug();
    pumpEvents();
    EXPECT_EQ(input.portControllerIds[0], second);
    EXPECT_EQ(input.portControllerIds[1], first);
    EXPECT_TRUE(input.portEnabled[0]);
    EXPECT_EQ(input.controllerById(first), input.controllers[0]);
    EXPECT_EQ(input.controllerById(second), input.controllers[1]);
    EXPECT_EQ(input.controllerById(third), nullptr);
    EXPECT_EQ(input.controllerById(-1), nullptr);

    // Pulling the second frees slot B for the third on its next hot-plug.
    unplug(second);
    pumpEvents();
    EXPECT_EQ(input.controllers[1], nullptr);
    EXPECT_EQ(input.portControllerIds[0], -1);
    EXPECT_TRUE(input.portEnabled[0]);  // the port's joystick stays on
}

TEST_F(GameControllerTest, RepeatedAddedEventDoesNotTakeASecondSlot) {
    const SDL_JoystickID first = plug();
    pumpEvents();
    input.controllerAdded(0);  // the same device announced again
    EXPECT_EQ(input.controllers[1], nullptr);
    EXPECT_EQ(input.portControllerIds[0], -1);
    EXPECT_EQ(input.portControllerIds[1], first);
    const SDL_JoystickID second = plug();
    pumpEvents();
    EXPECT_EQ(input.portControllerIds[0], second);
}

TEST_F(GameControllerTest, StickTriggerAndButtonThresholds) {
    const SDL_JoystickID pad = plug();
    pumpEvents();
    ASSERT_EQ(input.portControllerIds[1], pad);

    struct Case {
        SDL_GameControllerAxis axis;
        int value;
        int expected;
    };
    // Triggers read 0..32767 from the virtual axis' full range: raw -16767 is 8000, -16765 is 8001.
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -8000, 0xFB},  {SDL_CONTROLLER_AXIS_LEFTX, -7999, 0xFF},
        {SDL_CONTROLLER_AXIS_LEFTX, 8000, 0xF7},   {SDL_CONTROLLER_AXIS_LEFTX, 7999, 0xFF},
        {SDL_CONTROLLER_AXIS_LEFTY, -8000, 0xFE},  {SDL_CONTROLLER_AXIS_LEFTY, 32767, 0xFD},
        {SDL_CONTROLLER_AXIS_LEFTY, 7999, 0xFF},   {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16767, 0xFF},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16765, 0xEF}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -16765, 0xEF},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, 0xFF},  // the right stick is not read
    };
    for (const Case& c : cases) {
        const int rest = (c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                             ? -32768
                             : 0;
        setAxis(pad, c.axis, c.value);
        input.pollControllers();
        EXPECT_EQ(port(2), c.expected) << "axis " << c.axis << " at " << c.value;
        setAxis(pad, c.axis, rest);
    }

    const SDL_GameControllerButton fireButtons[] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    for (SDL_GameControllerButton button : fireButtons) {
        setButton(pad, button, true);
        input.pollControllers();
        EXPECT_EQ(port(2), 0xEF) << "button " << button;
        setButton(pad, button, false);
    }
    setButton(pad, SDL_CONTROLLER_BUTTON_START, true);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xFF);
    setButton(pad, SDL_CONTROLLER_BUTTON_START, false);

    // D-pad and stick combine; opposite directions may both read pressed.
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    setAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 20000);
    setAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xF0);
}

TEST_F(GameControllerTest, PadReadingReplacesTheWholeByteOfItsPortOnly) {
    const SDL_JoystickID pad = plug();
    pumpEvents();
    input.setJoystickAttached(1, true);
    setButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xEF);
    EXPECT_EQ(port(1), 0xFF);

    // Port 2's bound keys go to the keyboard while the pad holds the port; port 1's keys drive port 1.
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_UP));
    EXPECT_TRUE(keyboard.isPressed(0, 7));
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_W));
    EXPECT_EQ(port(1), 0xFE);
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_UP));
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_W));

    // Swapped: the pad drives port 1 and leaves port 2's byte where it was.
    input.swapPortControllers();
    EXPECT_EQ(input.portControllerIds[0], pad);
    EXPECT_EQ(input.portControllerIds[1], -1);
    input.pollControllers();
    EXPECT_EQ(port(1), 0xEF);
    EXPECT_EQ(port(2), 0xEF);

    // Slot A on both ports drives both.
    input.assignController(input.controllers[0], 2);
    setButton(pad, SDL_CONTROLLER_BUTTON_A, false);
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    input.pollControllers();
    EXPECT_EQ(port(1), 0xFD);
    EXPECT_EQ(port(2), 0xFD);

    input.clearPortController(1);
    input.clearPortController(7);
    EXPECT_EQ(input.portControllerIds[0], -1);
    EXPECT_TRUE(input.portEnabled[0]);
}

TEST_F(GameControllerTest, UnpluggedPadLeavesThePortToItsKeys) {
    const SDL_JoystickID pad = plug();
    pumpEvents();
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xF7);

    unplug(pad);
    pumpEvents();
    EXPECT_EQ(input.portControllerIds[1], -1);
    EXPECT_EQ(input.controllers[0], nullptr);
    EXPECT_TRUE(input.portEnabled[1]);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xF7);  // the last byte stays until a key or a reset changes it
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_RETURN));
    EXPECT_EQ(port(2), 0xE7);
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_RETURN));
    input.releaseAll();
    EXPECT_EQ(port(2), 0xFF);
}

// A state says which ports have a joystick and their keys; which pad drives which port stays the
// user's, whatever pads the saving host had.
TEST_F(GameControllerTest, LoadedStateKeepsThePadsWhereTheUserPutThem) {
    const SDL_JoystickID first = plug();
    const SDL_JoystickID second = plug();
    pumpEvents();
    ASSERT_EQ(input.portControllerIds[1], first);
    ASSERT_EQ(input.portControllerIds[0], second);

    // A state with only port 2 on, saved where no pad was plugged in.
    StateWriter writer;
    writer.beginFile();
    {
        CIA1 otherCia;
        InputManager saved;
        saved.cia1 = &otherCia;
        saved.setBindingsForPort(2, kPort2Keys);
        saved.setJoystickAttached(2, true);
        saved.saveState(writer);
    }
    input.swapPortControllers();
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(input.loadState(header, reader));
    input.applyLoaded();
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_TRUE(input.portEnabled[1]);
    EXPECT_EQ(input.bindings[0], JoystickBinding{});
    EXPECT_EQ(input.portControllerIds[0], first);
    EXPECT_EQ(input.portControllerIds[1], second);

    // The second pad drives port 2; the first drives port 1 again once the user switches it on.
    setButton(second, SDL_CONTROLLER_BUTTON_A, true);
    setButton(first, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    input.pollControllers();
    EXPECT_EQ(port(2), 0xEF);
    EXPECT_EQ(port(1), -1);
    input.setJoystickAttached(1, true);
    input.pollControllers();
    EXPECT_EQ(port(1), 0xFE);
}

TEST_F(GameControllerTest, PollWithoutPadsChangesNothing) {
    input.setJoystickAttached(1, true);
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_A));
    input.pollControllers();
    EXPECT_EQ(port(1), 0xFB);
}

}  // namespace

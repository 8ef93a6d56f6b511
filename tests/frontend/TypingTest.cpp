#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frontend/InputRouter.h"
#include "tests/frontend/InputEventSupport.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/support/TestData.h"

namespace {

// Host key events typed into the machine booted on the free ROMs, through the same router the run
// loop feeds, while the KERNAL scans the keyboard from its timer interrupt.
class TypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(BootedMachine::romPath("kernal_generic.rom")))
            << "free ROMs not found under " << TestData::dir();
        machine = std::make_unique<BootedMachine>("PAL");
        ASSERT_GT(machine->bootToReady(300), 0) << "no READY. within 300 frames";
        router = machine->parts().inputRouter.get();
        ASSERT_NE(router, nullptr);
        runFrames(10);
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) machine->session->runFrame();
    }

    // Held for a few scans, then released for a few, like a typist.
    void type(SDL_Scancode key, bool shifted = false) {
        const uint16_t mod = shifted ? KMOD_LSHIFT : KMOD_NONE;
        if (shifted) router->handleEvent(keyDownEvent(SDL_SCANCODE_LSHIFT, mod));
        router->handleEvent(keyDownEvent(key, mod));
        runFrames(4);
        router->handleEvent(keyUpEvent(key, mod));
        if (shifted) router->handleEvent(keyUpEvent(SDL_SCANCODE_LSHIFT));
        runFrames(4);
    }

    // The screen code without the cursor's reverse bit.
    uint8_t plainCode(int column, int row) { return machine->screenCode(column, row) & 0x7F; }

    std::unique_ptr<BootedMachine> machine;
    InputRouter* router = nullptr;
};

TEST_F(TypingTest, TypedLineLandsOnTheCursorLineAndReturnMovesDown) {
    const int line = machine->readyRow() + 1;
    const std::pair<SDL_Scancode, bool> keys[] = {
        {SDL_SCANCODE_A, false}, {SDL_SCANCODE_B, false}, {SDL_SCANCODE_1, false}, {SDL_SCANCODE_2, false},
        {SDL_SCANCODE_4, true},  // '$'
        {SDL_SCANCODE_SLASH, true},  // '?'
        {SDL_SCANCODE_SPACE, false}, {SDL_SCANCODE_Z, false},
    };
    for (const auto& [key, shifted] : keys) type(key, shifted);

    const std::vector<uint8_t> expected = {0x01, 0x02, 0x31, 0x32, 0x24, 0x3F, 0x20, 0x1A};
    for (size_t column = 0; column < expected.size(); ++column)
        EXPECT_EQ(machine->screenCode(int(column), line), expected[column]) << "column " << column;
    // Nothing else on the line (the cursor after the text only blinks a space).
    for (int column = int(expected.size()); column < 40; ++column)
        EXPECT_EQ(plainCode(column, line), 0x20) << "column " << column;
    // No key is left down.
    for (uint8_t row = 0; row < 8; ++row) EXPECT_EQ(machine->parts().keyboard->readRow(row), 0xFF);

    // Return hands the line to BASIC; the next key lands at the start of a line further down.
    type(SDL_SCANCODE_RETURN);
    runFrames(20);
    type(SDL_SCANCODE_X);
    int landed = -1;
    for (int row = line + 1; row < 25 && landed < 0; ++row) {
        if (plainCode(0, row) == 0x18 && plainCode(1, row) == 0x20) landed = row;
    }
    EXPECT_GT(landed, line) << "X not found at the start of a line below the typed one";
    // The typed line itself stays as typed.
    for (size_t column = 0; column < expected.size(); ++column)
        EXPECT_EQ(plainCode(int(column), line), expected[column]) << "column " << column;
}

TEST_F(TypingTest, BoundKeysTypeUntilTheKeyboardJoystickIsSwitchedOn) {
    // The configuration's bindings use the cursor keys and Space; with the joysticks off they type.
    machine->computer->setJoystickConfig(
        2, JoystickBinding{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_SPACE});
    const int line = machine->readyRow() + 1;
    type(SDL_SCANCODE_Q);
    type(SDL_SCANCODE_SPACE);
    type(SDL_SCANCODE_Q);
    EXPECT_EQ(plainCode(0, line), 0x11);
    EXPECT_EQ(plainCode(1, line), 0x20);
    EXPECT_EQ(plainCode(2, line), 0x11);

    // Switched on, Space is fire on port 2 and types nothing.
    InputManager& input = *machine->parts().inputManager;
    input.setJoystickAttached(2, true);
    router->handleEvent(keyDownEvent(SDL_SCANCODE_SPACE));
    EXPECT_EQ(input.joysticks[1]->state(), 0xEF);
    runFrames(4);
    router->handleEvent(keyUpEvent(SDL_SCANCODE_SPACE));
    runFrames(4);
    type(SDL_SCANCODE_Q);
    EXPECT_EQ(plainCode(3, line), 0x11);
}

TEST_F(TypingTest, HotKeysReachPauseMonitorAndTheResets) {
    Computer& computer = *machine->computer;
    router->handleEvent(keyDownEvent(SDL_SCANCODE_SPACE, KMOD_LCTRL));
    EXPECT_EQ(computer.paused.load(), 1);
    router->handleEvent(keyDownEvent(SDL_SCANCODE_SPACE, KMOD_LCTRL));
    EXPECT_EQ(computer.paused.load(), 0);

    router->handleEvent(keyDownEvent(SDL_SCANCODE_F12));
    EXPECT_TRUE(machine->session->monitorWindowOpen());
    EXPECT_EQ(computer.paused.load(), 1);
    router->handleEvent(keyDownEvent(SDL_SCANCODE_F12));
    EXPECT_FALSE(machine->session->monitorWindowOpen());
    EXPECT_EQ(computer.paused.load(), 0);

    // Either reset lets go of a key still held and restarts the KERNAL, which clears the screen.
    for (const uint16_t mod : {uint16_t(KMOD_LCTRL), uint16_t(KMOD_LCTRL | KMOD_LSHIFT)}) {
        const SDL_Scancode hotKey = mod == KMOD_LCTRL ? SDL_SCANCODE_W : SDL_SCANCODE_R;
        const int line = machine->readyRow() + 1;
        type(SDL_SCANCODE_Q);
        ASSERT_EQ(plainCode(0, line), 0x11);
        router->handleEvent(keyDownEvent(SDL_SCANCODE_A));
        EXPECT_TRUE(router->handleEvent(keyDownEvent(hotKey, mod)));
        EXPECT_EQ(machine->parts().keyboard->readRow(1), 0xFF) << "mod " << mod;
        runFrames(5);
        ASSERT_GT(machine->bootToReady(300), 0) << "mod " << mod;
        runFrames(10);
        EXPECT_NE(plainCode(0, machine->readyRow() + 1), 0x11) << "mod " << mod;
        router->handleEvent(keyUpEvent(SDL_SCANCODE_A));
        router->handleEvent(keyUpEvent(hotKey, mod));
    }
}

}  // namespace

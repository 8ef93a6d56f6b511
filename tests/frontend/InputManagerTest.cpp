#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/CIA1.h"
#include "board/Joystick.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/InputManager.h"
#include "frontend/Keyboard.h"
#include "frontend/UIBridge.h"
#include "monitor/MonitorController.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

const JoystickBinding kPort1Keys{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_SPACE};
const JoystickBinding kPort2Keys{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                 SDL_SCANCODE_RETURN};

bool matrixClear(const Keyboard& keyboard) {
    for (uint8_t row = 0; row < 8; ++row) {
        if (keyboard.readRow(row) != 0xFF) return false;
    }
    return true;
}

// CIA1, the keyboard and the input manager wired as the machine builder wires them, with the
// bindings of "c64.Joy1"/"c64.Joy2" applied and the host's held keys under the test's control.
class InputManagerTest : public ::testing::Test {
protected:
    InputManagerTest() {
        cia.keyboard = &keyboard;
        input.cia1 = &cia;
        input.keyboard = &keyboard;
        input.setBindingsForPort(1, kPort1Keys);
        input.setBindingsForPort(2, kPort2Keys);
        input.isHostKeyHeld = [this](int32_t scancode) { return heldKeys.count(scancode) != 0; };
    }

    // Each event a keyboard scan after the one before, as a typist's are (KeyQueue below paces faster
    // ones).
    bool press(SDL_Scancode key, uint16_t modifiers = KMOD_NONE) {
        input.machineRan(KeyEventQueue::kHoldCycles);
        return input.handleKeyEvent(keyDownEvent(key, modifiers));
    }
    bool release(SDL_Scancode key, uint16_t modifiers = KMOD_NONE) {
        input.machineRan(KeyEventQueue::kHoldCycles);
        return input.handleKeyEvent(keyUpEvent(key, modifiers));
    }
    int port(int number) const {
        const auto& joystick = input.joysticks[size_t(number - 1)];
        return joystick ? joystick->state() : -1;
    }

    Keyboard keyboard;
    CIA1 cia;
    InputManager input;
    std::unordered_set<int32_t> heldKeys;
};

TEST(JoystickPort, NewJoystickReadsIdleAndOnlyPortsOneAndTwoExist) {
    for (int number : {1, 2}) {
        Joystick joystick(number);
        EXPECT_EQ(joystick.port(), number);
        EXPECT_EQ(joystick.state(), 0xFF);
        joystick.setState(0x1EE);  // stored as given
        EXPECT_EQ(joystick.state(), 0x1EE);
    }
    for (int number : {0, 3, -1}) {
        try {
            Joystick joystick(number);
            FAIL() << "port " << number << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Port must be set to either 1 or 2!");
        }
    }
}

TEST_F(InputManagerTest, KeyboardJoysticksStartOffSoBoundKeysType) {
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_FALSE(input.portEnabled[1]);
    EXPECT_EQ(input.bindings[0], kPort1Keys);
    EXPECT_EQ(input.bindings[1], kPort2Keys);
    // Space, Return and the cursor keys are bound but reach the C64's keyboard.
    EXPECT_TRUE(press(SDL_SCANCODE_SPACE));
    EXPECT_TRUE(keyboard.isPressed(7, 4));
    EXPECT_TRUE(press(SDL_SCANCODE_RETURN));
    EXPECT_TRUE(keyboard.isPressed(0, 1));
    EXPECT_TRUE(press(SDL_SCANCODE_DOWN));
    EXPECT_TRUE(keyboard.isPressed(0, 7));
    for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN}) release(key);
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_EQ(cia.joystick1, nullptr);
    EXPECT_EQ(cia.joystick2, nullptr);
}

TEST_F(InputManagerTest, SwitchedOnPortTakesItsBoundKeysAwayFromTheKeyboard) {
    input.setJoystickAttached(1, true);
    input.setJoystickAttached(2, true);
    ASSERT_EQ(cia.joystick1, input.joysticks[0].get());
    ASSERT_EQ(cia.joystick2, input.joysticks[1].get());
    EXPECT_EQ(port(1), 0xFF);

    press(SDL_SCANCODE_W);
    press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(port(1), 0xEE);  // up and fire
    press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(port(2), 0xFB);
    EXPECT_TRUE(matrixClear(keyboard));
    // CIA1 sees port 2 on $DC00 (with no keyboard row selected).
    cia.writeRegister(0xDC02, 0x00);
    EXPECT_EQ(cia.readRegister(0xDC00) & 0x1F, 0x1B);

    release(SDL_SCANCODE_W);
    release(SDL_SCANCODE_SPACE);
    release(SDL_SCANCODE_LEFT);
    EXPECT_EQ(port(1), 0xFF);
    EXPECT_EQ(port(2), 0xFF);
    // Unbound keys still type.
    press(SDL_SCANCODE_Q);
    EXPECT_TRUE(keyboard.isPressed(7, 6));

    // Switching off unplugs and deletes the joystick.
    input.setJoystickAttached(1, false);
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_EQ(input.joysticks[0], nullptr);
    EXPECT_EQ(cia.joystick1, nullptr);
    // Ports other than 1 and 2 are ignored.
    input.setJoystickAttached(3, true);
    input.setBindingsForPort(0, kPort2Keys);
    EXPECT_EQ(input.bindings[0], kPort1Keys);
}

TEST_F(InputManagerTest, BindingConflictsResolveToTheFirstDirectionAndPortOne) {
    input.setBindingsForPort(1, JoystickBinding{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                                SDL_SCANCODE_W});
    input.setBindingsForPort(2, JoystickBinding{SDL_SCANCODE_W, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L,
                                                SDL_SCANCODE_I});
    input.setJoystickAttached(1, true);
    input.setJoystickAttached(2, true);
    press(SDL_SCANCODE_W);
    EXPECT_EQ(port(1), 0xFE);  // up only, not fire
    EXPECT_EQ(port(2), 0xFF);  // port 1 took it
    release(SDL_SCANCODE_W);
    // With port 1 off, port 2's binding of the same key applies.
    input.setJoystickAttached(1, false);
    press(SDL_SCANCODE_W);
    EXPECT_EQ(port(2), 0xFE);
}

TEST_F(InputManagerTest, UnsetBindingsCaptureNothing) {
    input.setBindingsForPort(1, JoystickBinding{});
    input.setJoystickAttached(1, true);
    EXPECT_TRUE(input.bindingMaps[0].empty());
    EXPECT_TRUE(press(SDL_SCANCODE_UNKNOWN));
    EXPECT_EQ(port(1), 0xFF);
}

TEST_F(InputManagerTest, AltJWithADigitTogglesAPortAndNeverTypes) {
    // Alt+1 without J: nothing switches, nothing is typed, yet the key is used.
    EXPECT_TRUE(press(SDL_SCANCODE_1, KMOD_LALT));
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_TRUE(press(SDL_SCANCODE_J, KMOD_LALT));
    EXPECT_TRUE(matrixClear(keyboard));

    heldKeys = {SDL_SCANCODE_J};
    EXPECT_TRUE(press(SDL_SCANCODE_1, KMOD_RALT));
    EXPECT_TRUE(input.portEnabled[0]);
    EXPECT_NE(input.joysticks[0], nullptr);
    release(SDL_SCANCODE_1, KMOD_RALT);
    EXPECT_TRUE(press(SDL_SCANCODE_2, KMOD_LALT));
    EXPECT_TRUE(input.portEnabled[1]);
    EXPECT_TRUE(press(SDL_SCANCODE_1, KMOD_LALT));
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_EQ(input.joysticks[0], nullptr);
    EXPECT_TRUE(matrixClear(keyboard));

    // A repeat never toggles; without Alt the digits type.
    EXPECT_FALSE(input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_2, KMOD_LALT, 1)));
    EXPECT_TRUE(input.portEnabled[1]);
    press(SDL_SCANCODE_2);
    EXPECT_TRUE(keyboard.isPressed(7, 3));
}

TEST_F(InputManagerTest, KeyUpGoesWhereItsKeyDownWent) {
    // Typed while the port was off, released after it was switched on: the C64 key comes back up.
    press(SDL_SCANCODE_W);
    EXPECT_TRUE(keyboard.isPressed(1, 1));
    input.setJoystickAttached(1, true);
    release(SDL_SCANCODE_W);
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_EQ(port(1), 0xFF);

    // Pressed on the joystick, port switched off and on again: the key-up does not reach the keyboard.
    press(SDL_SCANCODE_S);
    EXPECT_EQ(port(1), 0xFD);
    input.setJoystickAttached(1, false);
    input.setJoystickAttached(1, true);
    release(SDL_SCANCODE_S);
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_EQ(port(1), 0xFF);

    // Rebound while held (a loaded state): the key-up still lets go of the direction it pressed.
    press(SDL_SCANCODE_D);
    EXPECT_EQ(port(1), 0xF7);
    input.setBindingsForPort(1, JoystickBinding{SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_U, SDL_SCANCODE_L,
                                                SDL_SCANCODE_B});
    release(SDL_SCANCODE_D);
    EXPECT_EQ(port(1), 0xFF);
    EXPECT_TRUE(matrixClear(keyboard));

    // J typed, then Alt pressed: J's key-up with Alt held still releases the C64's J.
    press(SDL_SCANCODE_J);
    EXPECT_TRUE(keyboard.isPressed(4, 2));
    release(SDL_SCANCODE_J, KMOD_LALT);
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(InputManagerTest, OnlyKeyDownAndKeyUpReachTheMatrix) {
    EXPECT_FALSE(input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_A, KMOD_NONE, 1)));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_FALSE(input.handleKeyEvent(text));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(input.handleKeyEvent(motion));
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(InputManagerTest, OpenMonitorWindowTakesKeyEventsFirst) {
    std::atomic<uint8_t> paused{0};
    MonitorController monitor(&paused);
    input.monitorController = &monitor;
    monitor.open();
    EXPECT_TRUE(press(SDL_SCANCODE_A));
    EXPECT_TRUE(matrixClear(keyboard));
    monitor.close();
    press(SDL_SCANCODE_A);
    EXPECT_TRUE(keyboard.isPressed(1, 2));
}

TEST_F(InputManagerTest, ReleaseAllClearsKeyboardAndPorts) {
    input.setJoystickAttached(2, true);
    press(SDL_SCANCODE_UP);
    press(SDL_SCANCODE_A);
    press(SDL_SCANCODE_LSHIFT);
    input.releaseAll();
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_FALSE(keyboard.shiftHeld);
    EXPECT_EQ(port(2), 0xFF);
    // Key-ups after the release change nothing.
    release(SDL_SCANCODE_UP);
    release(SDL_SCANCODE_A);
    EXPECT_EQ(port(2), 0xFF);
    EXPECT_TRUE(matrixClear(keyboard));

    // Keys still waiting in the queue are dropped too: nothing typed before a reset comes after it.
    press(SDL_SCANCODE_B);
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_B));
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_C));
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_C));
    ASSERT_FALSE(input.keyQueue.empty());
    input.releaseAll();
    EXPECT_TRUE(input.keyQueue.empty());
    for (int step = 0; step < 4; ++step) {
        input.machineRan(KeyEventQueue::kHoldCycles);
        input.applyDueKeys();
        EXPECT_TRUE(matrixClear(keyboard));
    }
}

// SDL reports a key let go and pressed again within a couple of milliseconds as a repeat of a key
// still held: a repeat that soon after the press is a second press (the C64 sees the key go up and
// down again), while the host's own repeat of a held key is ignored however early it starts and
// however fast it runs.
TEST_F(InputManagerTest, ARepeatRightAfterThePressIsASecondPressAndTheHostsRepeatNothing) {
    auto at = [](SDL_Event event, uint32_t ms) {
        event.key.timestamp = ms;
        return event;
    };
    input.setJoystickAttached(2, true);
    for (const SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_RETURN}) {
        const bool stick = key == SDL_SCANCODE_RETURN;
        auto down = [&] { return stick ? port(2) == 0xEF : keyboard.isPressed(1, 2); };
        input.handleKeyEvent(at(keyDownEvent(key), 1000));
        ASSERT_TRUE(down());
        // Two quick re-presses: up, down, up, down, each held a scan.
        EXPECT_TRUE(input.handleKeyEvent(at(keyDownEvent(key, KMOD_NONE, 1), 1003)));
        EXPECT_TRUE(input.handleKeyEvent(at(keyDownEvent(key, KMOD_NONE, 1), 1005)));
        std::vector<bool> seen;
        for (int step = 0; step < 5; ++step) {
            seen.push_back(down());
            input.machineRan(KeyEventQueue::kHoldCycles);
            input.applyDueKeys();
        }
        EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true})) << SDL_GetScancodeName(key);
        // Held on: the host's repeats change nothing.
        for (const uint32_t ms : {1005u + InputManager::kQuickRepressMs, 1600u, 1633u})
            EXPECT_FALSE(input.handleKeyEvent(at(keyDownEvent(key, KMOD_NONE, 1), ms)));
        input.machineRan(KeyEventQueue::kHoldCycles);
        input.applyDueKeys();
        EXPECT_TRUE(down());
        EXPECT_TRUE(input.keyQueue.empty());
        release(key);
        EXPECT_FALSE(down());
    }
    // A keyboard set to repeat 40 ms after the press, every 5 ms: one press, held, and one release.
    input.handleKeyEvent(at(keyDownEvent(SDL_SCANCODE_B), 2000));
    for (uint32_t ms = 2040; ms < 2400; ms += 5)
        EXPECT_FALSE(input.handleKeyEvent(at(keyDownEvent(SDL_SCANCODE_B, KMOD_NONE, 1), ms))) << ms;
    EXPECT_EQ(input.keyQueue.size(), 0u);
    EXPECT_TRUE(keyboard.isPressed(3, 4));
    input.handleKeyEvent(at(keyUpEvent(SDL_SCANCODE_B), 2400));
    input.machineRan(KeyEventQueue::kHoldCycles);
    input.applyDueKeys();
    EXPECT_TRUE(matrixClear(keyboard));
    // A repeat of a key the machine does not hold (taken by a dialog, let go by a reset) is nothing.
    input.releaseAll();
    EXPECT_FALSE(input.handleKeyEvent(at(keyDownEvent(SDL_SCANCODE_B, KMOD_NONE, 1), 10)));
    EXPECT_TRUE(matrixClear(keyboard));
}

// While a file dialog has the keyboard, what is typed is the dialog's: no key-down reaches the
// machine, then or later; a key the machine already held still comes up with its key-up.
TEST_F(InputManagerTest, AnOpenFileDialogTakesTheKeyDowns) {
    press(SDL_SCANCODE_LSHIFT);
    input.setJoystickAttached(2, true);
    press(SDL_SCANCODE_LEFT);
    ASSERT_EQ(port(2), 0xFB);
    input.overlayTakesKeys = true;
    EXPECT_TRUE(press(SDL_SCANCODE_A));
    EXPECT_TRUE(press(SDL_SCANCODE_RETURN));
    EXPECT_TRUE(release(SDL_SCANCODE_A));
    EXPECT_TRUE(release(SDL_SCANCODE_LSHIFT));
    EXPECT_TRUE(release(SDL_SCANCODE_LEFT));
    EXPECT_EQ(port(2), 0xFF);
    EXPECT_TRUE(matrixClear(keyboard));
    input.overlayTakesKeys = false;
    release(SDL_SCANCODE_RETURN);
    input.machineRan(KeyEventQueue::kHoldCycles);
    input.applyDueKeys();
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_EQ(port(2), 0xFF);
    press(SDL_SCANCODE_A);
    EXPECT_TRUE(keyboard.isPressed(1, 2));
}

// A held machine takes nothing off the key queue. A page pasted into it waits whole; presses beyond
// the queue's room are refused, counted and told in the window, never dropped silently.
TEST_F(InputManagerTest, PressesBeyondAFullQueueAreToldInTheWindow) {
    std::atomic<uint8_t> paused{1};
    std::atomic<uint8_t> running{1};
    UIBridge bridge(nullptr, nullptr, &input, &paused, &running, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    for (size_t i = 0; i < KeyEventQueue::kCapacity / 2 + 3; ++i) {
        input.handleKeyEvent(keyDownEvent(i % 2 == 0 ? SDL_SCANCODE_A : SDL_SCANCODE_B));
        input.handleKeyEvent(keyUpEvent(i % 2 == 0 ? SDL_SCANCODE_A : SDL_SCANCODE_B));
    }
    // The first press went at once; the last release taken is the one of the last press taken.
    EXPECT_EQ(input.keyQueue.size(), KeyEventQueue::kCapacity + 1);
    bridge.processCommands();
    const UiStatusSnapshot shown = bridge.buildSnapshot();
    ASSERT_EQ(shown.failureMessages.size(), 1u);
    EXPECT_EQ(shown.failureMessages[0], "Typing is too far ahead of the C64: 2 key presses were not typed (" +
                                            std::to_string(KeyEventQueue::kCapacity) +
                                            " key events were already waiting for it).");
    bridge.processCommands();
    EXPECT_TRUE(bridge.buildSnapshot().failureMessages.empty());
}

TEST_F(InputManagerTest, DetachRefusedByCiaIsReportedAndTheJoystickStillGoes) {
    input.setJoystickAttached(1, true);
    cia.joystick1 = nullptr;  // CIA1 no longer holds it
    testing::internal::CaptureStdout();
    input.setJoystickAttached(1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Caught exception: ERROR: No such Joystick!\n");
    EXPECT_EQ(input.joysticks[0], nullptr);
    EXPECT_FALSE(input.portEnabled[0]);
}

TEST_F(InputManagerTest, WithoutCia1PortsDoNotSwitch) {
    InputManager loose;
    loose.setJoystickAttached(1, true);
    EXPECT_FALSE(loose.portEnabled[0]);
    EXPECT_EQ(loose.joysticks[0], nullptr);
    EXPECT_EQ(loose.bindings[0], JoystickBinding{});
    EXPECT_EQ(loose.portControllerIds[0], -1);
    EXPECT_EQ(loose.portControllerIds[1], -1);
}

// The INPT chunk: version 1, two flags, ten scancodes.
class InputStateTest : public InputManagerTest {
protected:
    std::vector<uint8_t> savedChunk() {
        StateWriter writer;
        writer.beginFile();
        input.saveState(writer);
        return writer.buffer();
    }
    // Loads `bytes` into `target` as a load that is then taken whole; `header` gets the first chunk.
    static bool loadInto(InputManager& target, std::vector<uint8_t> bytes, ChunkHeader& header) {
        StateReader reader;
        reader.loadBuffer(std::move(bytes));
        if (!reader.readHeader() || !reader.nextChunk(header) || !target.loadState(header, reader)) return false;
        target.applyLoaded();
        return true;
    }
};

TEST_F(InputStateTest, ChunkRoundTripsPortsAndBindings) {
    const JoystickBinding custom{SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_B};
    input.setBindingsForPort(2, custom);
    input.setJoystickAttached(2, true);
    const std::vector<uint8_t> bytes = savedChunk();

    Keyboard otherKeyboard;
    CIA1 otherCia;
    InputManager restored;
    restored.cia1 = &otherCia;
    restored.keyboard = &otherKeyboard;
    ChunkHeader header;
    ASSERT_TRUE(loadInto(restored, bytes, header));
    EXPECT_TRUE(header.tagIs("INPT"));
    EXPECT_EQ(header.length, 4u + 2u + 40u);
    EXPECT_FALSE(restored.portEnabled[0]);
    EXPECT_TRUE(restored.portEnabled[1]);
    EXPECT_EQ(restored.bindings[0], kPort1Keys);
    EXPECT_EQ(restored.bindings[1], custom);
    ASSERT_EQ(otherCia.joystick2, restored.joysticks[1].get());
    // The maps were rebuilt: the loaded keys drive the port.
    restored.handleKeyEvent(keyDownEvent(SDL_SCANCODE_B));
    EXPECT_EQ(restored.joysticks[1]->state(), 0xEF);
}

// A chunk read changes nothing until its load is taken; a load refused later drops it.
TEST_F(InputStateTest, ReadChunkWaitsUntilTheLoadIsTaken) {
    const std::vector<uint8_t> bothOff = savedChunk();
    input.setBindingsForPort(1, kPort2Keys);
    input.setJoystickAttached(1, true);
    input.handleKeyEvent(keyDownEvent(SDL_SCANCODE_UP));
    const Joystick* port1 = input.joysticks[0].get();
    ASSERT_EQ(port1->state(), 0xFE);

    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        StateReader reader;
        reader.loadBuffer(bothOff);
        ChunkHeader header;
        ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
        ASSERT_TRUE(input.loadState(header, reader));
        EXPECT_TRUE(input.portEnabled[0]);
        EXPECT_EQ(input.joysticks[0].get(), port1);
        EXPECT_EQ(cia.joystick1, port1);
        EXPECT_EQ(input.bindings[0], kPort2Keys);
        if (!taken) {
            input.dropLoaded();
            input.applyLoaded();  // nothing held any more
            EXPECT_EQ(input.joysticks[0].get(), port1);
            EXPECT_EQ(port1->state(), 0xFE);
            EXPECT_EQ(input.bindings[0], kPort2Keys);
            continue;
        }
        input.applyLoaded();
        EXPECT_FALSE(input.portEnabled[0]);
        EXPECT_EQ(input.joysticks[0], nullptr);
        EXPECT_EQ(cia.joystick1, nullptr);
        EXPECT_EQ(input.bindings[0], kPort1Keys);
    }
    input.handleKeyEvent(keyUpEvent(SDL_SCANCODE_UP));
}

TEST_F(InputStateTest, BadChunksChangeNothing) {
    input.setJoystickAttached(1, true);
    const std::vector<uint8_t> good = savedChunk();
    // Payload starts after the file header and the chunk's tag and length.
    const size_t payload = good.size() - 46;

    auto expectUntouched = [&](std::vector<uint8_t> bytes, const char* what) {
        CIA1 otherCia;
        InputManager fresh;
        fresh.cia1 = &otherCia;
        ChunkHeader header;
        EXPECT_FALSE(loadInto(fresh, std::move(bytes), header)) << what;
        EXPECT_FALSE(fresh.portEnabled[0]) << what;
        EXPECT_EQ(fresh.bindings[0], JoystickBinding{}) << what;
        EXPECT_TRUE(fresh.bindingMaps[0].empty()) << what;
    };

    std::vector<uint8_t> version2 = good;
    version2[payload] = 2;
    expectUntouched(version2, "version 2");

    // A chunk whose length claims only part of the bindings.
    std::vector<uint8_t> shortChunk = good;
    shortChunk.resize(good.size() - 8);
    shortChunk[payload - 4] = uint8_t(46 - 8);
    expectUntouched(shortChunk, "short chunk");

    // Another component's tag is refused without reading.
    std::vector<uint8_t> foreign = good;
    foreign[payload - 8] = 'X';
    StateReader reader;
    reader.loadBuffer(foreign);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    const size_t before = reader.position();
    InputManager fresh;
    EXPECT_FALSE(fresh.loadState(header, reader));
    EXPECT_EQ(reader.position(), before);
}

}  // namespace

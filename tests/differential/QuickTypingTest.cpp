#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "machine/MachineTestSupport.h"
#include "program/MachineComponents.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

// Host keys sent as fast as a pasting tool sends them (every event of a burst between two frames),
// typed into the machine booted on the free ROMs through the router the run loop feeds, its KERNAL
// scanning the keyboard from its timer interrupt, in both programs and both video standards.
class QuickTyping : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        machine = std::make_unique<BootedMachine>(GetParam());
        ASSERT_GT(machine->bootToReady(300), 0) << "no READY. within 300 frames";
        router = machine->parts().inputRouter.get();
        runFrames(10);
        line = machine->readyRow() + 1;
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) {
            machine->session->runFrame();
            cycles += machine->session->lastFrameCycles;
        }
    }
    void send(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& event : events) router->handleEvent(event);
    }
    // The screen codes from the start of the line below READY., without the cursor's reverse bit.
    std::vector<uint8_t> typedCodes(int count) {
        std::vector<uint8_t> codes;
        for (int i = 0; i < count; ++i) codes.push_back(machine->screenCode(i % 40, line + i / 40) & 0x7F);
        return codes;
    }
    bool matrixClear() {
        for (uint8_t row = 0; row < 8; ++row) {
            if (machine->parts().keyboard->readRow(row) != 0xFF) return false;
        }
        return true;
    }

    std::unique_ptr<BootedMachine> machine;
    InputRouter* router = nullptr;
    int line = 0;
    uint64_t cycles = 0;
};

// Shift+2 ten times in one burst gives ten quotes, whether Shift is let go after the 2 or before it
// (as pasting tools do), and a shifted key's Shift is never carried to the plain key after it.
TEST_P(QuickTyping, AShiftedKeyInOneBurstKeepsItsShiftAndOnlyItsOwn) {
    struct Case {
        const char* what;
        bool shiftLetGoFirst;
        bool plainBetween;
    };
    const Case cases[] = {{"Shift let go last", false, false},
                          {"Shift let go first", true, false},
                          {"a plain 2 after each", true, true}};
    for (const Case& c : cases) {
        std::vector<SDL_Event> burst;
        std::vector<uint8_t> expected;
        for (int i = 0; i < 10; ++i) {
            burst.push_back(keyDownEvent(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
            burst.push_back(keyDownEvent(SDL_SCANCODE_2, KMOD_LSHIFT));
            if (c.shiftLetGoFirst) burst.push_back(keyUpEvent(SDL_SCANCODE_LSHIFT));
            burst.push_back(keyUpEvent(SDL_SCANCODE_2, c.shiftLetGoFirst ? KMOD_NONE : KMOD_LSHIFT));
            if (!c.shiftLetGoFirst) burst.push_back(keyUpEvent(SDL_SCANCODE_LSHIFT));
            expected.push_back(0x22);
            if (c.plainBetween) {
                burst.push_back(keyDownEvent(SDL_SCANCODE_2));
                burst.push_back(keyUpEvent(SDL_SCANCODE_2));
                expected.push_back(0x32);
            }
        }
        send(burst);
        runFrames(int(expected.size()) * 4 + 10);
        std::vector<uint8_t> shown = typedCodes(int(expected.size()) + 1);
        EXPECT_EQ(shown.back(), 0x20) << c.what;
        shown.pop_back();
        EXPECT_EQ(shown, expected) << c.what;
        EXPECT_TRUE(matrixClear()) << c.what;
        // Return ends quote mode; Shift+Home clears the screen for the next case, typed at its top.
        send({keyDownEvent(SDL_SCANCODE_RETURN), keyUpEvent(SDL_SCANCODE_RETURN)});
        runFrames(30);
        send({keyDownEvent(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), keyDownEvent(SDL_SCANCODE_HOME, KMOD_LSHIFT),
              keyUpEvent(SDL_SCANCODE_HOME, KMOD_LSHIFT), keyUpEvent(SDL_SCANCODE_LSHIFT)});
        runFrames(10);
        line = 0;
    }
}

// 300 characters sent in one burst all reach the screen, in order, at 25 a second of machine time
// or more (the rate the README gives).
TEST_P(QuickTyping, PastedTextArrivesWholeAndInOrder) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_E, SDL_SCANCODE_1,
                                 SDL_SCANCODE_9, SDL_SCANCODE_Z, SDL_SCANCODE_SPACE, SDL_SCANCODE_M};
    const uint8_t codes[] = {0x11, 0x17, 0x05, 0x05, 0x31, 0x39, 0x1A, 0x20, 0x0D};
    std::vector<SDL_Event> burst;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 300; ++i) {
        const size_t index = size_t(i * 7 + i / 9) % std::size(keys);
        burst.push_back(keyDownEvent(keys[index]));
        burst.push_back(keyUpEvent(keys[index]));
        expected.push_back(codes[index]);
    }
    const uint64_t start = cycles;
    send(burst);
    int frames = 0;
    while (frames < 2000 && typedCodes(300) != expected) {
        runFrames(1);
        ++frames;
    }
    EXPECT_EQ(typedCodes(300), expected);
    const double seconds = double(cycles - start) / (*machine->computer->runtimeState.timing)->clockHz;
    EXPECT_GE(300.0 / seconds, 25.0) << GetParam() << ": " << frames << " frames";
    runFrames(5);
    EXPECT_TRUE(matrixClear());
    EXPECT_TRUE(machine->parts().inputManager->keyQueue.empty());
}

// A key held when the monitor opens and let go while it is open is let go on the C64: once the
// machine runs again, no key is down and the next key types after the first.
TEST_P(QuickTyping, AKeyLetGoWhileTheMonitorIsOpenIsLetGo) {
    send({keyDownEvent(SDL_SCANCODE_A)});
    runFrames(3);
    send({keyDownEvent(SDL_SCANCODE_F12), keyUpEvent(SDL_SCANCODE_F12)});
    ASSERT_TRUE(machine->session->monitorWindowOpen());
    send({keyUpEvent(SDL_SCANCODE_A)});
    runFrames(3);
    send({keyDownEvent(SDL_SCANCODE_F12), keyUpEvent(SDL_SCANCODE_F12)});
    ASSERT_FALSE(machine->session->monitorWindowOpen());
    runFrames(5);
    EXPECT_TRUE(matrixClear());
    send({keyDownEvent(SDL_SCANCODE_B), keyUpEvent(SDL_SCANCODE_B)});
    runFrames(5);
    EXPECT_EQ(typedCodes(3), (std::vector<uint8_t>{0x01, 0x02, 0x20}));
}

INSTANTIATE_TEST_SUITE_P(VideoStandards, QuickTyping, ::testing::Values("PAL", "NTSC"));

}  // namespace

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "board/Cassette.h"
#include "board/Memory.h"
#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "machine/MediaManager.h"
#include "machine/MachineTestSupport.h"
#include "machine/ProgramTestSupport.h"
#include "program/MachineComponents.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

// Holds each host key for a few frames and lets it go for a few more, slow enough for the KERNAL's
// keyboard scan to take every key once.
void typeKeys(BootedMachine& machine, const std::vector<SDL_Scancode>& keys) {
    Keyboard& keyboard = *machine.parts().keyboard;
    for (SDL_Scancode key : keys) {
        keyboard.keyDown(key);
        for (int i = 0; i < 3; ++i) machine.session->runFrame();
        keyboard.keyUp(key);
        for (int i = 0; i < 3; ++i) machine.session->runFrame();
    }
}

std::vector<uint8_t> screenRow(BootedMachine& machine, int row, int columns) {
    std::vector<uint8_t> codes;
    for (int column = 0; column < columns; ++column) codes.push_back(machine.screenCode(column, row));
    return codes;
}

// A line typed on the keyboard reaches BASIC through each program's own CIA1 and key map and
// leaves the same screen codes in both.
TEST(TypedLine, SameScreenCodesInBothPrograms) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    const int typedRow = machine.readyRow() + 1;
    typeKeys(machine, {SDL_SCANCODE_P, SDL_SCANCODE_R, SDL_SCANCODE_I, SDL_SCANCODE_N, SDL_SCANCODE_T,
                       SDL_SCANCODE_SPACE, SDL_SCANCODE_4, SDL_SCANCODE_2, SDL_SCANCODE_RETURN});
    for (int i = 0; i < 10; ++i) machine.session->runFrame();
    // The line as typed; the free BASIC has no PRINT and answers "?NOT IMPLEMENTED" after a blank
    // line, then "READY.".
    EXPECT_EQ(screenRow(machine, typedRow, 9),
              (std::vector<uint8_t>{0x10, 0x12, 0x09, 0x0E, 0x14, 0x20, 0x34, 0x32, 0x20}));
    EXPECT_EQ(screenRow(machine, typedRow + 2, 16), (std::vector<uint8_t>{0x3F, 0x0E, 0x0F, 0x14, 0x20, 0x09, 0x0D,
                                                                         0x10, 0x0C, 0x05, 0x0D, 0x05, 0x0E,
                                                                         0x14, 0x05, 0x04}));
    const std::vector<uint8_t> ready = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E};
    EXPECT_EQ(screenRow(machine, typedRow + 3, 6), ready);
}

// Ten presses of a few milliseconds each, sent all at once as a pasting tool sends them (no frame
// between a key-down and its key-up), each land on the screen in order, in PAL and NTSC: ten
// distinct letters, and ten of the same one.
TEST(TypedLine, TenQuickPressesAllLand) {
    const SDL_Scancode letters[] = {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E,
                                    SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J};
    for (const char* standard : {"PAL", "NTSC"}) {
        for (const bool same : {false, true}) {
            BootedMachine machine(standard);
            ASSERT_GT(machine.bootToReady(), 0) << standard;
            for (int i = 0; i < 10; ++i) machine.session->runFrame();
            const int row = machine.readyRow() + 1;
            InputRouter& router = *machine.parts().inputRouter;
            std::vector<uint8_t> expected;
            for (int i = 0; i < 10; ++i) {
                const SDL_Scancode key = same ? SDL_SCANCODE_A : letters[i];
                router.handleEvent(keyDownEvent(key));
                router.handleEvent(keyUpEvent(key));
                expected.push_back(uint8_t(1 + (key - SDL_SCANCODE_A)));
            }
            for (int i = 0; i < 60; ++i) machine.session->runFrame();
            std::vector<uint8_t> typed = screenRow(machine, row, 11);
            for (uint8_t& code : typed) code &= 0x7F;  // the cursor's reverse bit
            expected.push_back(0x20);
            EXPECT_EQ(typed, expected) << standard << (same ? " same key" : " distinct keys");
            for (uint8_t matrixRow = 0; matrixRow < 8; ++matrixRow)
                EXPECT_EQ(machine.parts().keyboard->readRow(matrixRow), 0xFF);
        }
    }
}

// A T64 named with --tape is held back until the power-on routine is done, then copied and RUN is
// typed for it: the program runs in both programs.
TEST(TypedLine, TapeT64NamedAtStartRunsInBothPrograms) {
    BootedMachine machine("PAL");
    MediaManager& media = *machine.parts().mediaManager;
    // 10 POKE 1024,24 : the program's mark on the screen ("X" in the top left corner).
    const std::vector<uint8_t> prg = {0x01, 0x08, 0x0E, 0x08, 0x0A, 0x00, 0x97, 0x31, 0x30, 0x32,
                                      0x34, 0x2C, 0x32, 0x34, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> image = program_images::asT64(prg);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brinvale-typed-line-" + std::to_string(::getpid()) + ".t64");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    media.tapeAttached = true;
    media.tapePath = path.string();
    media.bootAttachedMedia();
    for (int pass = 0; pass < 400 && machine.screenCode(0, 0) != 24; ++pass) machine.pass();
    std::filesystem::remove(path);
    EXPECT_EQ(machine.parts().memory->dmaRead(0x0805), 0x97);
    EXPECT_EQ(machine.screenCode(0, 0), 24);
}

}  // namespace

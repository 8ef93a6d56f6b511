#pragma once

// The file dialogs worked from the keyboard alone, in the real window: the journeys both programs'
// window tests take (tests/machine/MenuWindowTest.cpp, tests/early/MenuWindowTest.cpp).

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "board/Memory.h"
#include "frontend/Keyboard.h"
#include "tests/machine/WindowOverlay.h"

// Nothing typed into a dialog reached the C64: after a few frames of running, no key is down and the
// line below READY. is still empty.
inline void expectNothingTypedIntoTheC64(WindowOverlay& overlay, int line) {
    for (int i = 0; i < 10; ++i) overlay.frame();
    const Keyboard& keyboard = *overlay.parts().keyboard;
    for (uint8_t row = 0; row < 8; ++row) EXPECT_EQ(keyboard.readRow(row), 0xFF) << "row " << int(row);
    const Memory& memory = *overlay.parts().memory;
    for (int column = 0; column < 40; ++column)
        EXPECT_EQ(memory.ram[size_t(0x0400 + line * 40 + column)] & 0x7F, 0x20) << "column " << column;
}

// Ctrl+S opens the save dialog with the keyboard in its name field; a name typed in one burst (a
// mistake put right with Backspace inside it) lands whole and Return saves. Ctrl+L and the name
// typed without its extension load the state back. Host text input stays on while a dialog is open.
inline void stateSavedAndLoadedByName(WindowOverlay& overlay, const std::filesystem::path& dir) {
    EmulatorUI& ui = *overlay.parts().emulatorUI;
    Memory& memory = *overlay.parts().memory;
    for (int i = 0; i < 120 && overlay.readyLine() < 0; ++i) overlay.frame();
    const int line = overlay.readyLine() + 1;
    ASSERT_GT(line, 0) << "no READY.";
    memory.pokeRam(0xC123, 0x77);
    overlay.pushCtrl(SDL_SCANCODE_S);
    overlay.frame();
    ASSERT_TRUE(ui.fileDialogIsOpen());
    overlay.pushTyped("statx");
    overlay.pushTap(SDL_SCANCODE_BACKSPACE);
    overlay.pushTyped("e1");
    overlay.settle();
    for (int i = 0; i < 3; ++i) {
        overlay.frame();
        EXPECT_TRUE(SDL_IsTextInputActive()) << "pass " << i;
    }
    EXPECT_EQ(ui.files.fileBrowser.saveName, "state1");
    overlay.pushTap(SDL_SCANCODE_RETURN);
    overlay.settle();
    EXPECT_FALSE(ui.fileDialogIsOpen());
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_TRUE(std::filesystem::exists(dir / "state1.sav"));

    memory.pokeRam(0xC123, 0x00);
    overlay.pushCtrl(SDL_SCANCODE_L);
    overlay.frame();
    ASSERT_TRUE(ui.fileDialogIsOpen());
    overlay.pushTyped("state1");
    overlay.pushTap(SDL_SCANCODE_RETURN);
    overlay.settle();
    EXPECT_FALSE(ui.fileDialogIsOpen());
    EXPECT_EQ(memory.dmaRead(0xC123), 0x77);
    EXPECT_TRUE(ui.pendingFailures().empty()) << ui.pendingFailures().front();
    expectNothingTypedIntoTheC64(overlay, line);
}

// File -> Disk -> Drive 8 -> Create Blank Disk -> D64 with the pointer, then the name typed and
// Return: the blank image is made under that name. Without a drive ROM (the free ROMs have none) it is
// made all the same, and the window says it is in no drive. Its messages are the keyboard's: a key
// typed while one is shown stays off the C64, and Return answers each.
inline void blankDiskUnderATypedName(WindowOverlay& overlay, const std::filesystem::path& dir) {
    EmulatorUI& ui = *overlay.parts().emulatorUI;
    for (int i = 0; i < 120 && overlay.readyLine() < 0; ++i) overlay.frame();
    const int line = overlay.readyLine() + 1;
    ASSERT_GT(line, 0) << "no READY.";
    ASSERT_TRUE(overlay.choose({"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}));
    ASSERT_TRUE(ui.fileDialogIsOpen());
    overlay.pushTyped("blank1");
    overlay.pushTap(SDL_SCANCODE_RETURN);
    overlay.settle();
    for (int i = 0; i < 3; ++i) overlay.frame();
    EXPECT_FALSE(ui.fileDialogIsOpen());
    ASSERT_TRUE(std::filesystem::exists(dir / "blank1.d64"));
    EXPECT_EQ(std::filesystem::file_size(dir / "blank1.d64"), 174848u);
    bool told = false;
    for (const std::string& message : ui.pendingFailures())
        told = told || message.find("the blank disk '" + (dir / "blank1.d64").string() + "' was made but is in no drive") !=
                           std::string::npos;
    EXPECT_TRUE(told);

    const size_t messages = ui.pendingFailures().size();
    for (int i = 0; i < 3; ++i) overlay.frame();
    ASSERT_TRUE(ui.takesKeyboard()) << "no message box shown";
    overlay.pushTap(SDL_SCANCODE_A);
    overlay.settle();
    for (size_t answered = 1; answered <= messages; ++answered) {
        overlay.pushTap(SDL_SCANCODE_RETURN);
        overlay.settle();
        for (int i = 0; i < 3; ++i) overlay.frame();
        EXPECT_EQ(ui.pendingFailures().size(), messages - answered);
    }
    EXPECT_FALSE(ui.takesKeyboard());
    expectNothingTypedIntoTheC64(overlay, line);
}

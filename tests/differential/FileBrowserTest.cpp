#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/OverlayDriver.h"

namespace fs = std::filesystem;

namespace {

TEST(FileBrowserBothBuilds, UpKeepsOrEmptiesTheTypedName) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "sub");
    EmulatorUI ui;
    ui.files.openCreateDiskDialog(8, 1);
    ui.files.fileBrowser.currentDirectory = dir.path() / "sub";
    ui.files.fileBrowser.saveName = "typed";
    ui.files.goUp();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path());
#ifdef BRINVALE_EARLY
    EXPECT_EQ(ui.files.fileBrowser.saveName, "typed");
#else
    EXPECT_TRUE(ui.files.fileBrowser.saveName.empty());
#endif
}

TEST(FileBrowserBothBuilds, DoubleClickInTheStateSaveBrowserFillsTheNameOrSaves) {
    ScratchDir dir;
    std::ofstream(dir.path() / "snap.sav") << "data";
    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = dir.path();
    ui.files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
    ui.files.doubleClickEntry(dir.path() / "snap.sav", false);
    const std::vector<UiAction> taken = ui.takeActions();
#ifdef BRINVALE_EARLY
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_EQ(ui.files.fileBrowser.saveName, "snap.sav");
#else
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::SaveState));
    EXPECT_EQ(taken[0].path, (dir.path() / "snap.sav").string());
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
#endif
}

// A dialog that asks for a name opens with the keyboard in its name field (text typed before the
// field has it waits); Return does what "Save" does, and after a refusal the field has the keyboard
// again, its name selected, for the name to be put right with the usual editing keys.
TEST(FileBrowserBothBuilds, ANameTypedIntoAFreshDialogAndReturnSaveIt) {
    ScratchDir dir;
    std::ofstream(dir.path() / "old.d64") << "x";
    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = dir.path();
    HeadlessOverlay overlay(ui);
    ImGuiIO& io = ImGui::GetIO();
    ui.files.openCreateDiskDialog(8, 1);
    EXPECT_TRUE(ui.textFieldTakingKeyboard());
    overlay.frame();
    EXPECT_TRUE(ui.textFieldTakingKeyboard());
    overlay.frame();
    EXPECT_FALSE(ui.textFieldTakingKeyboard());
    io.AddInputCharactersUTF8("old");
    overlay.frame();
    EXPECT_EQ(ui.files.fileBrowser.saveName, "old");
    overlay.press(ImGuiKey_Enter);
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, EmulatorUI::kExistsMessage);
    EXPECT_TRUE(ui.files.fileDialogIsOpen());
    for (int i = 0; i < 3; ++i) overlay.frame();
    EXPECT_FALSE(ui.textFieldTakingKeyboard());
    // The refused name is selected: End keeps it and puts the cursor after it, Backspace works there.
    overlay.press(ImGuiKey_End);
    overlay.press(ImGuiKey_Backspace);
    io.AddInputCharactersUTF8("new");
    overlay.frame();
    EXPECT_EQ(ui.files.fileBrowser.saveName, "olnew");
    overlay.press(ImGuiKey_Enter);
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::CreateDisk));
    EXPECT_EQ(taken[0].path, (dir.path() / "olnew.d64").string());
    EXPECT_FALSE(ui.files.fileDialogIsOpen());
}

// An open dialog takes a typed name too: with or without the one extension it opens, Return opens it;
// a name that names nothing is refused there, before any loader is asked.
TEST(FileBrowserBothBuilds, AnOpenDialogOpensATypedName) {
    ScratchDir dir;
    std::ofstream(dir.path() / "snap.sav") << "x";
    for (const char* typed : {"snap", "snap.sav", "nothing"}) {
        EmulatorUI ui;
        ui.files.fileBrowser.currentDirectory = dir.path();
        HeadlessOverlay overlay(ui);
        ui.openLoadStateDialog();
        overlay.frame();
        overlay.frame();
        ImGui::GetIO().AddInputCharactersUTF8(typed);
        overlay.frame();
        overlay.press(ImGuiKey_Enter);
        const std::vector<UiAction> taken = ui.takeActions();
        if (std::string(typed) == "nothing") {
            EXPECT_TRUE(taken.empty());
            EXPECT_TRUE(ui.files.fileDialogIsOpen());
            EXPECT_EQ(ui.files.fileBrowser.errorMessage, FileDialog::kMissingMessage);
            continue;
        }
        ASSERT_EQ(taken.size(), 1u) << typed;
        EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::LoadState)) << typed;
        EXPECT_EQ(taken[0].path, (dir.path() / "snap.sav").string()) << typed;
        EXPECT_FALSE(ui.files.fileDialogIsOpen()) << typed;
    }
}

// After a click on a row the name field takes the keyboard back when something is typed (not before:
// a double-click on the row may follow), and what is typed waits for it meanwhile.
TEST(FileBrowserBothBuilds, AfterARowClickTypingGoesToTheNameField) {
    ScratchDir dir;
    std::ofstream(dir.path() / "a.d64") << "x";
    std::ofstream(dir.path() / "b.d64") << "x";
    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = dir.path();
    HeadlessOverlay overlay(ui);
    ui.files.openDiskDialog(8, 1);
    overlay.frame();
    ASSERT_TRUE(overlay.hoverRow("Select D64 Image (1541)", 1, "b.d64"));
    overlay.click();
    EXPECT_EQ(ui.files.fileBrowser.selectedName, "b.d64");
    for (int i = 0; i < 30; ++i) overlay.frame();
    EXPECT_TRUE(ui.textFieldTakingKeyboard());
    // Typing waits (the run loop says so before each frame): the field takes the keyboard.
    ui.noteTypingWaits(true);
    int frames = 0;
    while (ui.textFieldTakingKeyboard() && frames < 10) {
        overlay.frame();
        ++frames;
    }
    EXPECT_LT(frames, 10);
    ui.noteTypingWaits(false);
    // The field selects its text when it takes the keyboard: what is typed replaces the clicked name.
    ImGui::GetIO().AddInputCharactersUTF8("a.d64");
    overlay.frame();
    EXPECT_EQ(ui.files.fileBrowser.selectedName, "a.d64");
    overlay.press(ImGuiKey_Enter);
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].path, (dir.path() / "a.d64").string());
}

}  // namespace

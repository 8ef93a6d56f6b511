/*
 * Tests the file dialog by calling its handlers directly. Opening a dialog sets its purpose and
 * allowed extensions; clicks, pressSave or acceptPath then queue a UiAction, which takeActions
 * hands over and removes, or leave an error message with the dialog open. Two clicks on one row
 * are joined through lastClickedName and lastClickTime, which are cleared once a double click is
 * used up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/diagnostics/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMs = 1000000;

// The browser over a scratch directory, with a clock the test moves by hand.
class EarlyFileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui.files.fileBrowser.currentDirectory = dir.path();
        ui.files.fileBrowser.now = [this] { return clock; };
    }
    // The temporary stream closes at the end of the statement, so the file is complete when touch
    // returns. It creates no directories: for "sub/notes.txt", "sub" must exist first, and a
    // failed open would pass silently.
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << "data"; }
    // Clicks a row `afterMs` milliseconds (plus `extraNs`) after the previous click.
    void clickAfter(int64_t afterMs, const std::string& name, bool directory, int64_t extraNs = 0) {
        clock += afterMs * kMs + extraNs;
        ui.files.clickEntry(name, directory);
    }

    ScratchDir dir;
    EmulatorUI ui;
    // Starts above 0, the value lastClickTime has when no click is pending, so a recorded click
    // can be told from a cleared one.
    int64_t clock = 1000 * kMs;
};

TEST_F(EarlyFileBrowserTest, TwoClicksOnOneRowAreADoubleClickUpTo500WholeMilliseconds) {
    fs::create_directory(dir.path() / "sub");
    struct Case {
        int64_t ms;
        int64_t extraNs;
        bool entered;
    };
    // The gap is cut down to whole milliseconds before the comparison: 500 ms plus 999999 ns still
    // counts as 500 and enters the directory, while 501 ms does not.
    const Case cases[] = {{0, 0, true}, {500, 0, true}, {500, 999999, true}, {501, 0, false}, {2000, 0, false}};
    for (const Case& c : cases) {
        // Opening must also forget the pending click. After the 501 ms case "sub" is still armed,
        // and the next case clicks it 10 ms later, which would otherwise count as a double click.
        ui.files.openFileDialog("Select D64 Image (1541)", {".d64"}, uint32_t(UiActionKind::InsertDisk));
        // An earlier case may have entered "sub", so each one starts again from the scratch
        // directory.
        ui.files.fileBrowser.currentDirectory = dir.path();
        clickAfter(10, "sub", true);
        clickAfter(c.ms, "sub", true, c.extraNs);
        const fs::path expected = c.entered ? dir.path() / "sub" : dir.path();
        EXPECT_EQ(ui.files.fileBrowser.currentDirectory, expected) << c.ms << " ms + " << c.extraNs << " ns";
        if (c.entered) {
            EXPECT_TRUE(ui.files.fileBrowser.lastClickedName.empty());
            EXPECT_EQ(ui.files.fileBrowser.lastClickTime, 0);
        } else {
            // The late click arms the next one instead.
            EXPECT_EQ(ui.files.fileBrowser.lastClickedName, "sub");
            EXPECT_EQ(ui.files.fileBrowser.lastClickTime, clock);
        }
    }
}

TEST_F(EarlyFileBrowserTest, ThreeQuickClicksAreADoubleClickThenASingleOne) {
    touch("game.d64");
    ui.files.openFileDialog("Select D64 Image (1541)", {".d64"}, uint32_t(UiActionKind::InsertDisk));
    // Set after opening, as values other than 8 and 1, so the queued action shows that it takes
    // them from the dialog.
    ui.files.dialogDrive = 9;
    ui.files.dialogDriveModel = 2;
    clickAfter(0, "game.d64", false);
    clickAfter(100, "game.d64", false);
    std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::InsertDisk));
    EXPECT_EQ(taken[0].path, (dir.path() / "game.d64").string());
    EXPECT_EQ(taken[0].drive, 9);
    EXPECT_EQ(taken[0].driveModel, 2);
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);

    ui.files.openFileDialog("Select D64 Image (1541)", {".d64"}, uint32_t(UiActionKind::InsertDisk));
    clickAfter(0, "game.d64", false);
    clickAfter(100, "other", false);  // another row: only moves the highlight
    // Only 200 ms after the first click on this row, but the click on "other" has replaced the
    // remembered name, so this counts as a first click again.
    clickAfter(100, "game.d64", false);
    EXPECT_TRUE(ui.takeActions().empty());
    EXPECT_EQ(ui.files.fileBrowser.selectedName, "game.d64");
    clickAfter(100, "game.d64", false);  // the double click
    // The double click cleared the remembered row, so this one cannot pair with it and accept the
    // file twice. It is recorded even though the file has just been accepted.
    clickAfter(100, "game.d64", false);  // and a new single click
    EXPECT_EQ(ui.takeActions().size(), 1u);
    EXPECT_EQ(ui.files.fileBrowser.lastClickedName, "game.d64");
    EXPECT_EQ(ui.files.fileBrowser.lastClickTime, clock);
}

TEST_F(EarlyFileBrowserTest, ParentRowAndDisallowedFiles) {
    fs::create_directory(dir.path() / "sub");
    touch("sub/notes.txt");
    ui.files.openFileDialog("Load Program", {".prg"}, uint32_t(UiActionKind::LoadProgram));
    ui.files.fileBrowser.currentDirectory = dir.path() / "sub";
    // A marker that shows when the selection changes: one click on ".." leaves it, and going up
    // clears it.
    ui.files.fileBrowser.selectedName = "kept";
    clickAfter(0, "..", true);  // a single click on ".." only records it
    EXPECT_EQ(ui.files.fileBrowser.selectedName, "kept");
    EXPECT_EQ(ui.files.fileBrowser.lastClickedName, "..");
    clickAfter(300, "..", true);
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path());
    EXPECT_TRUE(ui.files.fileBrowser.selectedName.empty());

    ui.files.fileBrowser.currentDirectory = dir.path() / "sub";
    // A double click on a file with the wrong extension is refused at acceptance: the message
    // appears, the dialog stays open and nothing is queued.
    clickAfter(0, "notes.txt", false);
    clickAfter(10, "notes.txt", false);
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_TRUE(ui.takeActions().empty());
}

TEST_F(EarlyFileBrowserTest, OpenModeListsDirectoriesAndAllowedFilesOnly) {
    fs::create_directory(dir.path() / "zdir");
    touch("b.D64");
    touch("a.d64");
    touch("notes.txt");
    touch(".d64");
    ui.files.openFileDialog("Select D64 Image (1541)", {".d64"}, uint32_t(UiActionKind::InsertDisk));
    std::vector<std::string> shown;
    for (const FileBrowserEntry& entry : ui.files.readDirectory()) {
        if (entry.directory || ui.files.isAllowedName(entry.name)) shown.push_back(entry.name + (entry.directory ? "/" : ""));
    }
    // Directories come first, though "zdir" sorts after the files by name. The extension matches
    // in either case, and a file named just ".d64" is left out.
    EXPECT_EQ(shown, (std::vector<std::string>{"zdir/", "a.d64", "b.D64"}));
}

TEST_F(EarlyFileBrowserTest, SaveAppendsTheOnlyExtensionAndRefusesWhatItMayNot) {
    ui.files.openCreateDiskDialog(8, 1);
    // With one allowed extension the missing ending is added, so "work" becomes "work.d64".
    ui.files.fileBrowser.saveName = "work";
    ui.files.pressSave();
    std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].path, (dir.path() / "work.d64").string());

    // With two extensions nothing is appended, so the bare name is not allowed.
    ui.files.openSaveDialog("Create", {".d64", ".d71"}, uint32_t(UiActionKind::CreateDisk), false);
    ui.files.fileBrowser.saveName = "work";
    ui.files.pressSave();
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, "File type not allowed for this action.");

    touch("old.d64");
    ui.files.openCreateDiskDialog(8, 1);
    ui.files.fileBrowser.saveName = "old.d64";
    ui.files.pressSave();
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, "File already exists. Choose a different name.");
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    // The first action was already taken, so an empty list here covers both refused saves.
    EXPECT_TRUE(ui.takeActions().empty());
}

TEST_F(EarlyFileBrowserTest, UpAtTheRootStaysAndForgetsThePendingClick) {
    ui.files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
    // The root is its own parent, so going up cannot change the directory, but the rest of the
    // clean-up must still happen.
    ui.files.fileBrowser.currentDirectory = "/";
    ui.files.fileBrowser.saveName = "typed";
    // Clicking a directory arms the double click but leaves the typed save name alone, unlike
    // clicking a file, whose name replaces it in the cancel test.
    clickAfter(0, "etc", true);
    // Set after the click, so that goUp is what has to clear it.
    ui.files.fileBrowser.errorMessage = "old";
    ui.files.goUp();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, fs::path("/"));
    EXPECT_TRUE(ui.files.fileBrowser.selectedName.empty());
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());
    EXPECT_TRUE(ui.files.fileBrowser.lastClickedName.empty());
    EXPECT_EQ(ui.files.fileBrowser.lastClickTime, 0);
    EXPECT_EQ(ui.files.fileBrowser.saveName, "typed");
}

TEST_F(EarlyFileBrowserTest, CancelForgetsOnlyThePendingClickAndAcceptingCarriesNoDriveForOtherPurposes) {
    ui.files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
    ui.files.fileBrowser.saveName = "typed";
    clickAfter(0, "a.sav", false);
    ui.files.cancelDialog();
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_EQ(ui.files.fileBrowser.saveName, "a.sav");
    EXPECT_EQ(ui.files.fileBrowser.selectedName, "a.sav");
    EXPECT_TRUE(ui.files.fileBrowser.lastClickedName.empty());

    ui.files.openFileDialog("Load Program", {".prg"}, uint32_t(UiActionKind::LoadProgram));
    ui.files.dialogDrive = 9;
    ui.files.dialogDriveModel = 3;
    // No x.prg is created, so the path is queued without the file having to exist. The action
    // carries drive 8 and model 1, not the dialog's 9 and 3, because loading a program does not
    // use the dialog's drive.
    ui.files.acceptPath(dir.path() / "x.prg");
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::LoadProgram));
    EXPECT_EQ(taken[0].drive, 8);
    EXPECT_EQ(taken[0].driveModel, 1);
}

}  // namespace

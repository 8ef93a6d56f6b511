#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/diagnostics/ScratchDir.h"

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

}  // namespace

/*
 * Checks the overlay's logic without drawing anything: a test sets fields or calls the methods
 * behind the menus and dialogs, then reads back what they left. Requests end up as UiAction
 * entries in a queue that takeActions empties, so a test takes them once and inspects the result.
 * The browser tests run on real files in a scratch directory and share the fileBrowser state, in
 * which an opener must set the request before a press, click or activation can post it. Status
 * travels the other way, from publishStatus into the copies that the overlay reads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/diagnostics/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Only the last component of the path counts, and within it only the text from the last dot on.
// Letter case is ignored on both sides, so ".D64" in the list accepts "game.d64". An empty list
// accepts everything, even an empty path.
TEST(OverlayHelpers, AllowedExtensionsByTheLastDotOfTheName) {
    struct Case {
        std::vector<std::string> allowed;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {{".d64"}, "GAME.D64", true},
        {{".d64"}, "/some/dir.x/game.d64", true},
        {{".D64"}, "game.d64", true},
        {{".d64", ".d71"}, "disk.D71", true},
        {{".d64"}, "game.d6", false},
        {{".d64"}, "game", false},
        {{".d64"}, ".d64", false},  // a hidden file's name, not an extension
        {{".d64"}, "dir.d64/game", false},
        {{".d64"}, "game.d64.txt", false},
        {{".sav"}, "snap.", false},
        {{}, "anything", true},
        {{}, "", true},
    };
    EmulatorUI ui;
    for (const Case& c : cases) {
        ui.files.fileBrowser.extensions = c.allowed;
        EXPECT_EQ(ui.files.isAllowedExtension(c.path), c.expected) << c.path;
    }
}

// Bytewise order puts "B" (0x42) before "a" (0x61), and the name starting with byte 0xC3 after all
// the ASCII names. A locale-aware or case-blind comparison would break this list.
TEST(OverlayHelpers, ListingPutsDirectoriesAndLinksToThemFirstThenNamesBytewise) {
    ScratchDir dir;
    for (const char* name : {"abcd", "abc", "B", "a", "\xC3\xA9t\xC3\xA9"}) std::ofstream(dir.path() / name) << "x";
    fs::create_directory(dir.path() / "zdir");
    fs::create_directory(dir.path() / "Adir");
    // A link is grouped by its target: mlink sorts among the directories, between Adir and zdir,
    // while flink sorts among the files.
    fs::create_directory_symlink(dir.path() / "zdir", dir.path() / "mlink");
    fs::create_symlink(dir.path() / "abc", dir.path() / "flink");
    // The target does not exist, so asking for its type fails. The entry must still be listed, as
    // a non-directory, and must not leave an error message.
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");

    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = dir.path();
    std::vector<std::string> names;
    for (const FileBrowserEntry& entry : ui.files.readDirectory()) names.push_back(entry.name);
    const std::vector<std::string> expected = {"Adir", "mlink", "zdir", "B", "a", "abc", "abcd", "dangling",
                                               "flink", "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());

    // The comparison has to be a strict ordering to be usable for sorting: an entry is not less
    // than itself, and a prefix such as "abc" comes before "abcd". The directory test outranks the
    // name, so zdir precedes abc.
    const fs::directory_entry abc(dir.path() / "abc"), abcd(dir.path() / "abcd"), zdir(dir.path() / "zdir");
    EXPECT_TRUE(directoryEntryLess(abc, abcd));
    EXPECT_FALSE(directoryEntryLess(abcd, abc));
    EXPECT_FALSE(directoryEntryLess(abc, abc));
    EXPECT_TRUE(directoryEntryLess(zdir, abc));
}

DriveSnapshot drive(int32_t number, bool present, int32_t model, bool disk = false) {
    DriveSnapshot entry;
    entry.driveNumber = number;
    entry.present = present;
    entry.driveModel = model;
    entry.diskPresent = disk;
    return entry;
}

// Entries that are not present are skipped even when their number matches. In six, drive 8 is
// first listed as absent with model 1, so the later present entry supplies model 2. Drive 9 is
// present twice and the first one wins, giving model 2 and no disk. Without a match the answers
// are 0 and false, and a present drive can also have model 0, as drive 10 does.
TEST(OverlayHelpers, DriveModelAndDiskOfTheFirstPresentEntryWithThatNumber) {
    UiStatusSnapshot two;
    two.drives = {drive(8, true, 3, true), drive(9, false, 2, true)};
    UiStatusSnapshot six;
    six.drives = {drive(8, false, 1, true), drive(9, true, 2), drive(10, true, 0, true),
                  drive(11, true, 1),       drive(8, true, 2, true), drive(9, true, 3)};
    struct Case {
        const UiStatusSnapshot* shown;
        int32_t number;
        int32_t model;
        bool disk;
    };
    const Case cases[] = {
        {&two, 8, 3, true},  {&two, 9, 0, false}, {&two, 10, 0, false}, {&six, 8, 2, true},
        {&six, 9, 2, false}, {&six, 10, 0, true}, {&six, 11, 1, false}, {&six, 12, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveMenus::driveModelOf(*c.shown, c.number), c.model) << c.number;
        EXPECT_EQ(DriveMenus::driveHasDisk(*c.shown, c.number), c.disk) << c.number;
    }
    // Models 1 to 3 pass through; values on either side of that range become 0.
    for (int32_t value : {-1, 0, 4, 99}) EXPECT_EQ(DriveMenus::normalizeDriveModel(value), 0);
    for (int32_t value : {1, 2, 3}) EXPECT_EQ(DriveMenus::normalizeDriveModel(value), value);
}

TEST(OverlayQueue, PostingBuildsActionsFromTheDefaultsAndKeepsOrder) {
    EmulatorUI ui;
    std::string path = "/tmp/disk.d71";
    ui.actions.postAction(UiActionKind::InsertDisk, path, 9, 2);
    // The call empties the caller's string, so a caller that still needs the path must copy it
    // beforehand.
    EXPECT_TRUE(path.empty());
    ui.actions.postEjectDisk(10);
    ui.postPressCartridgeButton(1);
    ui.actions.postSetCartridgeSwitch(2, 1);
    ui.ide64.postIde64Load(1, "hd.img", true);
    ui.ide64.postIde64Create(0, "new.hdd", 65536);
    ui.ide64.postIde64Save(1);
    ui.ide64.postIde64Eject(0);
    ui.actions.postSetReuSize(8);
    ui.actions.postAction(UiActionKind::ColdReset);

    const std::vector<UiAction> taken = ui.takeActions();
    // Taking hands over the whole queue, so a second call finds nothing and no action is carried
    // out twice.
    EXPECT_TRUE(ui.takeActions().empty());
    // Fatal on purpose: the loop below indexes expected by taken's size, and an extra action would
    // read past its end.
    ASSERT_EQ(taken.size(), 10u);
    // Joins the fields in a fixed order, so one string comparison also catches a field that should
    // have kept its default. An empty path shows as two spaces in a row.
    auto fields = [](const UiAction& a) {
        return std::to_string(a.kind) + " " + std::to_string(a.drive) + " " + std::to_string(a.driveModel) + " " +
               a.path + " " + std::to_string(a.ide64Unit) + " " + std::to_string(a.ide64Size) + " " +
               std::to_string(a.readOnly) + " " + std::to_string(a.buttonId) + " " + std::to_string(a.switchIndex) +
               " " + std::to_string(a.switchPosition) + " " + std::to_string(a.reuSizeCode);
    };
    // The first number is the numeric value of the kind, so renumbering UiActionKind fails here.
    // Unset fields show drive 8, model 1 and zeros. For example, "19 8 1 hd.img 1 0 1 0 0 0 0" is
    // kind 19 with the default drive and model, unit 1, size 0 and read-only set.
    const char* expected[] = {
        "7 9 2 /tmp/disk.d71 0 0 0 0 0 0 0", "14 10 1  0 0 0 0 0 0 0",     "17 8 1  0 0 0 1 0 0 0",
        "18 8 1  0 0 0 0 2 1 0",             "19 8 1 hd.img 1 0 1 0 0 0 0", "20 8 1 new.hdd 0 65536 0 0 0 0 0",
        "21 8 1  1 0 0 0 0 0 0",             "22 8 1  0 0 0 0 0 0 0",       "38 8 1  0 0 0 0 0 0 8",
        "3 8 1  0 0 0 0 0 0 0",
    };
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(fields(taken[i]), expected[i]) << i;
}

TEST(OverlayQueue, FailureMessagesWaitInOrderUntilAcknowledged) {
    EmulatorUI ui;
    // These are the values the overlay shows before any status has been published.
    EXPECT_TRUE(ui.statusCopy().pal);
    EXPECT_TRUE(ui.statusCopy().sid8580);
    EXPECT_EQ(ui.statusCopy().pad2Name, "None");
    UiStatusSnapshot first;
    first.failureMessages = {"one", "two"};
    ui.publishStatus(first);
    // A snapshot without messages must not wipe the ones still waiting. If publishing simply
    // replaced the list, only "three" would be left at the end.
    ui.publishStatus(UiStatusSnapshot{});
    UiStatusSnapshot second;
    second.failureMessages = {"three"};
    ui.publishStatus(second);
    EXPECT_EQ(ui.pendingFailures(), (std::vector<std::string>{"one", "two", "three"}));
}

// ---- The file browser, in a scratch directory ----

class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui.files.fileBrowser.currentDirectory = dir.path();
        startDirectory = fs::current_path();
    }
    // Browsing must move only the browser's own directory. The working directory belongs to the
    // whole process, and changing it would alter how relative paths resolve elsewhere.
    void TearDown() override { EXPECT_EQ(fs::current_path(), startDirectory); }

    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // A name with a subdirectory needs that directory to exist already.
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << "data"; }
    // Reading the directory can also set the browser's errorMessage, so tests call this before
    // they check that text.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const FileBrowserEntry& entry : ui.files.readDirectory()) names.push_back(entry.name);
        return names;
    }

    ScratchDir dir;
    EmulatorUI ui;
    fs::path startDirectory;
};

TEST_F(FileBrowserTest, CreateDialogPostsTheNamedImageWithDriveAndModel) {
    ui.files.openCreateDiskDialog(9, 1);
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_EQ(ui.files.fileBrowser.title, "Create Blank D64 Image (1541)");
    // The name has no extension; the dialog adds the one for the model, which turns "work" into
    // "work.d64".
    ui.files.fileBrowser.saveName = "work";
    ui.files.pressSave();
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::CreateDisk));
    EXPECT_EQ(taken[0].path, (dir.path() / "work.d64").string());
    EXPECT_EQ(taken[0].drive, 9);
    EXPECT_EQ(taken[0].driveModel, 1);
}

TEST_F(FileBrowserTest, CreateDialogRefusesAWrongTypeAndAnExistingImage) {
    touch("old.d64");
    struct Case {
        const char* name;
        const char* message;
    };
    // "old" is refused because the extension is added before the check for an existing file, so it
    // collides with old.d64. A refusal keeps the dialog open and posts nothing.
    const Case cases[] = {{"work.txt", EmulatorUI::kNotAllowedMessage},
                          {"old.d64", EmulatorUI::kExistsMessage},
                          {"old", EmulatorUI::kExistsMessage}};
    for (const Case& c : cases) {
        ui.files.openCreateDiskDialog(8, 1);
        ui.files.fileBrowser.saveName = c.name;
        ui.files.pressSave();
        EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen) << c.name;
        EXPECT_EQ(ui.files.fileBrowser.errorMessage, c.message) << c.name;
    }
    EXPECT_TRUE(ui.takeActions().empty());
}

TEST_F(FileBrowserTest, StateDialogReplacesAnExistingSaveByNameOrDoubleClick) {
    touch("snap.sav");
    // The final argument, true, lets the dialog accept a file that already exists, which the
    // create dialog refuses.
    ui.files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
    ui.files.fileBrowser.saveName = "snap.sav";
    ui.files.pressSave();
    ui.files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
    ui.files.doubleClickEntry(dir.path() / "snap.sav", false);
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 2u);
    for (const UiAction& action : taken) {
        EXPECT_EQ(action.kind, int32_t(UiActionKind::SaveState));
        EXPECT_EQ(action.path, (dir.path() / "snap.sav").string());
    }
}

TEST_F(FileBrowserTest, DoubleClickInACreateDialogOnlyFillsTheName) {
    touch("old.d64");
    touch("notes.txt");
    ui.files.openCreateDiskDialog(8, 1);
    ui.files.doubleClickEntry(dir.path() / "old.d64", false);
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_EQ(ui.files.fileBrowser.saveName, "old.d64");
    // Filling in an existing name is not yet an error; that refusal comes when Save is pressed. A
    // wrong type is reported at once, though its name is still filled in.
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());
    ui.files.doubleClickEntry(dir.path() / "notes.txt", false);
    EXPECT_EQ(ui.files.fileBrowser.saveName, "notes.txt");
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    EXPECT_TRUE(ui.takeActions().empty());
}

TEST_F(FileBrowserTest, OpenDialogEntersDirectoriesAndAcceptsOnlyAllowedFiles) {
    fs::create_directory(dir.path() / "sub");
    touch("sub/GAME.D64");
    touch("readme.txt");
    ui.files.openDiskDialog(10, 2);
    EXPECT_EQ(ui.files.fileBrowser.title, "Select D64/D71 Image (1571)");
    ui.files.activateEntry(dir.path() / "readme.txt");
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    // A click only selects a name; pressOpen then acts on it, entering a directory or posting a
    // file. Entering also clears the error left by readme.txt.
    ui.files.clickEntry("sub", true);
    ui.files.pressOpen();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path() / "sub");
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());
    ui.files.clickEntry("GAME.D64", false);
    ui.files.pressOpen();
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::InsertDisk));
    EXPECT_EQ(taken[0].path, (dir.path() / "sub" / "GAME.D64").string());
    EXPECT_EQ(taken[0].drive, 10);
    EXPECT_EQ(taken[0].driveModel, 2);
    // The next dialog starts where this one ended.
    ui.files.openFileDialog("Select T64 image", {".t64"}, uint32_t(UiActionKind::LoadT64));
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path() / "sub");
}

TEST_F(FileBrowserTest, UpStopsAtTheRootAndClearsTheTexts) {
    // A null title and an empty extension list are both accepted.
    ui.files.openSaveDialog(nullptr, {}, uint32_t(UiActionKind::SaveState), false);
    ui.files.fileBrowser.currentDirectory = "/";
    ui.files.fileBrowser.saveName = "x";
    ui.files.fileBrowser.selectedName = "y";
    ui.files.fileBrowser.errorMessage = "z";
    ui.files.goUp();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, fs::path("/"));
    EXPECT_TRUE(ui.files.fileBrowser.saveName.empty() && ui.files.fileBrowser.selectedName.empty() &&
                ui.files.fileBrowser.errorMessage.empty());
    // Appending an empty component leaves a trailing slash, and parent_path of "/a/b/" is just
    // "/a/b". Up must still climb a real level here.
    ui.files.fileBrowser.currentDirectory = dir.path() / "";
    ui.files.goUp();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path().parent_path());
}

TEST_F(FileBrowserTest, ADirectoryDeletedUnderTheBrowserShowsItsErrorAndUpLeavesIt) {
    fs::create_directory(dir.path() / "gone");
    ui.files.openDiskDialog(8, 1);
    // The browser enters the directory while it exists; removing it afterwards makes the next read
    // fail.
    ui.files.activateEntry(dir.path() / "gone");
    fs::remove(dir.path() / "gone");
    EXPECT_TRUE(listed().empty());
    EXPECT_NE(ui.files.fileBrowser.errorMessage.find("gone"), std::string::npos) << ui.files.fileBrowser.errorMessage;
    ui.files.goUp();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path());
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());
    ui.files.cancelDialog();
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
}

TEST_F(FileBrowserTest, OpenersSetThePendingRequestTheyPostWith) {
    // The opener stores unit and size, and the later press only adds the path, so the posted
    // action carries unit 1 and size 65536.
    ui.ide64.openIde64CreateDialog(1);
    EXPECT_EQ(ui.files.fileBrowser.extensions, std::vector<std::string>{".hdd"});
    ui.files.fileBrowser.saveName = "disk";
    ui.files.pressSave();
    ui.ide64.openIde64LoadDialog(0, true);
    EXPECT_EQ(ui.files.fileBrowser.extensions, (std::vector<std::string>{".hdd", ".img", ".bin"}));
    touch("hd.IMG");
    ui.files.activateEntry(dir.path() / "hd.IMG");
    // A model that no drive has opens nothing.
    ui.files.openDiskDialog(8, 4);
    ui.files.openCreateDiskDialog(8, 0);
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::Ide64CreateImage));
    EXPECT_EQ(taken[0].ide64Unit, 1);
    EXPECT_EQ(taken[0].ide64Size, 65536);
    EXPECT_EQ(taken[0].path, (dir.path() / "disk.hdd").string());
    EXPECT_EQ(taken[1].kind, int32_t(UiActionKind::Ide64LoadImage));
    EXPECT_EQ(taken[1].ide64Unit, 0);
    EXPECT_TRUE(taken[1].readOnly);
}

}  // namespace

/*
 * Opens, hovers and chooses entries of an EmulatorUI's menus through a HeadlessOverlay, then
 * checks which entries exist, which are disabled or ticked, and which actions they post. Machine
 * state goes in through publishStatus, and the result of a choice comes back from takeActions or
 * from the UI's own dialog fields. BRINVALE_EARLY selects the expectations where the two builds
 * differ. Each test, and each round of a loop over cases, builds a fresh EmulatorUI, so no queued
 * action or open menu carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "machine/ProgramRevision.h"
#include "tests/frontend/OverlayDriver.h"

namespace {

DriveSnapshot presentDrive(int32_t number, int32_t model, bool disk) {
    DriveSnapshot entry;
    entry.driveNumber = number;
    entry.present = true;
    entry.driveModel = model;
    entry.diskPresent = disk;
    return entry;
}

TEST(OverlayBothBuilds, ProgramWithCartridgeEntryOnlyInTheCurrentFileMenu) {
    EmulatorUI ui;
    UiStatusSnapshot shown;
    // With a cartridge attached, the entry's absence in the early build cannot be put down to
    // there being no cartridge to keep.
    shown.cartridgeAttached = true;
    ui.publishStatus(shown);
    HeadlessOverlay overlay(ui);
    ASSERT_TRUE(overlay.openMenu("File"));
    // Finding an entry that both builds have proves the menu is open, so a false result below
    // means a missing entry.
    ASSERT_TRUE(overlay.hoverEntry("Load Program..."));
#ifdef BRINVALE_EARLY
    EXPECT_FALSE(overlay.hoverEntry("Load Program with Cartridge..."));
#else
    EXPECT_TRUE(overlay.hoverEntry("Load Program with Cartridge..."));
#endif
}

TEST(OverlayBothBuilds, MonitorEntryOnlyInTheCurrentSystemMenu) {
    EmulatorUI ui;
    HeadlessOverlay overlay(ui);
#ifdef BRINVALE_EARLY
    ASSERT_TRUE(overlay.openMenu("System"));
    ASSERT_TRUE(overlay.hoverEntry("Pause"));
    EXPECT_FALSE(overlay.hoverEntry("Monitor"));
#else
    ASSERT_TRUE(overlay.choose({"System", "Monitor"}));
    const std::vector<UiAction> taken = ui.takeActions();
    // A failed ASSERT leaves the test here, so taken[0] is never read from an empty list.
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, 39);
#endif
}

// The same menu entry posts each program's own number for the kind.
TEST(OverlayBothBuilds, CreatingABlankD64OnDrive9PostsThisBuildsNumber) {
#ifdef BRINVALE_EARLY
    constexpr int32_t kCreateDisk = 12;
#else
    constexpr int32_t kCreateDisk = 13;
#endif
    EmulatorUI ui;
    HeadlessOverlay overlay(ui);
    ASSERT_TRUE(overlay.choose({"File", "Disk", "Drive 9", "Create Blank Disk", "D64"}));
    // The choice opens a dialog first; the one action taken below carries the path that acceptPath
    // hands over.
    ASSERT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_EQ(ui.files.fileBrowser.title, "Create Blank D64 Image (1541)");
    EXPECT_FALSE(ui.files.fileBrowser.allowOverwrite);
    ui.files.acceptPath("/tmp/blank.d64");
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, kCreateDisk);
    EXPECT_EQ(taken[0].drive, 9);
    EXPECT_EQ(taken[0].driveModel, 1);
    EXPECT_EQ(taken[0].path, "/tmp/blank.d64");
}

TEST(OverlayBothBuilds, DriveEntriesFollowTheModelInTheSlot) {
    struct Case {
        const char* submenu;
        const char* entry;
        bool with1581;  // enabled while drive 9 holds a 1581 with a disk
        bool free;      // enabled while drive 9 is free
    };
    const Case cases[] = {
        {"Insert Disk Image...", "1541 (D64)", false, true},
        {"Insert Disk Image...", "1571 (D64/D71)", false, true},
        {"Insert Disk Image...", "1581 (D81)", true, true},
        {"Create Blank Disk", "D64", false, true},
        {"Create Blank Disk", "D71", false, true},
        {"Create Blank Disk", "D81", true, true},
        {nullptr, "Eject Disk", true, false},
    };
    for (bool occupied : {true, false}) {
        UiStatusSnapshot shown;
        // Drive 8 holds no disk, so an enabled Eject Disk can only come from drive 9's own. In the
        // free round the drive list keeps its default.
        if (occupied) shown.drives = {presentDrive(8, 1, false), presentDrive(9, 3, true)};
        for (const Case& c : cases) {
            EmulatorUI ui;
            ui.publishStatus(shown);
            HeadlessOverlay overlay(ui);
            std::vector<const char*> path = {"File", "Disk", "Drive 9"};
            // A null submenu marks an entry that sits directly under Drive 9.
            if (c.submenu) path.push_back(c.submenu);
            path.push_back(c.entry);
            // choose also returns true for a disabled entry, so this checks only that the entry
            // was reached. With a 1581 in the slot, "D64" is reached and lastHoverDisabled must be
            // true.
            ASSERT_TRUE(overlay.choose(path)) << c.entry;
            const bool enabled = occupied ? c.with1581 : c.free;
            EXPECT_EQ(overlay.lastHoverDisabled, !enabled) << c.entry << (occupied ? " (1581)" : " (free)");
        }
    }
}

TEST(OverlayBothBuilds, CartridgeEntriesWithoutControls) {
    for (bool attached : {false, true}) {
        EmulatorUI ui;
        UiStatusSnapshot shown;
        shown.cartridgeAttached = attached;
        ui.publishStatus(shown);
        HeadlessOverlay overlay(ui);
        // A cartridge without switches or buttons gets no menu of its own.
        EXPECT_FALSE(overlay.openMenu("Cartridge")) << attached;
        ASSERT_TRUE(overlay.choose({"File", "Cartridge", "Eject Cartridge..."})) << attached;
        EXPECT_EQ(overlay.lastHoverDisabled, !attached);
        // The disabled entry can be chosen but posts nothing; the enabled one posts exactly one
        // action.
        EXPECT_EQ(ui.takeActions().size(), attached ? 1u : 0u);
    }
}

TEST(OverlayBothBuilds, ReuOfASizeNoEntryHasTicksNothing) {
    const char* entries[] = {"Disabled", "Commodore 1700 - 128 KB", "Custom 1 MB", "Custom 16 MB"};
    UiStatusSnapshot shown;
    // Enabled with a size of 0 rules out "Disabled" as well as every listed size.
    shown.reuEnabled = true;
    shown.reuSizeKb = 0;  // what the bridge makes of model code 9
    for (const char* entry : entries) {
        EmulatorUI ui;
        ui.publishStatus(shown);
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.openMenu("System"));
        ASSERT_TRUE(overlay.hoverEntry("Expansion"));
        // ImGui menus exist only as they are drawn, so a frame runs before the submenu's entries
        // are looked for.
        overlay.frame();
        ASSERT_TRUE(overlay.hoverEntry("REU"));
        overlay.frame();
        EXPECT_FALSE(overlay.ticked(entry)) << entry;
    }
}

TEST(OverlayBothBuilds, AboutBoxNamesThisBuildsVersion) {
    EmulatorUI ui;
    HeadlessOverlay overlay(ui);
    ASSERT_TRUE(overlay.choose({"Help", "About"}));
    ASSERT_TRUE(OverlayWindows::shown(EmulatorUI::kAboutPopup));
    const std::string text = OverlayWindows::drawnText(EmulatorUI::kAboutPopup);
#ifdef BRINVALE_EARLY
    const std::string version = "Version: v0.8.1-alpha";
#else
    const std::string version = "Version: v0.8.2.3-alpha";
#endif
    // Ties the literal to the program's constant, so a version change must be made in both places.
    EXPECT_EQ(version, std::string("Version: ") + ProgramRevision::kVersion);
    // The whole text is compared, so an added, dropped or reordered line in the box fails here.
    EXPECT_EQ(text, "About Brinvale\nBrinvale - ImGui Menu Overlay\nF12 opens ML Monitor.\nName: Brinvale\n" + version +
                        "\nClose");
}

}  // namespace

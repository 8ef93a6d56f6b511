/*
 * Checks what the overlay menus ask of the emulator, without a window or a running machine. A
 * status snapshot goes in through publishStatus, HeadlessOverlay walks a menu path on the
 * EmulatorUI, and the resulting requests come out of takeActions. An entry either posts its
 * request at once or opens a file browser, which posts only when a path is accepted. The status
 * must be published before the menus are used, since it decides which entries exist and can be
 * chosen. Failures travel the same way in, as messages in the snapshot, and stay in a popup until
 * acknowledged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/frontend/OverlayDriver.h"

namespace {

// Negative because 0 is a real number: it is what the save-state browser posts.
constexpr int kNoAction = -1;

// A cartridge in, a 1541 with a disk in drive 9 and a cartridge with a switch and two buttons.
UiStatusSnapshot equippedMachine() {
    // Without these parts some entries would be missing or greyed out: ejecting needs something
    // inserted, and the Cartridge menu takes its entries from the switches and buttons listed
    // here.
    UiStatusSnapshot shown;
    shown.cartridgeAttached = true;
    DriveSnapshot drive;
    drive.driveNumber = 9;
    drive.present = true;
    drive.diskPresent = true;
    drive.driveModel = 1;
    shown.drives.push_back(drive);
    // The switch rests at position 0, so choosing "ON", the third label, has to post position 2
    // and cannot pass by leaving the value alone.
    shown.switches.push_back({"Expert Switch", {"OFF", "PRG", "ON"}, 0});
    shown.buttons.push_back({0, "Freeze", true});
    // Reset has id 1 rather than 0 for the same reason: a button id that was not filled in would
    // show.
    shown.buttons.push_back({1, "Reset", true});
    return shown;
}

// One menu path and the request expected from it. Rows that post directly leave `dialog` null and
// `purpose` 0, and those two are then not looked at.
struct MenuCase {
    std::vector<const char*> path;
    int kind;            // number posted, or kNoAction when a browser opens
    const char* dialog;  // the browser's title
    uint32_t purpose;    // the number it will post
    int32_t drive;
    int32_t model;
    int32_t argument;    // REU code, button id or switch position
};

// Every entry of the early menu tree, with the number it posts (raw numbers: the early numbering
// is what is checked).
TEST(EarlyOverlayMenus, EveryEntryPostsItsEarlyNumberOrOpensItsBrowser) {
    // Drive 8, model 1 and argument 0 are what a request carries when the entry does not concern
    // them. Models 1, 2 and 3 go with the 1541, 1571 and 1581, so "Drive 10" with "1571 (D64/D71)"
    // expects 10 and 2. A new menu entry needs a row here.
    const MenuCase cases[] = {
        {{"File", "Load Program..."}, kNoAction, "Select PRG/P00 Image", 8, 8, 1, 0},
        {{"File", "Disk", "Drive 8", "Insert Disk Image...", "1541 (D64)"}, kNoAction, "Select D64 Image (1541)", 7,
         8, 1, 0},
        {{"File", "Disk", "Drive 10", "Insert Disk Image...", "1571 (D64/D71)"}, kNoAction,
         "Select D64/D71 Image (1571)", 7, 10, 2, 0},
        {{"File", "Disk", "Drive 11", "Insert Disk Image...", "1581 (D81)"}, kNoAction, "Select D81 Image (1581)", 7,
         11, 3, 0},
        {{"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}, kNoAction, "Create Blank D64 Image (1541)", 12, 8,
         1, 0},
        {{"File", "Disk", "Drive 10", "Create Blank Disk", "D71"}, kNoAction, "Create Blank D71 Image (1571)", 12, 10,
         2, 0},
        {{"File", "Disk", "Drive 11", "Create Blank Disk", "D81"}, kNoAction, "Create Blank D81 Image (1581)", 12, 11,
         3, 0},
        {{"File", "Disk", "Drive 9", "Eject Disk"}, 13, nullptr, 0, 9, 1, 0},
        {{"File", "Datasette", "Load T64 image..."}, kNoAction, "Select T64 image", 10, 8, 1, 0},
        {{"File", "Datasette", "Insert TAP image..."}, kNoAction, "Select TAP image", 11, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Play"}, 18, nullptr, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Stop"}, 19, nullptr, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Rewind"}, 20, nullptr, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Eject"}, 21, nullptr, 0, 8, 1, 0},
        {{"File", "Cartridge", "Insert Cartridge image..."}, kNoAction, "Select CRT Image", 9, 8, 1, 0},
        {{"File", "Cartridge", "Eject Cartridge..."}, 14, nullptr, 0, 8, 1, 0},
        {{"File", "Quit"}, 35, nullptr, 0, 8, 1, 0},
        {{"Input", "Joystick 1 Attached"}, 29, nullptr, 0, 8, 1, 0},
        {{"Input", "Joystick 2 Attached"}, 30, nullptr, 0, 8, 1, 0},
        {{"Input", "Assign Pad1 -> Port 1"}, 22, nullptr, 0, 8, 1, 0},
        {{"Input", "Assign Pad1 -> Port 2"}, 23, nullptr, 0, 8, 1, 0},
        {{"Input", "Assign Pad2 -> Port 1"}, 24, nullptr, 0, 8, 1, 0},
        {{"Input", "Assign Pad2 -> Port 2"}, 25, nullptr, 0, 8, 1, 0},
        {{"Input", "Clear Port 1 Pad"}, 26, nullptr, 0, 8, 1, 0},
        {{"Input", "Clear Port 2 Pad"}, 27, nullptr, 0, 8, 1, 0},
        {{"Input", "Swap Port 1/2 Pads"}, 28, nullptr, 0, 8, 1, 0},
        {{"Audio", "SID Model", "MOS 6581 - classic C64"}, 31, nullptr, 0, 8, 1, 0},
        {{"Audio", "SID Model", "MOS 8580 - C64C / cleaner SID"}, 32, nullptr, 0, 8, 1, 0},
        {{"System", "Save Emulator State to File..."}, kNoAction, "Save Emulator State (.sav)", 0, 8, 1, 0},
        {{"System", "Load Emulator State from file..."}, kNoAction, "Select SAV image to load", 1, 8, 1, 0},
        {{"System", "Warm Reset"}, 2, nullptr, 0, 8, 1, 0},
        {{"System", "Cold Reset"}, 3, nullptr, 0, 8, 1, 0},
        {{"System", "NTSC"}, 5, nullptr, 0, 8, 1, 0},
        {{"System", "PAL"}, 4, nullptr, 0, 8, 1, 0},
        {{"System", "Expansion", "REU", "Disabled"}, 33, nullptr, 0, 8, 1, 0},
        {{"System", "Expansion", "REU", "Commodore 1764 - 256 KB"}, 33, nullptr, 0, 8, 1, 2},
        {{"System", "Expansion", "REU", "Custom 16 MB"}, 33, nullptr, 0, 8, 1, 8},
        {{"System", "Pause"}, 6, nullptr, 0, 8, 1, 0},
        {{"Cartridge", "Expert Switch", "ON"}, 17, nullptr, 0, 8, 1, 2},
        {{"Cartridge", "Reset"}, 16, nullptr, 0, 8, 1, 1},
    };
    for (const MenuCase& c : cases) {
        const std::string where = std::string(c.path.front()) + " -> " + c.path.back();
        // A new UI for each row keeps queued requests and the browser's state from carrying over
        // to the next one.
        EmulatorUI ui;
        ui.publishStatus(equippedMachine());
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.choose(c.path)) << where;
        // A greyed-out entry can be hovered too, so this makes sure the chosen one was really
        // enabled.
        EXPECT_FALSE(overlay.lastHoverDisabled) << where;
        // Taking the actions empties the queue, which is why a second call further down sees only
        // what was posted in between.
        std::vector<UiAction> taken = ui.takeActions();
        if (c.kind == kNoAction) {
            // Opening a browser must not post anything by itself, otherwise cancelling it would
            // still trigger the request.
            ASSERT_TRUE(taken.empty()) << where;
            EXPECT_EQ(ui.files.fileBrowser.title, c.dialog) << where;
            EXPECT_EQ(ui.files.dialogPurpose, c.purpose) << where;
            // Accepting posts the purpose; only the disk browsers carry their drive and model.
            ui.files.acceptPath("/tmp/chosen");
            taken = ui.takeActions();
            ASSERT_EQ(taken.size(), 1u) << where;
            EXPECT_EQ(uint32_t(taken[0].kind), c.purpose) << where;
            EXPECT_EQ(taken[0].path, "/tmp/chosen") << where;
        } else {
            ASSERT_EQ(taken.size(), 1u) << where;
            EXPECT_EQ(taken[0].kind, c.kind) << where;
            EXPECT_TRUE(taken[0].path.empty()) << where;
        }
        EXPECT_EQ(taken[0].drive, c.drive) << where;
        EXPECT_EQ(taken[0].driveModel, c.model) << where;
        // Three kinds of request keep their number in different fields. Kind 33 uses the REU code,
        // so "Commodore 1764 - 256 KB" gives 2; kind 16 uses the button id. All others are checked
        // against the switch position, which has to be 0 except for kind 17.
        const int32_t argument = c.kind == 33 ? taken[0].reuSizeCode
                                 : c.kind == 16 ? taken[0].buttonId
                                                : taken[0].switchPosition;
        EXPECT_EQ(argument, c.argument) << where;
    }
}

// Saving a state may replace an existing file, but creating a blank disk may not, since that would
// wipe a disk image already there.
TEST(EarlyOverlayMenus, SaveBrowsersMayOverwriteOnlyForStates) {
    struct Case {
        std::vector<const char*> path;
        bool overwrite;
    };
    const Case cases[] = {{{"System", "Save Emulator State to File..."}, true},
                          {{"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}, false},
                          {{"File", "Disk", "Drive 8", "Create Blank Disk", "D81"}, false}};
    for (const Case& c : cases) {
        // No status is published here: these entries can be chosen with nothing attached.
        EmulatorUI ui;
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.choose(c.path));
        EXPECT_EQ(ui.files.fileBrowser.mode, FileBrowserState::kSaveMode) << c.path.back();
        EXPECT_EQ(ui.files.fileBrowser.allowOverwrite, c.overwrite) << c.path.back();
    }
}

TEST(EarlyOverlayMenus, FailureOfARequestIsShownUntilAcknowledged) {
    EmulatorUI ui;
    UiStatusSnapshot shown;
    shown.failureMessages = {"Unable to save state to '/missing/x.sav'"};
    // Messages in a published snapshot become pending failures, which the overlay then shows.
    ui.publishStatus(shown);
    HeadlessOverlay overlay(ui);
    overlay.frame();
    ASSERT_TRUE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    // The whole drawn text is compared, title and button included, so an extra or missing line
    // fails as well.
    EXPECT_EQ(OverlayWindows::drawnText(EmulatorUI::kFailurePopup),
              "Request failed\nUnable to save state to '/missing/x.sav'\nOK");
    ASSERT_TRUE(overlay.hoverButton(EmulatorUI::kFailurePopup, "OK"));
    overlay.click();
    // The click takes effect in the next frame, so the popup is checked only after it.
    overlay.frame();
    EXPECT_FALSE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    // Acknowledging must also empty the list; a message left in it would bring the popup back.
    EXPECT_TRUE(ui.pendingFailures().empty());
}

}  // namespace

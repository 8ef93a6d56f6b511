/*
 * Runs the overlay's menus, popups and file browser through pointer and key input and checks what
 * comes out. A typical test publishes a UiStatusSnapshot to an EmulatorUI, wraps it in a
 * HeadlessOverlay, and walks the menus by their labels. Results are then read from the actions
 * taken out of the EmulatorUI, from its file dialog state, or from the Dear ImGui windows on show.
 * The HeadlessOverlay keeps a reference to the EmulatorUI, so the EmulatorUI is declared first and
 * destroyed last. Menu state lives in both objects, which is why the table-driven tests build a
 * new pair for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/frontend/OverlayDriver.h"

namespace fs = std::filesystem;

namespace {

// Stands in a table's kind column for "nothing is posted". It is negative, so it cannot be
// mistaken for one of the action numbers in the tables, which run from 2 to 40.
constexpr int kNoAction = -1;

// The model number and the model name are independent here: passing another model without a name
// still gives "1541".
DriveSnapshot presentDrive(int32_t number, int32_t model, bool disk, const char* modelName = "1541") {
    DriveSnapshot entry;
    entry.driveNumber = number;
    entry.present = true;
    entry.driveModel = model;
    entry.diskPresent = disk;
    entry.modelName = modelName;
    return entry;
}

// A machine with a cartridge in and a 1541 holding a disk in drive 9.
UiStatusSnapshot equippedMachine() {
    // Drives 8 to 11 are added in order, so a drive's index is its number less 8, and drives[1] is
    // drive 9. Drives 8, 10 and 11 keep the default fields apart from their number; the table
    // below expects a 1541, a 1571 and a 1581 image to be accepted there respectively.
    UiStatusSnapshot shown;
    shown.cartridgeAttached = true;
    for (int32_t number = 8; number <= 11; ++number) {
        DriveSnapshot entry;
        entry.driveNumber = number;
        shown.drives.push_back(entry);
    }
    shown.drives[1] = presentDrive(9, 1, true);
    return shown;
}

// One path through the menus and its outcome. With kNoAction the dialog title, purpose, mode,
// drive and model are compared, so dialog must not be null; otherwise kind, drive, model and
// reuCode are compared, and purpose and mode are ignored.
struct MenuCase {
    std::vector<const char*> path;
    int kind;            // action posted, or kNoAction
    const char* dialog;  // browser title opened, or null
    uint32_t purpose;
    int32_t mode;
    int32_t drive;
    int32_t model;
    uint8_t reuCode;
};

// Entries that concern no particular drive are still checked for drive 8 and model 1, the values
// expected when the path names no drive. A drive's own entries must carry its number and the
// chosen model: "Drive 10" with "1571 (D64/D71)" gives drive 10, model 2.
TEST(OverlayMenus, EveryEntryPostsItsActionOrOpensItsDialog) {
    const int32_t open = FileBrowserState::kOpenMode, save = FileBrowserState::kSaveMode;
    const MenuCase cases[] = {
        {{"File", "Load Program..."}, kNoAction, "Select PRG/P00 Image", 8, open, 8, 1, 0},
        {{"File", "Load Program with Cartridge..."}, kNoAction, "Select PRG/P00 Image", 9, open, 8, 1, 0},
        {{"File", "Disk", "Drive 8", "Insert Disk Image...", "1541 (D64)"}, kNoAction, "Select D64 Image (1541)", 7,
         open, 8, 1, 0},
        {{"File", "Disk", "Drive 10", "Insert Disk Image...", "1571 (D64/D71)"}, kNoAction,
         "Select D64/D71 Image (1571)", 7, open, 10, 2, 0},
        {{"File", "Disk", "Drive 11", "Insert Disk Image...", "1581 (D81)"}, kNoAction, "Select D81 Image (1581)", 7,
         open, 11, 3, 0},
        {{"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}, kNoAction, "Create Blank D64 Image (1541)", 13, save,
         8, 1, 0},
        {{"File", "Disk", "Drive 10", "Create Blank Disk", "D71"}, kNoAction, "Create Blank D71 Image (1571)", 13,
         save, 10, 2, 0},
        {{"File", "Disk", "Drive 11", "Create Blank Disk", "D81"}, kNoAction, "Create Blank D81 Image (1581)", 13,
         save, 11, 3, 0},
        {{"File", "Disk", "Drive 9", "Eject Disk"}, 14, nullptr, 0, 0, 9, 1, 0},
        {{"File", "Datasette", "Load T64 image..."}, kNoAction, "Select T64 image", 11, open, 8, 1, 0},
        {{"File", "Datasette", "Insert TAP image..."}, kNoAction, "Select TAP image", 12, open, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Play"}, 23, nullptr, 0, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Stop"}, 24, nullptr, 0, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Rewind"}, 25, nullptr, 0, 0, 8, 1, 0},
        {{"File", "Datasette", "Cassette Control", "Eject"}, 26, nullptr, 0, 0, 8, 1, 0},
        {{"File", "Cartridge", "Insert Cartridge image..."}, kNoAction, "Select CRT Image", 10, open, 8, 1, 0},
        {{"File", "Cartridge", "Eject Cartridge..."}, 15, nullptr, 0, 0, 8, 1, 0},
        {{"File", "Quit"}, 40, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Joystick 1 Attached"}, 34, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Joystick 2 Attached"}, 35, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Assign Pad1 -> Port 1"}, 27, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Assign Pad1 -> Port 2"}, 28, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Assign Pad2 -> Port 1"}, 29, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Assign Pad2 -> Port 2"}, 30, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Clear Port 1 Pad"}, 31, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Clear Port 2 Pad"}, 32, nullptr, 0, 0, 8, 1, 0},
        {{"Input", "Swap Port 1/2 Pads"}, 33, nullptr, 0, 0, 8, 1, 0},
        {{"Audio", "SID Model", "MOS 6581 - classic C64"}, 36, nullptr, 0, 0, 8, 1, 0},
        {{"Audio", "SID Model", "MOS 8580 - C64C / cleaner SID"}, 37, nullptr, 0, 0, 8, 1, 0},
        {{"System", "Save Emulator State to File..."}, kNoAction, "Save Emulator State (.sav)", 0, save, 8, 1, 0},
        {{"System", "Load Emulator State from file..."}, kNoAction, "Select SAV image to load", 1, open, 8, 1, 0},
        {{"System", "Warm Reset"}, 2, nullptr, 0, 0, 8, 1, 0},
        {{"System", "Cold Reset"}, 3, nullptr, 0, 0, 8, 1, 0},
        {{"System", "NTSC"}, 5, nullptr, 0, 0, 8, 1, 0},
        {{"System", "PAL"}, 4, nullptr, 0, 0, 8, 1, 0},
        {{"System", "Expansion", "REU", "Disabled"}, 38, nullptr, 0, 0, 8, 1, 0},
        {{"System", "Expansion", "REU", "Commodore 1700 - 128 KB"}, 38, nullptr, 0, 0, 8, 1, 1},
        {{"System", "Expansion", "REU", "Commodore 1764 - 256 KB"}, 38, nullptr, 0, 0, 8, 1, 2},
        {{"System", "Expansion", "REU", "Commodore 1750 - 512 KB"}, 38, nullptr, 0, 0, 8, 1, 3},
        {{"System", "Expansion", "REU", "Custom 1 MB"}, 38, nullptr, 0, 0, 8, 1, 4},
        {{"System", "Expansion", "REU", "Custom 2 MB"}, 38, nullptr, 0, 0, 8, 1, 5},
        {{"System", "Expansion", "REU", "Custom 4 MB"}, 38, nullptr, 0, 0, 8, 1, 6},
        {{"System", "Expansion", "REU", "Custom 8 MB"}, 38, nullptr, 0, 0, 8, 1, 7},
        {{"System", "Expansion", "REU", "Custom 16 MB"}, 38, nullptr, 0, 0, 8, 1, 8},
        {{"System", "Pause"}, 6, nullptr, 0, 0, 8, 1, 0},
        {{"System", "Monitor"}, 39, nullptr, 0, 0, 8, 1, 0},
    };
    // A new EmulatorUI for each row keeps an open dialog or an untaken action of one row from
    // showing up in the next.
    for (const MenuCase& c : cases) {
        const std::string where = std::string(c.path.front()) + " -> " + c.path.back();
        EmulatorUI ui;
        ui.publishStatus(equippedMachine());
        // The constructor already draws a frame, so the status is published first and the menus
        // reflect it from the start.
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.choose(c.path)) << where;
        // choose succeeds on a disabled entry too, since it only needs the entry to be hovered;
        // whether the entry was enabled has to be asked separately.
        EXPECT_FALSE(overlay.lastHoverDisabled) << where;
        const std::vector<UiAction> taken = ui.takeActions();
        // An entry that leads to a dialog must post nothing yet: at this point only the dialog's
        // purpose, drive and model are recorded.
        if (c.kind == kNoAction) {
            EXPECT_TRUE(taken.empty()) << where;
            EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen) << where;
            EXPECT_EQ(ui.files.fileBrowser.title, c.dialog) << where;
            EXPECT_EQ(ui.files.dialogPurpose, c.purpose) << where;
            EXPECT_EQ(ui.files.fileBrowser.mode, c.mode) << where;
            EXPECT_EQ(ui.files.dialogDrive, c.drive) << where;
            EXPECT_EQ(ui.files.dialogDriveModel, c.model) << where;
            continue;
        }
        // Exactly one action, so a click that posts twice fails here; stopping at once also keeps
        // taken[0] from being read out of an empty list.
        ASSERT_EQ(taken.size(), 1u) << where;
        EXPECT_EQ(taken[0].kind, c.kind) << where;
        EXPECT_EQ(taken[0].drive, c.drive) << where;
        EXPECT_EQ(taken[0].driveModel, c.model) << where;
        // Only the REU entries differ in this code: "Disabled" expects 0 and "Custom 1 MB" expects
        // 4, both with kind 38. Every other action in the table must leave it at 0.
        EXPECT_EQ(taken[0].reuSizeCode, c.reuCode) << where;
        EXPECT_TRUE(taken[0].path.empty()) << where;
        EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen) << where;
    }
}

// Disabled entries must be present and clickable by the pointer, yet have no effect: the walk
// succeeds, the last hover reports disabled, and neither an action nor a dialog follows.
TEST(OverlayMenus, EntriesThatNeedEquipmentAreDisabledWithoutIt) {
    struct Case {
        std::vector<const char*> path;
        bool cartridge;
    };
    // With a 1541 (no disk) in drive 8: only its own model's entries are enabled.
    UiStatusSnapshot plain;
    // The list holds drive 8 alone, present and empty, so ejecting has nothing to eject and the
    // 1571 and 1581 entries do not fit its model 1.
    plain.drives = {presentDrive(8, 1, false)};
    const Case cases[] = {
        {{"File", "Load Program with Cartridge..."}, false},
        {{"File", "Cartridge", "Eject Cartridge..."}, false},
        {{"File", "Disk", "Drive 8", "Eject Disk"}, true},
        {{"File", "Disk", "Drive 8", "Insert Disk Image...", "1571 (D64/D71)"}, true},
        {{"File", "Disk", "Drive 8", "Create Blank Disk", "D81"}, true},
    };
    for (const Case& c : cases) {
        EmulatorUI ui;
        // The same snapshot is changed and published again for each case. The two cartridge
        // entries need it without a cartridge; the disk entries are tried with one, so a missing
        // cartridge cannot be what disables them.
        plain.cartridgeAttached = c.cartridge;
        ui.publishStatus(plain);
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.choose(c.path)) << c.path.back();
        EXPECT_TRUE(overlay.lastHoverDisabled) << c.path.back();
        EXPECT_TRUE(ui.takeActions().empty()) << c.path.back();
        EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen) << c.path.back();
    }
    // The opposite check: D64 fits model 1, so its entry is enabled even with no disk in the
    // drive. Without this, disabling the whole submenu would pass the loop above.
    EmulatorUI ui;
    ui.publishStatus(plain);
    HeadlessOverlay overlay(ui);
    EXPECT_TRUE(overlay.choose({"File", "Disk", "Drive 8", "Create Blank Disk", "D64"}));
    EXPECT_FALSE(overlay.lastHoverDisabled);
}

// The cartridge's own menu is built from the switches, buttons and IDE64 slots in the snapshot,
// and is missing from the bar when nothing has been published.
TEST(OverlayMenus, CartridgeMenuFollowsTheSnapshotsControls) {
    {
        EmulatorUI ui;
        HeadlessOverlay overlay(ui);
        // The sweep along the bar starts 2 pixels in and moves 4 per step, so on the 768-pixel
        // display it passes the right edge at step 192 (x = 770) and reports the title as not
        // found.
        EXPECT_FALSE(overlay.openMenu("Cartridge"));
    }
    UiStatusSnapshot shown;
    shown.cartridgeAttached = true;
    // The last value is the current position, an index into the names: the switch stands at 0,
    // "OFF", and choosing "ON" must ask for position 2.
    shown.switches.push_back({"Expert Switch", {"OFF", "PRG", "ON"}, 0});
    shown.buttons.push_back({0, "Freeze", true});
    // The third value decides whether the button can be pressed: "Freeze" has it set and posts an
    // action, "Reset" does not and must be disabled.
    shown.buttons.push_back({1, "Reset", false});
    shown.hasIde64 = true;
    shown.ide64Slots.push_back({0, "Device 0", true, false, true, 1024});
    // Differs from the slot before it in its number, its name and the read-only value. That alone
    // must disable "Save Image" while "Eject Image" stays enabled.
    shown.ide64Slots.push_back({1, "Device 1", true, true, true, 1024});
    struct Case {
        std::vector<const char*> path;
        int kind;
        bool disabled;
    };
    const Case cases[] = {
        {{"Cartridge", "Expert Switch", "ON"}, 18, false},
        {{"Cartridge", "Freeze"}, 17, false},
        {{"Cartridge", "Reset"}, kNoAction, true},
        {{"Cartridge", "IDE64", "Device 0", "Save Image"}, 21, false},
        {{"Cartridge", "IDE64", "Device 1", "Save Image"}, kNoAction, true},  // read-only
        {{"Cartridge", "IDE64", "Device 1", "Eject Image"}, 22, false},
        {{"Cartridge", "IDE64", "Device 1", "Load Image Read-only..."}, kNoAction, false},
    };
    for (const Case& c : cases) {
        EmulatorUI ui;
        ui.publishStatus(shown);
        HeadlessOverlay overlay(ui);
        ASSERT_TRUE(overlay.choose(c.path)) << c.path.back();
        // kNoAction covers two outcomes in this table, a disabled entry and an enabled one that
        // opens a dialog. This comparison tells them apart.
        EXPECT_EQ(overlay.lastHoverDisabled, c.disabled) << c.path.back();
        const std::vector<UiAction> taken = ui.takeActions();
        if (c.kind == kNoAction) {
            EXPECT_TRUE(taken.empty()) << c.path.back();
            continue;
        }
        ASSERT_EQ(taken.size(), 1u) << c.path.back();
        EXPECT_EQ(taken[0].kind, c.kind);
        if (c.kind == 18) {
            EXPECT_EQ(taken[0].switchPosition, 2);
        }
        // Both slots have an "Eject Image" entry, so the action has to name the slot it came from;
        // the path went through "Device 1".
        if (c.kind == 22) {
            EXPECT_EQ(taken[0].ide64Unit, 1);
        }
    }
    // The loop only showed that this entry posts nothing. Here its dialog is examined: it must
    // remember both the slot and the read-only choice for when a file is picked.
    EmulatorUI ui;
    ui.publishStatus(shown);
    HeadlessOverlay overlay(ui);
    ASSERT_TRUE(overlay.choose({"Cartridge", "IDE64", "Device 1", "Load Image Read-only..."}));
    EXPECT_EQ(ui.files.fileBrowser.title, "Select IDE64 Image");
    EXPECT_EQ(ui.files.dialogIde64Unit, 1);
    EXPECT_TRUE(ui.files.dialogIde64ReadOnly);
}

// Each entry computes its expected tick from the snapshot itself, so every entry can be checked
// against every machine: 10 entries on 4 machines.
TEST(OverlayMenus, TicksFollowTheSnapshot) {
    struct Entry {
        std::vector<const char*> menu;  // the menus to open
        const char* entry;
        std::function<bool(const UiStatusSnapshot&)> tick;
    };
    const Entry entries[] = {
        {{"Input"}, "Joystick 1 Attached", [](const UiStatusSnapshot& s) { return s.joystick1Attached; }},
        {{"Input"}, "Joystick 2 Attached", [](const UiStatusSnapshot& s) { return s.joystick2Attached; }},
        {{"Input"}, "Assign Pad1 -> Port 1", [](const UiStatusSnapshot&) { return false; }},
        {{"Audio", "SID Model"}, "MOS 6581 - classic C64", [](const UiStatusSnapshot& s) { return !s.sid8580; }},
        {{"Audio", "SID Model"}, "MOS 8580 - C64C / cleaner SID", [](const UiStatusSnapshot& s) { return s.sid8580; }},
        {{"System"}, "NTSC", [](const UiStatusSnapshot& s) { return !s.pal; }},
        {{"System"}, "PAL", [](const UiStatusSnapshot& s) { return s.pal; }},
        {{"System", "Expansion", "REU"}, "Disabled", [](const UiStatusSnapshot& s) { return !s.reuEnabled; }},
        {{"System", "Expansion", "REU"}, "Commodore 1764 - 256 KB",
         [](const UiStatusSnapshot& s) { return s.reuEnabled && s.reuSizeKb == 256; }},
        {{"System", "Expansion", "REU"}, "Custom 16 MB",
         [](const UiStatusSnapshot& s) { return s.reuEnabled && s.reuSizeKb == 16384; }},
    };
    // Joystick 2 is given the opposite of joystick 1, so exactly one of the two entries is ticked
    // and a mix-up between them shows.
    auto machine = [](bool joystick, bool sid8580, bool pal, bool reu, uint32_t kb) {
        UiStatusSnapshot s;
        s.joystick1Attached = joystick;
        s.joystick2Attached = !joystick;
        s.sid8580 = sid8580;
        s.pal = pal;
        s.reuEnabled = reu;
        s.reuSizeKb = kb;
        return s;
    };
    // The first is what the overlay holds before anything is published; in the last the REU's size
    // matches no entry.
    const UiStatusSnapshot machines[] = {UiStatusSnapshot{}, machine(true, false, false, true, 256),
                                         machine(false, true, true, true, 16384), machine(true, false, true, true, 64)};
    for (size_t m = 0; m < std::size(machines); ++m) {
        for (const Entry& e : entries) {
            EmulatorUI ui;
            // Machine 0 is not published, yet its default snapshot still supplies the expected
            // ticks. This ties the overlay's initial state to a default UiStatusSnapshot.
            if (m > 0) ui.publishStatus(machines[m]);
            HeadlessOverlay overlay(ui);
            ASSERT_TRUE(overlay.openMenu(e.menu.front()));
            // Submenus open by hovering, and the frame after each hover lets the new one appear.
            // hoverEntry and ticked search the innermost open menu, so without that frame they
            // could look in the parent.
            for (size_t i = 1; i < e.menu.size(); ++i) {
                ASSERT_TRUE(overlay.hoverEntry(e.menu[i])) << e.menu[i];
                overlay.frame();
            }
            // For the last machine (REU on, 64 KB) all three REU entries must be unticked:
            // "Disabled" because the REU is on, the others because 64 is neither 256 nor 16384.
            EXPECT_EQ(overlay.ticked(e.entry), e.tick(machines[m])) << "machine " << m << ": " << e.entry;
        }
    }
}

TEST(OverlayMenus, SwitchPositionTickedByTheSnapshot) {
    // Positions 0 and 2 tick the first and last names. Position 5 lies past the three names, so no
    // entry may be ticked and the menu must still draw.
    for (int32_t position : {0, 2, 5}) {
        EmulatorUI ui;
        UiStatusSnapshot shown;
        shown.cartridgeAttached = true;
        shown.switches.push_back({"Expert Switch", {"OFF", "PRG", "ON"}, position});
        ui.publishStatus(shown);
        HeadlessOverlay overlay(ui);
        for (int32_t j = 0; j < 3; ++j) {
            ASSERT_TRUE(overlay.openMenu("Cartridge"));
            ASSERT_TRUE(overlay.hoverEntry("Expert Switch"));
            overlay.frame();
            EXPECT_EQ(overlay.ticked(shown.switches[0].positionNames[size_t(j)].c_str()), position == j)
                << position << " " << j;
            // The overlay is reused for all three names, so the menus are closed after each.
            // openMenu does not click while a popup is open, and the next hoverEntry would then
            // search the submenu left from this round.
            overlay.closeMenus(300.0f, 300.0f);
        }
    }
}

TEST(OverlayMenus, PauseEntryReadsResumeWhilePaused) {
    EmulatorUI ui;
    UiStatusSnapshot shown;
    shown.paused = true;
    ui.publishStatus(shown);
    HeadlessOverlay overlay(ui);
    // Entries are found by their label, so this walk reaches its end only if the paused snapshot
    // has turned "Pause" into "Resume". The action remains the same toggle in either state.
    EXPECT_TRUE(overlay.choose({"System", "Resume"}));
    const std::vector<UiAction> taken = ui.takeActions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, int32_t(UiActionKind::TogglePause));
}

TEST(OverlayPopups, AboutBoxClosesOnlyWithItsCloseButton) {
    EmulatorUI ui;
    HeadlessOverlay overlay(ui);
    ASSERT_TRUE(overlay.choose({"Help", "About"}));
    // Asks Dear ImGui anew at each call, so the same check serves before and after every attempt
    // to close the box.
    auto aboutOpen = [] { return OverlayWindows::shown(EmulatorUI::kAboutPopup); };
    ASSERT_TRUE(aboutOpen());
    // Used here for its plain click outside the box, which must not dismiss it; Escape is tried
    // next and must not either.
    overlay.closeMenus(20.0f, 500.0f);
    EXPECT_TRUE(aboutOpen());
    overlay.press(ImGuiKey_Escape);
    EXPECT_TRUE(aboutOpen());
    ImGuiWindow* box = OverlayWindows::window(EmulatorUI::kAboutPopup);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(overlay.hoverButton(EmulatorUI::kAboutPopup, "Close"));
    overlay.click();
    // A Dear ImGui button acts when the mouse button is released, in the last frame of click(),
    // where the box is still being drawn. One more frame is needed before it counts as gone.
    overlay.frame();
    EXPECT_FALSE(aboutOpen());
}

// The failures form a queue shown one at a time: OK removes the message in front, and the popup
// stays up until the queue is empty.
TEST(OverlayPopups, EachFailureIsShownUntilItsOkIsPressed) {
    EmulatorUI ui;
    UiStatusSnapshot shown;
    shown.failureMessages = {"Unable to save state to '/missing/x.sav'", "Cartridge refused"};
    ui.publishStatus(shown);
    HeadlessOverlay overlay(ui);
    overlay.frame();
    ASSERT_TRUE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    ASSERT_TRUE(overlay.hoverButton(EmulatorUI::kFailurePopup, "OK"));
    overlay.click();
    overlay.frame();
    // Only the first message has gone. One press must not clear both, and the second must be on
    // show without a new snapshot being published.
    EXPECT_EQ(ui.pendingFailures(), std::vector<std::string>{"Cartridge refused"});
    EXPECT_TRUE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
    // The pointer searches for the button again, because the box now holds another message and may
    // have a different size or place.
    ASSERT_TRUE(overlay.hoverButton(EmulatorUI::kFailurePopup, "OK"));
    overlay.click();
    overlay.frame();
    EXPECT_TRUE(ui.pendingFailures().empty());
    EXPECT_FALSE(OverlayWindows::shown(EmulatorUI::kFailurePopup));
}

TEST(OverlayWindows, BrowserIsCentredAndSizedFromTheWorkArea) {
    struct Case {
        float width, height;
        float expectedWidth, expectedHeightShort;  // height short of the work area; 0: use 520
    };
    // On the small display the browser is 48 short of the width, 768 - 48 = 720. On the large one
    // 1280 - 48 = 1232 would exceed the limit, so it stays at 760 wide and 520 high.
    const Case cases[] = {{768, 528, 720, 48}, {1280, 800, 760, 0}};
    for (const Case& c : cases) {
        EmulatorUI ui;
        HeadlessOverlay overlay(ui, c.width, c.height);
        ui.files.openFileDialog("Select T64 image", {".t64"}, 11);
        // The dialog is opened after the constructor's own frame, so the browser's window first
        // exists, and can be measured, after these frames.
        overlay.frame();
        overlay.frame();
        ImGuiWindow* browser = OverlayWindows::window("Select T64 image");
        ASSERT_NE(browser, nullptr);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // The work area leaves out the menu bar, whose height depends on the font, so the height
        // is taken from the viewport instead of being written as a number.
        const float expectedHeight = c.expectedHeightShort > 0 ? viewport->WorkSize.y - 48 : 520;
        EXPECT_FLOAT_EQ(browser->Size.x, c.expectedWidth) << c.width;
        EXPECT_FLOAT_EQ(browser->Size.y, expectedHeight) << c.width;
        // Window positions are whole pixels.
        EXPECT_NEAR(browser->Pos.x + browser->Size.x / 2, viewport->WorkPos.x + viewport->WorkSize.x / 2, 1.0);
        EXPECT_NEAR(browser->Pos.y + browser->Size.y / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2, 1.0);
    }
}

TEST(OverlayWindows, EscapeCancelsEitherBrowser) {
    for (const bool saving : {false, true}) {
        EmulatorUI ui;
        HeadlessOverlay overlay(ui);
        if (saving) {
            ui.files.openSaveDialog("Save state", {".sav"}, 3, true);
        } else {
            ui.files.openFileDialog("Select T64 image", {".t64"}, 11);
        }
        overlay.frame();
        // Puts a selection in place by hand, so that finding it empty afterwards shows Escape
        // cleared it, and the lack of an action shows the picked name was not acted on.
        ui.files.fileBrowser.selectedName = "picked.t64";
        overlay.press(ImGuiKey_Escape);
        EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen) << saving;
        EXPECT_TRUE(ui.files.fileBrowser.selectedName.empty()) << saving;
        EXPECT_TRUE(ui.takeActions().empty()) << saving;
    }
}

TEST(OverlayWindows, BrowserRowsActOnClickAndDoubleClick) {
    ScratchDir dir;
    // The stream is a temporary and closes at the end of the statement, so the file is on disk
    // before the browser lists the folder.
    std::ofstream(dir.path() / "notes.txt") << "x";
    std::ofstream(dir.path() / "old.d64") << "x";
    fs::create_directory(dir.path() / "sub");
    EmulatorUI ui;
    // Set before the dialog opens, so the listing comes from the scratch folder with its known
    // three entries and the row numbers below hold.
    ui.files.fileBrowser.currentDirectory = dir.path();
    HeadlessOverlay overlay(ui);
    ui.files.openCreateDiskDialog(8, 1);
    overlay.frame();
    const std::string title = "Create Blank D64 Image (1541)";
    // Rows after "..": "sub/", "notes.txt", "old.d64" (save mode lists every file).
    ASSERT_TRUE(overlay.hoverRow(title, 1, "notes.txt"));
    // A single click only copies the row's name into the save field. A name that is not allowed
    // raises no error until it is confirmed.
    overlay.click();
    EXPECT_EQ(ui.files.fileBrowser.saveName, "notes.txt");
    EXPECT_TRUE(ui.files.fileBrowser.errorMessage.empty());
    // Longer than a double-click's interval: the next two clicks make one double-click.
    for (int i = 0; i < 20; ++i) overlay.frame();
    // The 20 idle frames of 1/50 s last 0.4 s, past Dear ImGui's default double-click time of 0.3
    // s. The two presses here are 2 frames, or 0.04 s, apart, so they count as one double-click on
    // the row still under the pointer.
    overlay.doubleClick();
    EXPECT_EQ(ui.files.fileBrowser.errorMessage, EmulatorUI::kNotAllowedMessage);
    ASSERT_TRUE(overlay.hoverRow(title, 0, "sub/"));
    overlay.doubleClick();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path() / "sub");
    // The list now shows "sub", so the row for going up is looked for afresh; double-clicking it
    // must lead back to the folder the test began in.
    ASSERT_TRUE(overlay.hoverUpRow(title));
    overlay.doubleClick();
    EXPECT_EQ(ui.files.fileBrowser.currentDirectory, dir.path());
    // Neither the refused name nor the moves between folders may close the dialog; that is left to
    // "Cancel", which must also post nothing.
    EXPECT_TRUE(ui.files.fileBrowser.fileDialogOpen);
    ASSERT_TRUE(overlay.hoverButton(title, "Cancel"));
    overlay.click();
    EXPECT_FALSE(ui.files.fileBrowser.fileDialogOpen);
    EXPECT_TRUE(ui.takeActions().empty());
}

}  // namespace

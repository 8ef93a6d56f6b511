/*
 * Checks the status line drawn along the bottom of the emulator window at three levels. The text,
 * lamp colour and line-breaking functions are called directly with tables of inputs and exact
 * results. The list of entries is then built from a hand-made UiStatusSnapshot, with no drawing.
 * The last tests publish a snapshot to EmulatorUI, run frames of a HeadlessOverlay and read
 * positions, glyphs and colours back from Dear ImGui's windows, so the snapshot has to be
 * published before the frame that is examined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "frontend/StatusStrip.h"
#include "tests/frontend/OverlayDriver.h"

namespace {

// Cycles per second, used both to turn the seconds in the tables into cycles and as the rate the
// code under test divides by.
constexpr double kPal = 985248.0;

// Builds a tape from seconds instead of cycles. A null path means nothing is inserted and leaves
// the path empty; the casts drop any fraction of a cycle.
TapeView tapeOf(const char* path, bool pulses, bool play, bool motor, double playedSeconds, double lengthSeconds) {
    TapeView tape;
    tape.inserted = path != nullptr;
    tape.path = path ? path : "";
    tape.playsPulses = pulses;
    tape.playDown = play;
    tape.motorOn = motor;
    tape.cyclesPerSecond = kPal;
    tape.playedCycles = uint64_t(playedSeconds * kPal);
    tape.lengthCycles = uint64_t(lengthSeconds * kPal);
    return tape;
}

TEST(StatusStripText, TheDatasetteShowsItsKeyMotorAndPosition) {
    struct Case {
        TapeView tape;
        const char* text;
    };
    TapeView almost = tapeOf("/t/game.tap", true, true, true, 0, 645);
    // One cycle short of the end must still read 10:44 and 99%: clock and percentage both round
    // down, and END waits for the full length.
    almost.playedCycles = almost.lengthCycles - 1;
    // Positions round down: 83.5 s of 645 s is 12.9%, shown as 1:23 and 12%. A position past the
    // end, 700 s of 645 s, is held at 10:45. Only the name after the last slash is shown, and a
    // tape that does not play pulses gets "(T64)" and no position.
    const Case cases[] = {
        {TapeView{}, "Tape: none"},
        // PLAY pressed with nothing in: the KERNAL runs the motor all the same.
        {tapeOf(nullptr, false, true, false, 0, 0), "Tape: none  PLAY  motor off"},
        {tapeOf(nullptr, false, true, true, 0, 0), "Tape: none  PLAY  motor on"},
        {tapeOf("/t/game.tap", true, false, false, 0, 30), "Tape: game.tap  STOP  motor off  0:00 / 0:30  (0%)"},
        {tapeOf("/t/game.tap", true, true, true, 83.5, 645), "Tape: game.tap  PLAY  motor on  1:23 / 10:45  (12%)"},
        {almost, "Tape: game.tap  PLAY  motor on  10:44 / 10:45  (99%)"},
        {tapeOf("/t/game.tap", true, true, true, 645, 645), "Tape: game.tap  PLAY  motor on  10:45 / 10:45  END"},
        {tapeOf("game.tap", true, true, false, 700, 645), "Tape: game.tap  PLAY  motor off  10:45 / 10:45  END"},
        {tapeOf("/t/prog.t64", false, false, false, 0, 0), "Tape: prog.t64 (T64)  STOP  motor off"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusStrip::tapeText(c.tape), c.text);
    // Minutes run on past 59 with no hours field: 3600.9 s is 60 whole minutes, the rest dropped.
    EXPECT_EQ(StatusStrip::tapeClock(uint64_t(3600.9 * kPal), kPal), "60:00");
    // A rate of zero gives 0:00 instead of a division by zero.
    EXPECT_EQ(StatusStrip::tapeClock(1000, 0.0), "0:00");
}

// A drive that is always present; a test wanting an absent one leaves DriveSnapshot at its
// defaults.
DriveSnapshot driveOf(int32_t number, const char* model, bool disk, bool position, int32_t track, int32_t sector) {
    DriveSnapshot drive;
    drive.driveNumber = number;
    drive.present = true;
    drive.modelName = model;
    drive.diskPresent = disk;
    drive.hasPosition = position;
    drive.track = track;
    drive.sector = sector;
    return drive;
}

TEST(StatusStripText, ADriveShowsItsNumberModelAndHead) {
    struct Case {
        DriveSnapshot drive;
        const char* name;
        const char* head;
    };
    // Track and sector are padded to two digits, with dashes when the position is unknown. A
    // missing disk outranks a known position, as drive 10 shows, and an empty model name drops the
    // brackets too.
    const Case cases[] = {
        {driveOf(8, "1541", true, true, 18, 1), "Drive 8 (1541)", "T18 S01"},
        {driveOf(11, "1581", true, true, 80, 39), "Drive 11 (1581)", "T80 S39"},
        {driveOf(9, "1571", true, false, -1, -1), "Drive 9 (1571)", "T-- S--"},
        {driveOf(10, "", false, true, 18, 0), "Drive 10", "no disk"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusStrip::driveText(c.drive), c.name);
        EXPECT_EQ(StatusStrip::headText(c.drive), c.head);
    }
}

TEST(StatusStripText, LampColoursByIndexAndState) {
    struct Case {
        int32_t index;
        bool on;
        StatusStrip::LampColour colour;
    };
    // Indices 0 to 3 have colours of their own; others, negative ones included, fall back to light
    // grey. An unlit lamp is the same dark grey whatever its index.
    const Case cases[] = {
        {0, true, {0, 220, 80, 255}},    {1, true, {255, 60, 60, 255}},   {2, true, {255, 220, 60, 255}},
        {3, true, {255, 180, 60, 255}},  {7, true, {200, 200, 200, 255}}, {-1, true, {200, 200, 200, 255}},
        {0, false, {40, 40, 40, 255}},   {1, false, {40, 40, 40, 255}},   {7, false, {40, 40, 40, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusStrip::lampColour(c.index, c.on), c.colour) << c.index << " " << c.on;
    }
}

TEST(StatusStripLayout, EntriesFillALineBeforeTheNextBegins) {
    struct Case {
        std::vector<float> widths;
        float available;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {{}, 100.0f, {}},
        {{40.0f, 40.0f}, 100.0f, {0, 0}},                       // 40 + 10 + 40
        {{40.0f, 50.0f}, 100.0f, {0, 0}},                       // exactly full
        {{40.0f, 51.0f}, 100.0f, {0, 1}},
        {{30.0f, 30.0f, 30.0f, 30.0f}, 100.0f, {0, 0, 1, 1}},
        {{150.0f, 20.0f, 150.0f}, 100.0f, {0, 1, 2}},           // too wide: a line of its own
        {{20.0f, 150.0f, 20.0f, 20.0f}, 100.0f, {0, 1, 2, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusStrip::linesOf(c.widths, c.available, 10.0f), c.lines);
}

TEST(StatusStripLayout, DrivesInDeviceOrderThenTheDatasetteThenPaused) {
    UiStatusSnapshot shown;
    // Drives 8 to 11 sit at indices 0 to 3, absent until replaced below. The absent ones must
    // yield no entry, which leaves two drives and the tape.
    for (int32_t number = 8; number <= 11; ++number) {
        DriveSnapshot absent;
        absent.driveNumber = number;
        shown.drives.push_back(absent);
    }
    shown.drives[1] = driveOf(9, "1541", true, true, 18, 0);
    shown.drives[3] = driveOf(11, "1581", false, false, 0, 0);
    shown.drives[1].imagePath = "/d/work.d64";
    shown.tape = tapeOf("/t/game.tap", true, false, false, 0, 10);
    std::vector<StatusStrip::Item> items = StatusStrip::items(shown);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Drive 9 (1541)");
    EXPECT_EQ(items[0].tooltip, "/d/work.d64");
    EXPECT_EQ(items[1].text, "Drive 11 (1581)");
    EXPECT_EQ(items[2].tooltip, "/t/game.tap");
    for (const StatusStrip::Item& item : items) EXPECT_FALSE(item.alert);

    shown.paused = true;
    items = StatusStrip::items(shown);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3].text, StatusStrip::kPausedText);
    // Only the pause entry is flagged as an alert; the loop above found none while the machine
    // ran.
    EXPECT_TRUE(items[3].alert);
}

// A machine with two 1541s (drive 8 lit), a tape and the pause.
UiStatusSnapshot busyMachine(int32_t drives) {
    UiStatusSnapshot shown;
    for (int32_t number = 8; number < 8 + drives; ++number) {
        DriveSnapshot drive = driveOf(number, "1541", true, true, 18, number - 8);
        // PWR is lit on all the drives, ACT on drive 8 alone.
        drive.lamps = {{"PWR", true, 0}, {"ACT", number == 8, 1}};
        shown.drives.push_back(drive);
    }
    shown.tape = tapeOf("/t/game.tap", true, true, true, 83, 645);
    shown.paused = true;
    return shown;
}

// The strip is a bar at the bottom of the window as the menu bar is at the top: the work area the
// picture and the dialogs get lies between them.
TEST(StatusStripDrawn, ABarAtTheBottomThatTheWorkAreaLeavesOut) {
    EmulatorUI ui;
    ui.publishStatus(busyMachine(1));
    // Declared after the UI it draws, so it is destroyed first.
    HeadlessOverlay overlay(ui);
    overlay.frame();
    ImGuiWindow* strip = OverlayWindows::window(StatusStrip::kWindowName);
    ImGuiWindow* bar = OverlayWindows::window("##MainMenuBar");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(strip->Pos.x, 0.0f);
    EXPECT_FLOAT_EQ(strip->Size.x, 768.0f);
    EXPECT_FLOAT_EQ(strip->Pos.y + strip->Size.y, 528.0f);
    // With one line of entries the strip is exactly as high as the menu bar.
    EXPECT_FLOAT_EQ(strip->Size.y, bar->Size.y);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    EXPECT_FLOAT_EQ(viewport->WorkPos.y, bar->Size.y);
    EXPECT_FLOAT_EQ(viewport->WorkPos.y + viewport->WorkSize.y, strip->Pos.y);

    // The tape text has double spaces, but drawnText puts a single space for any gap, so they read
    // back as one. No line break in the result means that everything stood on one line.
    const std::string text = OverlayWindows::drawnText(StatusStrip::kWindowName);
    EXPECT_EQ(text, "Drive 8 (1541) PWR ACT T18 S00 Tape: game.tap PLAY motor on 1:23 / 10:45 (12%) Paused");
}

// "Paused" stands at the right end; on a narrow window the entries take more lines and the strip
// grows with them, every entry still inside the window.
TEST(StatusStripDrawn, PausedAtTheRightEndAndMoreLinesWhenNarrow) {
    struct Case {
        float width;
        int drives;
        int lines;
    };
    // Four drives, the tape and "Paused" make six entries; at 400 wide each takes a line of its
    // own.
    for (const Case& c : {Case{1280.0f, 1, 1}, Case{768.0f, 4, 3}, Case{400.0f, 4, 6}}) {
        EmulatorUI ui;
        ui.publishStatus(busyMachine(c.drives));
        HeadlessOverlay overlay(ui, c.width, 528.0f);
        overlay.frame();
        ImGuiWindow* strip = OverlayWindows::window(StatusStrip::kWindowName);
        ASSERT_NE(strip, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float lineStep = ImGui::GetFontSize() + style.ItemSpacing.y;
        // Spacing lies between lines only, so the last line's is taken off: three lines are three
        // font heights and two spacings, plus the padding above and below.
        EXPECT_FLOAT_EQ(strip->Size.y, 2.0f * style.FramePadding.y + float(c.lines) * lineStep - style.ItemSpacing.y)
            << c.width;
        float right = 0.0f, pausedLeft = 0.0f;
        // Dear ImGui fills solid shapes from this one texel, so a vertex with other texture
        // coordinates is taken as text.
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        for (const ImDrawVert& v : strip->DrawList->VtxBuffer) {
            if (v.uv.x != white.x || v.uv.y != white.y) right = std::max(right, v.pos.x);  // a glyph's corner
            // The amber field behind "Paused".
            if (v.col == IM_COL32(255, 190, 40, 255) && (pausedLeft == 0.0f || v.pos.x < pausedLeft)) pausedLeft = v.pos.x;
        }
        // Text must end inside the right padding, give or take a pixel.
        EXPECT_LE(right, c.width - style.WindowPadding.x + 1.0f) << c.width;
        // Zero here means no vertex had the amber colour, so "Paused" was not drawn.
        ASSERT_GT(pausedLeft, 0.0f) << c.width;
        EXPECT_GT(pausedLeft, c.width * 0.5f) << c.width;
    }
}

// An open browser is placed in the work area: the strip, behind it, never covers it.
TEST(StatusStripDrawn, TheFileBrowserStaysClearOfTheStrip) {
    EmulatorUI ui;
    ui.publishStatus(busyMachine(2));
    HeadlessOverlay overlay(ui);
    ui.files.openFileDialog("Select TAP image", {".tap"}, uint32_t(UiActionKind::InsertTap));
    overlay.frame();
    overlay.frame();
    ImGuiWindow* browser = OverlayWindows::window("Select TAP image");
    ImGuiWindow* strip = OverlayWindows::window(StatusStrip::kWindowName);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(strip, nullptr);
    // Screen y grows downwards, so the browser's bottom edge may touch the strip's top edge but
    // not pass it.
    EXPECT_LE(browser->Pos.y + browser->Size.y, strip->Pos.y);
    // Clicking the strip does not bring it in front of the browser.
    overlay.moveTo(20.0f, strip->Pos.y + 4.0f);
    overlay.click();
    // Dear ImGui keeps this list from back to front, so the lower index is the window behind.
    const ImVector<ImGuiWindow*>& order = OverlayWindows::gui().Windows;
    EXPECT_LT(order.index_from_ptr(std::find(order.begin(), order.end(), strip)),
              order.index_from_ptr(std::find(order.begin(), order.end(), browser)));
}

}  // namespace

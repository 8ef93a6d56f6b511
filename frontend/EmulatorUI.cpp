/*
 * Builds the overlay's menu bar and message boxes anew in each frame, in Dear ImGui's immediate
 * style. A frame starts in draw(), which takes one status copy and hands it down through the menu
 * functions, so check marks and greyed entries come from that copy. A click changes no machine
 * state here: it posts an action, or opens a file dialog that carries the action's kind as its
 * purpose. The boxes come after the menu bar, because a popup must be opened and begun at the same
 * level of ImGui's id stack.
 */
#include "frontend/EmulatorUI.h"

#include <utility>

#include <imgui.h>

#include "machine/ProgramRevision.h"

namespace {

// The About box names the emulator plainly; the version is the running program's own.
constexpr const char* kProgramTitle = "Brinvale";

// One expansion size: sizeKb is compared with the status to place the check mark, while code is
// what a click posts.
struct ReuItem {
    const char* label;
    uint32_t sizeKb;
    uint8_t code;
};

// The codes run on from here through the custom sizes, and each size is 64 KB shifted left by its
// code: code 3 gives 512 KB, code 8 gives 16384 KB. Code 0 is left for "Disabled".
constexpr ReuItem kReuUnits[] = {{"Commodore 1700 - 128 KB", 128, 1},
                                 {"Commodore 1764 - 256 KB", 256, 2},
                                 {"Commodore 1750 - 512 KB", 512, 3}};
constexpr ReuItem kReuCustom[] = {{"Custom 1 MB", 1024, 4},
                                  {"Custom 2 MB", 2048, 5},
                                  {"Custom 4 MB", 4096, 6},
                                  {"Custom 8 MB", 8192, 7},
                                  {"Custom 16 MB", 16384, 8}};

// An entry that posts its kind and nothing else, so a table and a loop are enough to draw a group
// of them.
struct PlainItem {
    const char* label;
    // Only displayed: ImGui does not react to the keys named here. Null shows no shortcut.
    const char* shortcut;
    UiActionKind kind;
};

constexpr PlainItem kCassetteItems[] = {{"Play", "Alt+P", UiActionKind::TapePlay},
                                        {"Stop", "Alt+S", UiActionKind::TapeStop},
                                        {"Rewind", "Alt+R", UiActionKind::TapeRewind},
                                        {"Eject", "Alt+E", UiActionKind::TapeEject}};

constexpr PlainItem kPadItems[] = {{"Assign Pad1 -> Port 1", nullptr, UiActionKind::AssignPad1Port1},
                                   {"Assign Pad1 -> Port 2", nullptr, UiActionKind::AssignPad1Port2},
                                   {"Assign Pad2 -> Port 1", nullptr, UiActionKind::AssignPad2Port1},
                                   {"Assign Pad2 -> Port 2", nullptr, UiActionKind::AssignPad2Port2},
                                   {"Clear Port 1 Pad", nullptr, UiActionKind::ClearPort1Pad},
                                   {"Clear Port 2 Pad", nullptr, UiActionKind::ClearPort2Pad},
                                   {"Swap Port 1/2 Pads", nullptr, UiActionKind::SwapPortPads}};

}  // namespace

// The parts' collaborators are set here once; nothing changes them later.
EmulatorUI::EmulatorUI() {
    // The parts keep plain pointers to their siblings inside this object, which is why the overlay
    // cannot be copied: a copy's parts would still point into the first one.
    files.queue = &actions;
    drives.queue = &actions;
    drives.files = &files;
    ide64.queue = &actions;
    ide64.files = &files;
}

EmulatorUI::~EmulatorUI() = default;

// ---- Drawing ----

void EmulatorUI::draw() {
    // Without a context the ImGui calls below would dereference a null pointer.
    if (ImGui::GetCurrentContext() == nullptr) return;
    // One copy serves the whole frame, so the menus agree with each other even if a new status is
    // published while they are drawn.
    const UiStatusSnapshot shown = status.statusCopy();
    drawMainMenu(shown);
}

void EmulatorUI::drawMainMenu(const UiStatusSnapshot& shown) {
    if (ImGui::BeginMainMenuBar()) {
        drawFileMenu(shown);
        drawInputMenu(shown);
        drawAudioMenu(shown);
        drawSystemMenu(shown);
        // Asked first so that the bar never gets a Cartridge menu with nothing in it.
        if (hasCartridgeMenu(shown)) drawCartridgeMenu(shown);
        if (ImGui::BeginMenu("Help")) {
            if (ImGui::MenuItem("About")) aboutRequested = true;
            ImGui::EndMenu();
        }
        // ImGui wants this call only when BeginMainMenuBar returned true; the same pairing holds
        // for BeginMenu with EndMenu and BeginPopupModal with EndPopup.
        ImGui::EndMainMenuBar();
    }
    strip.draw(shown);
    // Opened here and not at the menu entry: inside the Help menu the popup's id would be formed
    // under that menu, and drawAboutBox, which begins it at the top level, would not find it.
    if (aboutRequested) {
        ImGui::OpenPopup(kAboutPopup);
        aboutRequested = false;
    }
    // Cleared before the two boxes, each of which sets it when drawn. Until the next frame
    // takesKeyboard() answers from this result.
    messageShown = false;
    drawAboutBox();
    files.drawFileDialog();
    // Comes after the About box has been opened, so a failure arriving in the same frame sees that
    // popup and waits.
    drawFailurePopup();
}

void EmulatorUI::drawFileMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("File")) return;
    drawLoadProgramItems(shown);
    ImGui::Separator();
    if (ImGui::BeginMenu("Disk")) {
        for (int32_t drive = 8; drive <= 11; ++drive) {
            const std::string label = "Drive " + std::to_string(drive);
            if (ImGui::BeginMenu(label.c_str())) {
                drives.drawDriveMenu(shown, drive);
                ImGui::EndMenu();
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Datasette")) {
        if (ImGui::MenuItem("Load T64 image...")) {
            files.openFileDialog("Select T64 image", {".t64"}, uint32_t(UiActionKind::LoadT64));
        }
        if (ImGui::MenuItem("Insert TAP image...")) {
            files.openFileDialog("Select TAP image", {".tap"}, uint32_t(UiActionKind::InsertTap));
        }
        if (ImGui::BeginMenu("Cassette Control")) {
            for (const PlainItem& item : kCassetteItems) {
                if (ImGui::MenuItem(item.label, item.shortcut)) actions.postAction(item.kind);
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Cartridge")) {
        if (ImGui::MenuItem("Insert Cartridge image...")) {
            files.openFileDialog("Select CRT Image", {".crt"}, uint32_t(UiActionKind::InsertCartridge));
        }
        // The third argument is the check mark, the fourth greys the entry out while no cartridge
        // is attached.
        if (ImGui::MenuItem("Eject Cartridge...", nullptr, false, shown.cartridgeAttached)) {
            actions.postAction(UiActionKind::EjectCartridge);
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "Alt+F4")) actions.postAction(UiActionKind::Quit);
    ImGui::EndMenu();
}

void EmulatorUI::drawInputMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("Input")) return;
    // The mark shows the published state, not the click: it changes only when a status with the
    // new value arrives.
    if (ImGui::MenuItem("Joystick 1 Attached", nullptr, shown.joystick1Attached)) {
        actions.postAction(UiActionKind::ToggleJoystick1);
    }
    if (ImGui::MenuItem("Joystick 2 Attached", nullptr, shown.joystick2Attached)) {
        actions.postAction(UiActionKind::ToggleJoystick2);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Gamepad Routing");
    ImGui::Text("Pad1: %s", shown.pad1Name.c_str());
    ImGui::Text("Pad2: %s", shown.pad2Name.c_str());
    for (const PlainItem& item : kPadItems) {
        if (ImGui::MenuItem(item.label, item.shortcut)) actions.postAction(item.kind);
    }
    ImGui::EndMenu();
}

void EmulatorUI::drawAudioMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("Audio")) return;
    if (ImGui::BeginMenu("SID Model")) {
        // Both entries read the same flag, so exactly one of them is marked.
        if (ImGui::MenuItem("MOS 6581 - classic C64", nullptr, !shown.sid8580)) actions.postAction(UiActionKind::Sid6581);
        if (ImGui::MenuItem("MOS 8580 - C64C / cleaner SID", nullptr, shown.sid8580)) {
            actions.postAction(UiActionKind::Sid8580);
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

void EmulatorUI::drawSystemMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("System")) return;
    if (ImGui::MenuItem("Save Emulator State to File...", "Ctrl+S")) openSaveStateDialog();
    if (ImGui::MenuItem("Load Emulator State from file...", "Ctrl+L")) openLoadStateDialog();
    ImGui::Separator();
    if (ImGui::MenuItem("Warm Reset", "Ctrl+W")) actions.postAction(UiActionKind::WarmReset);
    if (ImGui::MenuItem("Cold Reset", "Ctrl+Shift+R")) actions.postAction(UiActionKind::ColdReset);
    ImGui::Separator();
    if (ImGui::MenuItem("NTSC", nullptr, !shown.pal)) actions.postAction(UiActionKind::SetNtsc);
    if (ImGui::MenuItem("PAL", nullptr, shown.pal)) actions.postAction(UiActionKind::SetPal);
    ImGui::Separator();
    if (ImGui::BeginMenu("Expansion")) {
        drawReuMenu(shown);
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem(shown.paused ? "Resume" : "Pause", "Ctrl+Space")) actions.postAction(UiActionKind::TogglePause);
    drawMonitorItem();
    ImGui::EndMenu();
}

void EmulatorUI::openSaveStateDialog() {
    // The final true lets an existing file be overwritten. With a single extension listed, Save
    // completes a bare name: "game" becomes "game.sav".
    files.openSaveDialog("Save Emulator State (.sav)", {".sav"}, uint32_t(UiActionKind::SaveState), true);
}

void EmulatorUI::openLoadStateDialog() {
    files.openFileDialog("Select SAV image to load", {".sav"}, uint32_t(UiActionKind::LoadState));
}

void EmulatorUI::drawReuMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("REU")) return;
    if (ImGui::MenuItem("Disabled", nullptr, !shown.reuEnabled)) actions.postSetReuSize(0);
    // A generic lambda, since the two tables have different lengths and so different array types.
    auto items = [&](const auto& list) {
        ImGui::Separator();
        for (const ReuItem& item : list) {
            // The size counts only while the unit is enabled, otherwise "Disabled" and a size
            // could both be marked. A size missing from the tables marks no entry.
            if (ImGui::MenuItem(item.label, nullptr, shown.reuEnabled && shown.reuSizeKb == item.sizeKb)) {
                actions.postSetReuSize(item.code);
            }
        }
    };
    items(kReuUnits);
    items(kReuCustom);
    ImGui::EndMenu();
}

// The labels of a mapper's switches and buttons are its own and distinct within one menu, so they
// serve as the entries' ids.
void EmulatorUI::drawCartridgeMenu(const UiStatusSnapshot& shown) {
    if (!ImGui::BeginMenu("Cartridge")) return;
    drawCartridgeStorageMenu(shown);
    if (!shown.switches.empty()) {
        ImGui::Separator();
        // The indexes are what gets posted, so the lists must be walked in the snapshot's order:
        // the third position of the first switch posts 0 and 2. Skipping or sorting entries must
        // keep the original indexes.
        for (size_t i = 0; i < shown.switches.size(); ++i) {
            const CartridgeSwitchView& view = shown.switches[i];
            if (ImGui::BeginMenu(view.label.c_str())) {
                for (size_t j = 0; j < view.positionNames.size(); ++j) {
                    // A position outside the list leaves all names unmarked.
                    if (ImGui::MenuItem(view.positionNames[j].c_str(), nullptr, view.position == int32_t(j))) {
                        actions.postSetCartridgeSwitch(int32_t(i), int32_t(j));
                    }
                }
                ImGui::EndMenu();
            }
        }
    }
    if (!shown.buttons.empty()) {
        ImGui::Separator();
        for (const CartridgeButtonView& button : shown.buttons) {
            if (ImGui::MenuItem(button.label.c_str(), nullptr, false, button.enabled)) {
                // Buttons are posted by their own id, unlike the switches, so their place in the
                // list does not matter.
                actions.postPressCartridgeButton(button.id);
            }
        }
    }
    ImGui::EndMenu();
}

void EmulatorUI::drawAboutBox() {
    if (!ImGui::BeginPopupModal(kAboutPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    messageShown = true;
    ImGui::TextUnformatted("Brinvale - ImGui Menu Overlay");
    ImGui::Separator();
    ImGui::Text("F12 opens ML Monitor.\nName: %s\nVersion: %s", kProgramTitle, ProgramRevision::kVersion);
    // The box closes with its button alone.
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

bool EmulatorUI::answeredByKey() {
    for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Escape}) {
        // The false turns key repeat off: a key held down acknowledges one message and does not
        // run through those waiting behind it.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false)) return true;
    }
    return false;
}

// A request that failed after the menu posted it (a state file not written, an image refused) is
// told in a popup, one message at a time, each acknowledged with "OK" (or Return, Enter or Escape).
void EmulatorUI::drawFailurePopup() {
    std::string message;
    // The message is fetched again in each frame and stays pending until it is acknowledged below.
    if (!status.oldestFailure(message)) return;
    // Opening a popup at the top level would close any other open popup (a menu, the About box):
    // the message waits until none is open.
    if (!ImGui::IsPopupOpen(kFailurePopup) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(kFailurePopup);
    }
    if (!ImGui::BeginPopupModal(kFailurePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    messageShown = true;
    // The box sizes itself to its content, so an unwrapped long message would stretch it; the
    // limit is 40 font heights, 520 pixels with a 13 pixel font.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
    // Drawn unformatted, so a percent sign in a message or file name is shown as it is.
    ImGui::TextUnformatted(message.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button("OK") || answeredByKey()) {
        // Acknowledging and closing go together: if another failure is pending, the next frame
        // finds the popup closed and opens it again with that message.
        status.acknowledgeOldestFailure();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

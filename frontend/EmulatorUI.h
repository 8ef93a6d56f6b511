#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/DriveMenus.h"
#include "frontend/FileDialog.h"
#include "frontend/Ide64Menu.h"
#include "frontend/StatusStrip.h"
#include "frontend/UiAction.h"
#include "frontend/UiActionQueue.h"
#include "frontend/UiStatusBoard.h"
#include "frontend/UiStatusSnapshot.h"

// The menu overlay drawn over the picture, and the one place its parts are wired. It never calls the
// machine: choices become queued actions (UiActionQueue), and it draws from its own copy of the
// last published status (UiStatusBoard). The menu bar, the About box, the failure popup and the
// cartridge menu are drawn here (EmulatorUI.cpp, with the entries that differ between the two
// programs in EmulatorUIRevision.cpp); the file browser is FileDialog, the drive menus DriveMenus,
// the strip of drive, datasette and pause status below the picture StatusStrip, the IDE64 submenus
// Ide64Menu (current program only).
class EmulatorUI {
public:
    static constexpr const char* kAboutPopup = "About Brinvale";
    static constexpr const char* kFailurePopup = "Request failed";
    static constexpr const char* kNotAllowedMessage = FileDialog::kNotAllowedMessage;
    static constexpr const char* kExistsMessage = FileDialog::kExistsMessage;

    EmulatorUI();
    virtual ~EmulatorUI();
    EmulatorUI(const EmulatorUI&) = delete;
    EmulatorUI& operator=(const EmulatorUI&) = delete;

    // ---- Drawing (inside a Dear ImGui frame) ----
    void draw();
    void drawMainMenu(const UiStatusSnapshot& shown);

    // ---- What the session sees of the overlay ----
    void postAction(UiAction action) { actions.postAction(std::move(action)); }
    void postPressCartridgeButton(int32_t buttonId) { actions.postPressCartridgeButton(buttonId); }
    std::vector<UiAction> takeActions() { return actions.takeActions(); }
    void publishStatus(const UiStatusSnapshot& snapshot) { status.publishStatus(snapshot); }
    UiStatusSnapshot statusCopy() { return status.statusCopy(); }
    std::vector<std::string> pendingFailures() { return status.pendingFailures(); }
    bool fileDialogIsOpen() const { return files.fileDialogIsOpen(); }
    // The keyboard is the overlay's, not the C64's: a file dialog is open, or a message box (a
    // failed request, About) waits to be answered.
    bool takesKeyboard() const { return fileDialogIsOpen() || messageShown; }
    // A text field is to take the keyboard before what is typed reaches the overlay: typing waits.
    bool textFieldTakingKeyboard() const { return files.nameFieldTakingKeyboard(); }
    // Whether typing waits to reach the overlay, told before each frame is drawn.
    void noteTypingWaits(bool waits) { files.typingWaits = waits; }
    // The System menu's state dialogs, also opened by their hot keys (Ctrl+S, Ctrl+L).
    void openSaveStateDialog();
    void openLoadStateDialog();

    static bool hasCartridgeMenu(const UiStatusSnapshot& shown);

    // ---- The parts, wired to each other by the constructor ----
    UiActionQueue actions;
    UiStatusBoard status;
    FileDialog files;
    DriveMenus drives;
    Ide64Menu ide64;
    StatusStrip strip;

    // Set by Help -> About, consumed after the menu bar.
    bool aboutRequested = false;

private:
    void drawFileMenu(const UiStatusSnapshot& shown);
    void drawInputMenu(const UiStatusSnapshot& shown);
    void drawAudioMenu(const UiStatusSnapshot& shown);
    void drawSystemMenu(const UiStatusSnapshot& shown);
    void drawReuMenu(const UiStatusSnapshot& shown);
    void drawCartridgeMenu(const UiStatusSnapshot& shown);
    // Entries each program has its own way (EmulatorUIRevision.cpp).
    void drawLoadProgramItems(const UiStatusSnapshot& shown);
    void drawMonitorItem();
    void drawCartridgeStorageMenu(const UiStatusSnapshot& shown);
    void drawAboutBox();
    void drawFailurePopup();
    // Return, Enter or Escape pressed in this frame: the failure box's OK, from the keyboard.
    static bool answeredByKey();
    // A message box was drawn in the last frame.
    bool messageShown = false;
};

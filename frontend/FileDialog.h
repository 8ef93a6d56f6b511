#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/FileBrowserState.h"

class UiActionQueue;

// The overlay's file browser: one dialog at a time, opened by a menu entry for a purpose (an action
// kind), which an accepted path is posted with. FileDialog.cpp has the parts every build shares (the
// disk dialogs, the listing, the extension test, Save and the window around the list);
// FileDialogClicks.cpp how rows and buttons react, which differs between the builds.
class FileDialog {
public:
    static constexpr const char* kNotAllowedMessage = "File type not allowed for this action.";
    static constexpr const char* kExistsMessage = "File already exists. Choose a different name.";
    static constexpr const char* kMissingMessage = "No file of that name here.";

    FileDialog();

    void openFileDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose);
    void openSaveDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose,
                        bool allowOverwrite);
    void openDiskDialog(int32_t drive, int32_t model);
    void openCreateDiskDialog(int32_t drive, int32_t model);
    bool isAllowedExtension(const std::filesystem::path& path) const;
    bool isAllowedName(std::string_view fileName) const;
    void acceptPath(const std::filesystem::path& path);
    void activateEntry(const std::filesystem::path& path);
    void drawFileDialog();
    // What the browser's rows and buttons do, apart from their drawing.
    void goUp();
    void clickEntry(const std::string& name, bool directory);
    void doubleClickEntry(const std::filesystem::path& entry, bool directory);
    void pressSave();
    void pressOpen();
    void cancelDialog();
    // The directory's entries in listing order; a failure leaves its message in errorMessage.
    std::vector<FileBrowserEntry> readDirectory();
    // The entries of a listing that get a row, in listing order.
    std::vector<const FileBrowserEntry*> shownRows(const std::vector<FileBrowserEntry>& entries) const;
    bool fileDialogIsOpen() const { return fileBrowser.fileDialogOpen; }
    // Typing must wait for the name field to take the keyboard: the dialog was just opened, Return
    // left it open, or something else in the dialog had the keyboard (a row was clicked).
    bool nameFieldTakingKeyboard() const;

    // ---- Pending request: what an accepted browser path is posted with ----
    uint32_t dialogPurpose = 0;
    int32_t dialogIde64Unit = 0;
    bool dialogIde64ReadOnly = false;
    int32_t dialogIde64Size = 0;
    int32_t dialogDrive = 8;
    int32_t dialogDriveModel = 1;
    FileBrowserState fileBrowser;

    // Where accepted paths are posted; set once by the overlay.
    UiActionQueue* queue = nullptr;
    // Typed text or an editing key waits to reach the overlay (set before each frame).
    bool typingWaits = false;

private:
    void drawFileList();
    void drawNameField();
    bool nameFieldWantsTheKeyboard(bool focused) const;
    void noteNameFieldFocus(bool active, bool focused);
    void drawFileButtons();
    std::string shownTitle() const;
    void clearBrowserText();
    void guarded(const std::function<void()>& step);

    // The browser window was closed in the last frame: its placement is applied again.
    bool browserWasClosed = true;
    std::string placedTitle;
    // How many entries the last listing had: room for the next one is made at once.
    size_t listingSizeHint = 0;
    // The name field is to be given the keyboard; frames typing has waited for it (up to
    // kNameFocusFrames); typing is to wait for it.
    static constexpr int kNameFocusFrames = 60;
    bool nameFocusWanted = false;
    int nameFocusFrames = 0;
    bool typingWaitsForField = false;
    // The field was given the keyboard by the dialog: it selects its text when it takes it.
    bool selectNameOnFocus = false;
};

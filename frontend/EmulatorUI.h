#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/FileBrowserState.h"
#include "frontend/UiAction.h"
#include "frontend/UiStatusSnapshot.h"

struct ImVec4;

// The menu overlay drawn over the picture. It never calls the machine: choices become queued
// actions, and it draws from its own copy of the last published status. Drawing code lives in
// EmulatorUI.cpp (menu bar, About box, failure popups, queue), EmulatorUIListing.cpp and
// EmulatorUIFiles.cpp (the file browser), EmulatorUIDrives.cpp (drive windows, drive and cartridge
// menus), EmulatorUIRevision.cpp (the entries that differ between the two programs) and
// EmulatorUIIde64.cpp (the IDE64 requests, which only the current program has).
class EmulatorUI {
public:
    static constexpr const char* kAboutPopup = "About Brinvale";
    static constexpr const char* kFailurePopup = "Request failed";
    static constexpr const char* kNotAllowedMessage = "File type not allowed for this action.";
    static constexpr const char* kExistsMessage = "File already exists. Choose a different name.";
    static constexpr int32_t kIde64BlankSectors = 65536;

    // Lamp colours as red, green, blue, alpha.
    struct LampColour {
        uint8_t r, g, b, a;
        bool operator==(const LampColour&) const = default;
    };

    EmulatorUI();
    virtual ~EmulatorUI();
    EmulatorUI(const EmulatorUI&) = delete;
    EmulatorUI& operator=(const EmulatorUI&) = delete;

    // ---- Drawing (inside a Dear ImGui frame) ----
    void draw();
    void drawMainMenu(const UiStatusSnapshot& shown);

    // ---- Queue and snapshot ----
    // `path` is taken over: the caller's string is left empty.
    void postAction(UiActionKind kind, std::string& path, int32_t drive, int32_t driveModel);
    void postAction(UiActionKind kind);
    void postAction(UiAction action);
    void postEjectDisk(int32_t drive);
    void postPressCartridgeButton(int32_t buttonId);
    void postSetCartridgeSwitch(int32_t switchIndex, int32_t switchPosition);
    // IDE64 requests (current program only, EmulatorUIIde64.cpp).
    void postIde64Load(int32_t unit, const std::string& path, bool readOnly);
    void postIde64Create(int32_t unit, const std::string& path, int32_t sectors);
    void postIde64Save(int32_t unit);
    void postIde64Eject(int32_t unit);
    void postSetReuSize(uint8_t code);
    std::vector<UiAction> takeActions();
    // Stores the snapshot and queues its failure messages until the user has seen each one.
    void publishStatus(const UiStatusSnapshot& snapshot);
    UiStatusSnapshot statusCopy();
    // Failure messages still waiting for their "OK", oldest first.
    std::vector<std::string> pendingFailures();

    // ---- File browser ----
    void openFileDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose);
    void openSaveDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose,
                        bool allowOverwrite);
    void openDiskDialog(int32_t drive, int32_t model);
    void openCreateDiskDialog(int32_t drive, int32_t model);
    // IDE64 image dialogs (current program only).
    void openIde64LoadDialog(int32_t unit, bool readOnly);
    void openIde64CreateDialog(int32_t unit);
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

    // ---- Drives and cartridge ----
    void drawDriveMenu(const UiStatusSnapshot& shown, int32_t drive);
    void drawDriveStatus(const UiStatusSnapshot& shown);
    void drawIndicatorLamps(const DriveSnapshot& drive);
    // The IDE64 devices' submenus (current program only).
    void drawIde64Menu(const UiStatusSnapshot& shown);
    void drawCartridgeMenu(const UiStatusSnapshot& shown);
    static int32_t driveModelOf(const UiStatusSnapshot& shown, int32_t drive);
    static bool driveHasDisk(const UiStatusSnapshot& shown, int32_t drive);
    static LampColour lampColour(int32_t index, bool on);
    static int32_t normalizeDriveModel(int32_t value);
    static bool hasCartridgeMenu(const UiStatusSnapshot& shown);

    // ---- Pending request: what an accepted browser path is posted with ----
    uint32_t dialogPurpose = 0;
    int32_t dialogIde64Unit = 0;
    bool dialogIde64ReadOnly = false;
    int32_t dialogIde64Size = 0;
    int32_t dialogDrive = 8;
    int32_t dialogDriveModel = 1;
    FileBrowserState fileBrowser;

    // Set by Help -> About, consumed after the menu bar.
    bool aboutRequested = false;

private:
    void drawFileMenu(const UiStatusSnapshot& shown);
    void drawInputMenu(const UiStatusSnapshot& shown);
    void drawAudioMenu(const UiStatusSnapshot& shown);
    void drawSystemMenu(const UiStatusSnapshot& shown);
    void drawReuMenu(const UiStatusSnapshot& shown);
    // Entries each program has its own way (EmulatorUIRevision.cpp).
    void drawLoadProgramItems(const UiStatusSnapshot& shown);
    void drawMonitorItem();
    void drawCartridgeStorageMenu(const UiStatusSnapshot& shown);
    void drawAboutBox();
    void drawFailurePopup();
    void drawFileList();
    void drawFileButtons();
    void clearBrowserText();
    void guarded(const std::function<void()>& step);

    std::mutex actionLock;
    std::vector<UiAction> actionQueue;
    std::mutex statusLock;
    UiStatusSnapshot status;
    std::vector<std::string> failures;
    // The browser window was closed in the last frame: its placement is applied again.
    bool browserWasClosed = true;
    std::string placedTitle;
    // How many entries the last listing had: room for the next one is made at once.
    size_t listingSizeHint = 0;
};

// The overlay's file browser as the early build has it: the browser tells a double click from two
// clicks by the row and the time of the previous click, a save browser only fills the name field
// when a file is double-clicked, and moving between directories keeps the typed name.
// The window around the list, the listing and Save are shared, in FileDialog.cpp.
#include <string>

#include <imgui.h>

#include "frontend/FileDialog.h"
#include "frontend/UiActionQueue.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kParentRow = "..";

}  // namespace

void FileDialog::clearBrowserText() {
    fileBrowser.selectedName.clear();
    fileBrowser.saveName.clear();
    fileBrowser.errorMessage.clear();
    fileBrowser.lastClickedName.clear();
    fileBrowser.lastClickTime = 0;
}

void FileDialog::openFileDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose) {
    fileBrowser.title = title != nullptr ? title : "";
    fileBrowser.extensions = std::move(extensions);
    clearBrowserText();
    fileBrowser.mode = FileBrowserState::kOpenMode;
    fileBrowser.fileDialogOpen = true;
    dialogPurpose = purpose;
}

// Only the disk purposes carry the dialog's drive; everything else goes to drive 8 as a 1541.
void FileDialog::acceptPath(const fs::path& path) {
    std::string text = path.string();
    const bool disk = dialogPurpose == uint32_t(UiActionKind::InsertDisk) ||
                      dialogPurpose == uint32_t(UiActionKind::CreateDisk);
    queue->postAction(UiActionKind(dialogPurpose), text, disk ? dialogDrive : 8, disk ? dialogDriveModel : 1);
    fileBrowser.fileDialogOpen = false;
    clearBrowserText();
}

namespace {

// Entering a directory forgets the highlight, the message and the pending click; the typed name stays.
void enterDirectory(FileBrowserState& browser, const fs::path& directory) {
    browser.currentDirectory = directory;
    browser.selectedName.clear();
    browser.errorMessage.clear();
    browser.lastClickedName.clear();
    browser.lastClickTime = 0;
}

}  // namespace

// "Open": a directory is entered, an allowed file accepted.
void FileDialog::activateEntry(const fs::path& path) {
    guarded([&] {
        if (fs::is_directory(path)) {
            enterDirectory(fileBrowser, path);
        } else if (isAllowedExtension(path)) {
            acceptPath(path);
        } else {
            fileBrowser.errorMessage = kNotAllowedMessage;
        }
    });
}

void FileDialog::goUp() {
    guarded([&] {
        const fs::path parent = parentDirectory(fileBrowser.currentDirectory);
        if (!parent.empty()) enterDirectory(fileBrowser, parent);
    });
}

// One click on a row (".." for the parent row). A second click on the same row within the
// double-click time acts on it; any other click only arms the next.
void FileDialog::clickEntry(const std::string& name, bool directory) {
    FileBrowserState& browser = fileBrowser;
    const int64_t now = browser.now();
    const bool same = browser.lastClickedName == name;
    const int64_t elapsedMs = (now - browser.lastClickTime) / 1000000;
    const bool twice = same && elapsedMs >= 0 && elapsedMs <= FileBrowserState::kDoubleClickMilliseconds;
    if (name != kParentRow) {
        browser.selectedName = name;
        browser.errorMessage.clear();
        if (browser.mode == FileBrowserState::kSaveMode && !directory) browser.saveName = name;
    }
    if (!twice) {
        browser.lastClickedName = name;
        browser.lastClickTime = now;
        return;
    }
    if (name == kParentRow) {
        goUp();
    } else {
        doubleClickEntry(browser.currentDirectory / name, directory);
    }
    browser.lastClickedName.clear();
    browser.lastClickTime = 0;
}

// What a double click on an entry does: enter a directory; in a save browser take the file's name;
// otherwise open an allowed file.
void FileDialog::doubleClickEntry(const fs::path& entry, bool) {
    guarded([&] {
        if (fs::is_directory(entry)) {
            enterDirectory(fileBrowser, entry);
        } else if (fileBrowser.mode == FileBrowserState::kSaveMode) {
            fileBrowser.saveName = entry.filename().string();
        } else if (isAllowedExtension(entry)) {
            acceptPath(entry);
        } else {
            fileBrowser.errorMessage = kNotAllowedMessage;
        }
    });
}

// Closing forgets only the pending click: highlight, typed name and message stay for the next opening
// to clear.
void FileDialog::cancelDialog() {
    fileBrowser.fileDialogOpen = false;
    fileBrowser.lastClickedName.clear();
    fileBrowser.lastClickTime = 0;
}

void FileDialog::drawFileList() {
    FileBrowserState& browser = fileBrowser;

    // The toolkit's own double-click test is not used: a click acts after the rows are drawn, since
    // entering a directory changes what the rows mean.
    std::string clickedName;
    bool clickedDirectory = false;
    bool clicked = ImGui::Selectable(kParentRow, false);
    if (clicked) clickedName = kParentRow;

    const std::vector<FileBrowserEntry> entries = readDirectory();
    const std::vector<const FileBrowserEntry*> rows = shownRows(entries);
    std::string label;
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const FileBrowserEntry& row = *rows[size_t(i)];
            label = row.name;
            if (row.directory) label += '/';
            ImGui::PushID(i);
            if (ImGui::Selectable(label.c_str(), browser.selectedName == row.name) && !clicked) {
                clicked = true;
                clickedName = row.name;
                clickedDirectory = row.directory;
            }
            ImGui::PopID();
        }
    }
    if (clicked) clickEntry(clickedName, clickedDirectory);
}

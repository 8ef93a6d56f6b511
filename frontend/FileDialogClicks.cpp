// The overlay's file browser: how its rows and buttons react, and what opening and accepting do.
// The window around the list, the listing and Save are in FileDialog.cpp.
#include <string>

#include <imgui.h>

#include "frontend/FileDialog.h"
#include "frontend/Ide64Menu.h"
#include "frontend/UiActionQueue.h"

namespace fs = std::filesystem;

// Clears the highlight, the typed save name and the message together, so that none of them refers
// to a directory or request that is gone. The directory itself and the pending request's fields
// are kept.
void FileDialog::clearBrowserText() {
    fileBrowser.selectedName.clear();
    fileBrowser.saveName.clear();
    fileBrowser.errorMessage.clear();
}

// Starts an open request in whatever directory the browser already holds. A null title becomes an
// empty one, and allowOverwrite is reset so that no earlier value carries over.
void FileDialog::openFileDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose) {
    fileBrowser.title = title != nullptr ? title : "";
    fileBrowser.extensions = std::move(extensions);
    clearBrowserText();
    fileBrowser.fileDialogOpen = true;
    fileBrowser.allowOverwrite = false;
    fileBrowser.mode = FileBrowserState::kOpenMode;
    dialogPurpose = purpose;
}

// Turns the path into the action the dialog was opened for, then closes the dialog. The purpose
// decides which pending fields go along, so those fields must be set before a path is accepted,
// and queue must not be null.
void FileDialog::acceptPath(const fs::path& path) {
    std::string text = path.string();
    switch (dialogPurpose) {
    case uint32_t(UiActionKind::InsertDisk):
    case uint32_t(UiActionKind::CreateDisk):
        queue->postAction(UiActionKind(dialogPurpose), text, dialogDrive, dialogDriveModel);
        break;
    case uint32_t(UiActionKind::Ide64LoadImage):
        queue->postAction(Ide64Menu::loadAction(dialogIde64Unit, text, dialogIde64ReadOnly));
        break;
    case uint32_t(UiActionKind::Ide64CreateImage):
        queue->postAction(Ide64Menu::createAction(dialogIde64Unit, text, dialogIde64Size));
        break;
    // Other purposes use no drive chosen for the dialog: they are posted with 8 and 1, the same
    // numbers dialogDrive and dialogDriveModel start with.
    default:
        queue->postAction(UiActionKind(dialogPurpose), text, 8, 1);
        break;
    }
    fileBrowser.fileDialogOpen = false;
    clearBrowserText();
}

// Tests for a directory first, so a folder called "games.d64" is entered, not posted as an image.
// A refused file leaves the dialog open with its message.
void FileDialog::activateEntry(const fs::path& path) {
    guarded([&] {
        if (fs::is_directory(path)) {
            fileBrowser.currentDirectory = path;
            clearBrowserText();
        } else if (isAllowedExtension(path)) {
            acceptPath(path);
        } else {
            fileBrowser.errorMessage = kNotAllowedMessage;
        }
    });
}

// An empty parent means there is nowhere to go: directory, selection and message then stay as they
// are.
void FileDialog::goUp() {
    guarded([&] {
        const fs::path parent = parentDirectory(fileBrowser.currentDirectory);
        if (parent.empty()) return;
        fileBrowser.currentDirectory = parent;
        clearBrowserText();
    });
}

// In save mode a clicked file also fills the name field; a clicked directory is only highlighted,
// so a name already typed survives it.
void FileDialog::clickEntry(const std::string& name, bool directory) {
    fileBrowser.selectedName = name;
    fileBrowser.errorMessage.clear();
    if (fileBrowser.mode == FileBrowserState::kSaveMode && !directory) fileBrowser.saveName = name;
}

void FileDialog::doubleClickEntry(const fs::path& entry, bool directory) {
    if (directory || fileBrowser.mode != FileBrowserState::kSaveMode) {
        activateEntry(entry);
        return;
    }
    // Saving: picking an existing file copies its name; only a dialog that may replace files takes
    // it at once.
    guarded([&] {
        if (fs::is_directory(entry)) return;
        // The name is copied before the extension test, so a refused name still stands in the
        // field beside its message.
        fileBrowser.saveName = entry.filename().string();
        fileBrowser.errorMessage.clear();
        if (!isAllowedExtension(entry)) {
            fileBrowser.errorMessage = kNotAllowedMessage;
        } else if (fileBrowser.allowOverwrite) {
            acceptPath(entry);
        }
    });
}

void FileDialog::cancelDialog() {
    fileBrowser.fileDialogOpen = false;
    clearBrowserText();
}

void FileDialog::drawFileList() {
    FileBrowserState& browser = fileBrowser;

    const bool upClicked = ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick);
    const bool upDouble = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (upClicked) {
        browser.selectedName.clear();
        browser.errorMessage.clear();
    }
    // Going up happens before the listing is read, so this same frame already shows the parent's
    // entries.
    if (upDouble) goUp();

    // The rows are pointers into entries, which therefore has to live, unchanged, until the
    // function ends; doubled points into it as well.
    const std::vector<FileBrowserEntry> entries = readDirectory();
    const std::vector<const FileBrowserEntry*> rows = shownRows(entries);

    // Only the rows in view are laid out; a double-click acts after the loop, since entering a
    // directory changes what the rows mean.
    const FileBrowserEntry* doubled = nullptr;
    std::string label;
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const FileBrowserEntry& row = *rows[size_t(i)];
            label = row.name;
            if (row.directory) label += '/';
            // The row number serves as the ID, which keeps two rows with the same label apart.
            ImGui::PushID(i);
            const bool clicked = ImGui::Selectable(label.c_str(), browser.selectedName == row.name,
                                                   ImGuiSelectableFlags_AllowDoubleClick);
            const bool twice = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            ImGui::PopID();
            if (clicked) clickEntry(row.name, row.directory);
            if (twice) {
                browser.selectedName = row.name;
                browser.errorMessage.clear();
                doubled = &row;
            }
        }
    }
    if (doubled != nullptr) doubleClickEntry(browser.currentDirectory / doubled->name, doubled->directory);
}

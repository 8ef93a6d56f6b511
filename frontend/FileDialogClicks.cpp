// The overlay's file browser: how its rows and buttons react, and what opening and accepting do.
// The window around the list, the listing and Save are in EmulatorUIListing.cpp.
#include <string>

#include <imgui.h>

#include "frontend/EmulatorUI.h"

namespace fs = std::filesystem;

void EmulatorUI::clearBrowserText() {
    fileBrowser.selectedName.clear();
    fileBrowser.saveName.clear();
    fileBrowser.errorMessage.clear();
}

void EmulatorUI::openFileDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose) {
    fileBrowser.title = title != nullptr ? title : "";
    fileBrowser.extensions = std::move(extensions);
    clearBrowserText();
    fileBrowser.fileDialogOpen = true;
    fileBrowser.allowOverwrite = false;
    fileBrowser.mode = FileBrowserState::kOpenMode;
    dialogPurpose = purpose;
}

void EmulatorUI::acceptPath(const fs::path& path) {
    std::string text = path.string();
    switch (dialogPurpose) {
    case uint32_t(UiActionKind::InsertDisk):
    case uint32_t(UiActionKind::CreateDisk):
        postAction(UiActionKind(dialogPurpose), text, dialogDrive, dialogDriveModel);
        break;
    case uint32_t(UiActionKind::Ide64LoadImage):
        postIde64Load(dialogIde64Unit, text, dialogIde64ReadOnly);
        break;
    case uint32_t(UiActionKind::Ide64CreateImage):
        postIde64Create(dialogIde64Unit, text, dialogIde64Size);
        break;
    default:
        postAction(UiActionKind(dialogPurpose), text, 8, 1);
        break;
    }
    fileBrowser.fileDialogOpen = false;
    clearBrowserText();
}

void EmulatorUI::activateEntry(const fs::path& path) {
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

void EmulatorUI::goUp() {
    guarded([&] {
        const fs::path parent = parentDirectory(fileBrowser.currentDirectory);
        if (parent.empty()) return;
        fileBrowser.currentDirectory = parent;
        clearBrowserText();
    });
}

void EmulatorUI::clickEntry(const std::string& name, bool directory) {
    fileBrowser.selectedName = name;
    fileBrowser.errorMessage.clear();
    if (fileBrowser.mode == FileBrowserState::kSaveMode && !directory) fileBrowser.saveName = name;
}

void EmulatorUI::doubleClickEntry(const fs::path& entry, bool directory) {
    if (directory || fileBrowser.mode != FileBrowserState::kSaveMode) {
        activateEntry(entry);
        return;
    }
    // Saving: picking an existing file copies its name; only a dialog that may replace files takes
    // it at once.
    guarded([&] {
        if (fs::is_directory(entry)) return;
        fileBrowser.saveName = entry.filename().string();
        fileBrowser.errorMessage.clear();
        if (!isAllowedExtension(entry)) {
            fileBrowser.errorMessage = kNotAllowedMessage;
        } else if (fileBrowser.allowOverwrite) {
            acceptPath(entry);
        }
    });
}

void EmulatorUI::cancelDialog() {
    fileBrowser.fileDialogOpen = false;
    clearBrowserText();
}

void EmulatorUI::drawFileList() {
    FileBrowserState& browser = fileBrowser;

    const bool upClicked = ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick);
    const bool upDouble = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (upClicked) {
        browser.selectedName.clear();
        browser.errorMessage.clear();
    }
    if (upDouble) goUp();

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

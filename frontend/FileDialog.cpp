// The overlay's file browser, the parts every build shares: the disk dialogs, the listing, the
// extension test, Save, and the window around the list. How rows and buttons react to clicks lives
// in FileDialogClicks.cpp.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <exception>
#include <string_view>
#include <system_error>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "frontend/FileDialog.h"
#include "frontend/UiAction.h"

namespace fs = std::filesystem;

namespace {

// Directories first; then names byte by byte (std::string compares as unsigned bytes, and a name
// that begins another sorts before it).
bool listingLess(bool directoryA, const std::string& nameA, bool directoryB, const std::string& nameB) {
    if (directoryA != directoryB) return directoryA;
    return nameA < nameB;
}

// Follows symbolic links; an entry whose type cannot be learnt counts as a file.
bool isDirectoryEntry(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error);
}

char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerByte(a[i]) != lowerByte(b[i])) return false;
    }
    return true;
}

}  // namespace

bool directoryEntryLess(const fs::directory_entry& a, const fs::directory_entry& b) {
    return listingLess(isDirectoryEntry(a), a.path().filename().string(), isDirectoryEntry(b),
                       b.path().filename().string());
}

bool directoryEntryLess(const FileBrowserEntry& a, const FileBrowserEntry& b) {
    return listingLess(a.directory, a.name, b.directory, b.name);
}

FileDialog::FileDialog() {
    std::error_code error;
    fileBrowser.currentDirectory = std::filesystem::current_path(error);
}

void FileDialog::guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& error) {
        fileBrowser.errorMessage = error.what();
    }
}

namespace {

// The disk dialogs of each drive model: opening takes any image the drive reads, creating makes
// the drive's own format.
struct DiskDialogs {
    const char* openTitle;
    std::vector<std::string> openExtensions;
    const char* createTitle;
    const char* createExtension;
};

const DiskDialogs* diskDialogsOf(int32_t model) {
    static const DiskDialogs kDialogs[3] = {
        {"Select D64 Image (1541)", {".d64", ".g64"}, "Create Blank D64 Image (1541)", ".d64"},
        {"Select D64/D71 Image (1571)", {".d64", ".d71"}, "Create Blank D71 Image (1571)", ".d71"},
        {"Select D81 Image (1581)", {".d81"}, "Create Blank D81 Image (1581)", ".d81"},
    };
    return model >= 1 && model <= 3 ? &kDialogs[model - 1] : nullptr;
}

}  // namespace

void FileDialog::openDiskDialog(int32_t drive, int32_t model) {
    dialogPurpose = uint32_t(UiActionKind::InsertDisk);
    dialogDrive = drive;
    dialogDriveModel = model;
    if (const DiskDialogs* dialogs = diskDialogsOf(model)) {
        openFileDialog(dialogs->openTitle, dialogs->openExtensions, dialogPurpose);
    }
}

void FileDialog::openCreateDiskDialog(int32_t drive, int32_t model) {
    dialogPurpose = uint32_t(UiActionKind::CreateDisk);
    dialogDrive = drive;
    dialogDriveModel = model;
    if (const DiskDialogs* dialogs = diskDialogsOf(model)) {
        openSaveDialog(dialogs->createTitle, {dialogs->createExtension}, dialogPurpose, false);
    }
}

bool FileDialog::isAllowedExtension(const fs::path& path) const {
    const std::string& text = path.native();
    const size_t slash = text.rfind('/');
    return isAllowedName(std::string_view(text).substr(slash == std::string::npos ? 0 : slash + 1));
}

bool FileDialog::isAllowedName(std::string_view name) const {
    if (fileBrowser.extensions.empty()) return true;
    const size_t dot = name.rfind('.');
    // No dot, or only a leading one (".d64" is a hidden file's name, not an extension).
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot);
    return std::any_of(fileBrowser.extensions.begin(), fileBrowser.extensions.end(),
                       [&](const std::string& allowed) { return equalIgnoringCase(allowed, extension); });
}

void FileDialog::pressSave() {
    guarded([&] {
        fs::path target = fileBrowser.currentDirectory / fileBrowser.saveName;
        if (!target.has_extension() && fileBrowser.extensions.size() == 1) target += fileBrowser.extensions.front();
        if (!isAllowedExtension(target)) {
            fileBrowser.errorMessage = kNotAllowedMessage;
            return;
        }
        std::error_code error;
        const fs::file_type type = fs::status(target, error).type();
        const bool absent = type == fs::file_type::not_found || type == fs::file_type::none;
        if (absent || fileBrowser.allowOverwrite) {
            acceptPath(target);
        } else {
            fileBrowser.errorMessage = kExistsMessage;
        }
    });
}

// Read afresh on every frame: the browser keeps nothing between frames. The directory is read with
// the system's own directory stream: the standard library's iterator builds and splits a full path
// for every entry, which for a directory of thousands of entries costs most of a frame.
std::vector<FileBrowserEntry> FileDialog::readDirectory() {
    std::vector<FileBrowserEntry> read;
    read.reserve(listingSizeHint);
    const std::string directory = fileBrowser.currentDirectory.native();
    DIR* stream = opendir(directory.c_str());
    int failure = stream == nullptr ? errno : 0;
    while (stream != nullptr) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            failure = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links count as what they point to; an entry whose type cannot be learnt is a file.
            struct stat target {};
            const std::string full = directory + "/" + entry->d_name;
            isDirectory = stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        read.push_back({std::string(name), isDirectory});
    }
    if (stream != nullptr) closedir(stream);
    if (failure != 0) {
        const std::error_code error(failure, std::generic_category());
        fileBrowser.errorMessage =
            fs::filesystem_error("cannot read the directory", fileBrowser.currentDirectory, error).what();
    }
    listingSizeHint = read.size();
    // Sorting pointers and moving each name once beats moving names at every swap of the sort.
    std::vector<FileBrowserEntry*> order(read.size());
    for (size_t i = 0; i < read.size(); ++i) order[i] = &read[i];
    std::sort(order.begin(), order.end(),
              [](const FileBrowserEntry* a, const FileBrowserEntry* b) { return directoryEntryLess(*a, *b); });
    std::vector<FileBrowserEntry> entries;
    entries.reserve(read.size());
    for (FileBrowserEntry* entry : order) entries.push_back(std::move(*entry));
    return entries;
}

std::string FileDialog::shownTitle() const {
    return fileBrowser.title.empty() ? std::string("Select File") : fileBrowser.title;
}

bool FileDialog::nameFieldTakingKeyboard() const {
    if (!fileBrowser.fileDialogOpen) return false;
    // Not drawn yet (it opens with the keyboard in the field), or the field is without it.
    return browserWasClosed || placedTitle != shownTitle() || typingWaitsForField;
}

void FileDialog::drawFileDialog() {
    FileBrowserState& browser = fileBrowser;
    typingWaitsForField = false;
    if (!browser.fileDialogOpen) {
        browserWasClosed = true;
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 work = viewport->WorkSize;
    const ImVec2 largest(std::max(work.x - 48.0f, 1.0f), std::max(work.y - 48.0f, 1.0f));
    const std::string title = shownTitle();
    // Each dialog has its own window (the title is its name): a dialog opened over another is
    // placed as a fresh one, with the keyboard in its name field.
    if (browserWasClosed || placedTitle != title) {
        const ImVec2 centre(viewport->WorkPos.x + work.x * 0.5f, viewport->WorkPos.y + work.y * 0.5f);
        ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(std::min(largest.x, 760.0f), std::min(largest.y, 520.0f)), ImGuiCond_Always);
        browserWasClosed = false;
        placedTitle = title;
        nameFocusWanted = true;
        nameFocusFrames = 0;
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(420.0f, 260.0f), largest);
    if (!ImGui::Begin(title.c_str(), &browser.fileDialogOpen, 0)) {
        ImGui::End();
        return;
    }
    // Escape cancels, as in any file dialog (while one is open, keys do not reach the C64).
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        cancelDialog();
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted(browser.currentDirectory.string().c_str());
    ImGui::Separator();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing() +
                         ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y;
    ImGui::BeginChild("##file_list", ImVec2(0.0f, -footer), true);
    drawFileList();
    ImGui::EndChild();
    drawNameField();
    if (!browser.errorMessage.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.0f, 0.0f, 1.0f), "%s", browser.errorMessage.c_str());
    }
    drawFileButtons();
    ImGui::End();
}

namespace {

// Given the keyboard by the dialog, the name field selects its text, so that what is typed replaces a
// clicked row's name (or a refused one) while an arrow key keeps it.
int selectWhenGivenTheKeyboard(ImGuiInputTextCallbackData* data) {
    bool& select = *static_cast<bool*>(data->UserData);
    if (select) {
        data->SelectAll();
        data->CursorPos = data->BufTextLen;
    }
    select = false;
    return 0;
}

}  // namespace

// The name field edits the name to save under, or in an open dialog the name of the file to open
// (a clicked row puts its name there). Return there does what the button beside it does.
void FileDialog::drawNameField() {
    FileBrowserState& browser = fileBrowser;
    const bool saving = browser.mode == FileBrowserState::kSaveMode;
    ImGui::Separator();
    ImGui::TextUnformatted("File name:");
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (nameFieldWantsTheKeyboard(focused)) {
        ImGui::SetKeyboardFocusHere();
        nameFocusWanted = false;
        selectNameOnFocus = true;
    }
    std::string& name = saving ? browser.saveName : browser.selectedName;
    const bool entered = ImGui::InputText("##file_name", &name,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways,
                                          selectWhenGivenTheKeyboard, &selectNameOnFocus);
    noteNameFieldFocus(ImGui::IsItemActive(), focused);
    if (!entered || name.empty()) return;
    if (saving)
        pressSave();
    else
        pressOpen();
    if (browser.fileDialogOpen) {
        nameFocusWanted = true;
        typingWaitsForField = true;
        nameFocusFrames = 0;
    }
}

// The keyboard belongs to the name field: it has it when the dialog opens and after Return left the
// dialog open; after a click elsewhere in the dialog it takes it back when something is typed (not
// sooner, nor while the button is down: the focus moving would take a row's second click of a
// double-click).
bool FileDialog::nameFieldWantsTheKeyboard(bool focused) const {
    if (nameFocusWanted) return true;
    return focused && typingWaits && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsAnyItemActive();
}

// While the focused dialog's field is without the keyboard, typing waits for it (IO holds it back),
// so that nothing typed is lost on the way; a field that has not taken it within kNameFocusFrames of
// waiting (nothing known does that) holds nothing back any longer.
void FileDialog::noteNameFieldFocus(bool active, bool focused) {
    if (active || !focused)
        nameFocusFrames = 0;
    else if (typingWaits && nameFocusFrames < kNameFocusFrames)
        ++nameFocusFrames;
    typingWaitsForField = focused && !active && nameFocusFrames < kNameFocusFrames;
}

void FileDialog::drawFileButtons() {
    FileBrowserState& browser = fileBrowser;
    if (ImGui::Button("Up")) goUp();
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        cancelDialog();
        return;
    }
    ImGui::SameLine();
    if (browser.mode == FileBrowserState::kSaveMode) {
        ImGui::BeginDisabled(browser.saveName.empty());
        const bool pressed = ImGui::Button("Save");
        ImGui::EndDisabled();
        if (pressed) pressSave();
    } else {
        ImGui::BeginDisabled(browser.selectedName.empty());
        const bool pressed = ImGui::Button("Open");
        ImGui::EndDisabled();
        if (pressed) pressOpen();
    }
}

// An open browser shows directories and the files it may open; a save browser shows every file.
std::vector<const FileBrowserEntry*> FileDialog::shownRows(const std::vector<FileBrowserEntry>& entries) const {
    const bool saving = fileBrowser.mode == FileBrowserState::kSaveMode;
    std::vector<const FileBrowserEntry*> rows;
    rows.reserve(entries.size());
    for (const FileBrowserEntry& entry : entries) {
        if (entry.directory || saving || isAllowedName(entry.name)) rows.push_back(&entry);
    }
    return rows;
}

fs::path parentDirectory(fs::path directory) {
    // "/a/b/" names the same directory as "/a/b": its parent is "/a".
    if (!directory.has_filename() && directory != directory.root_path()) directory = directory.parent_path();
    return directory.parent_path();
}

void FileDialog::openSaveDialog(const char* title, std::vector<std::string> extensions, uint32_t purpose,
                                bool allowOverwrite) {
    openFileDialog(title, std::move(extensions), purpose);
    fileBrowser.mode = FileBrowserState::kSaveMode;
    fileBrowser.allowOverwrite = allowOverwrite;
}

// A typed name may leave out the extension when the dialog opens one kind of file only; a name that
// names nothing is refused here, before any loader is asked.
void FileDialog::pressOpen() {
    guarded([&] {
        fs::path target = fileBrowser.currentDirectory / fileBrowser.selectedName;
        std::error_code error;
        if (!fs::exists(target, error) && !target.has_extension() && fileBrowser.extensions.size() == 1) {
            fs::path named = target;
            named += fileBrowser.extensions.front();
            if (fs::exists(named, error)) target = named;
        }
        if (!fs::exists(target, error)) {
            fileBrowser.errorMessage = kMissingMessage;
            return;
        }
        activateEntry(target);
    });
}

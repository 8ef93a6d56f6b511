// The overlay's IDE64 requests: the device submenus of the Cartridge menu, the image dialogs and the
// actions they post. Only the current program has them; the early overlay offers no IDE64 storage.
#include "frontend/Ide64Menu.h"

#include <string>
#include <utility>

#include <imgui.h>

#include "frontend/FileDialog.h"
#include "frontend/UiActionQueue.h"

// Only fills in the request and touches no queue, so it can be called without an Ide64Menu object;
// postIde64Load does the posting.
UiAction Ide64Menu::loadAction(int32_t unit, const std::string& path, bool readOnly) {
    UiAction action = UiAction::of(UiActionKind::Ide64LoadImage);
    action.ide64Unit = unit;
    action.path = path;
    action.readOnly = readOnly;
    return action;
}

// The size is a count of sectors, not bytes.
UiAction Ide64Menu::createAction(int32_t unit, const std::string& path, int32_t sectors) {
    UiAction action = UiAction::of(UiActionKind::Ide64CreateImage);
    action.ide64Unit = unit;
    action.path = path;
    action.ide64Size = sectors;
    return action;
}

void Ide64Menu::postIde64Load(int32_t unit, const std::string& path, bool readOnly) {
    queue->postAction(loadAction(unit, path, readOnly));
}

void Ide64Menu::postIde64Create(int32_t unit, const std::string& path, int32_t sectors) {
    queue->postAction(createAction(unit, path, sectors));
}

// Saving names just the unit, with no path in the request. The queue pointer must have been set
// before any of the post methods runs.
void Ide64Menu::postIde64Save(int32_t unit) {
    UiAction action = UiAction::of(UiActionKind::Ide64SaveImage);
    action.ide64Unit = unit;
    queue->postAction(std::move(action));
}

void Ide64Menu::postIde64Eject(int32_t unit) {
    UiAction action = UiAction::of(UiActionKind::Ide64EjectImage);
    action.ide64Unit = unit;
    queue->postAction(std::move(action));
}

// openFileDialog takes neither the unit nor the mode, so both are left in the FileDialog beside
// the action kind. The two load entries share one kind, and the flag alone tells them apart; it is
// written on every opening so that an earlier read-only choice does not linger.
void Ide64Menu::openIde64LoadDialog(int32_t unit, bool readOnly) {
    files->dialogIde64Unit = unit;
    files->dialogIde64ReadOnly = readOnly;
    files->openFileDialog("Select IDE64 Image", {".hdd", ".img", ".bin"}, uint32_t(UiActionKind::Ide64LoadImage));
}

void Ide64Menu::openIde64CreateDialog(int32_t unit) {
    files->dialogIde64Unit = unit;
    // The menu offers no choice of size: each new image asks for kIde64BlankSectors, 65536
    // sectors.
    files->dialogIde64Size = kIde64BlankSectors;
    files->openSaveDialog("Create IDE64 Image", {".hdd"}, uint32_t(UiActionKind::Ide64CreateImage), false);
}

// Draws from the snapshot alone, and a click merely opens a dialog or posts a request. ImGui
// derives a menu's identity from its label, so the slots' labels must differ. EndMenu may be
// called only when BeginMenu returned true.
void Ide64Menu::drawIde64Menu(const UiStatusSnapshot& shown) {
    for (const Ide64SlotView& slot : shown.ide64Slots) {
        if (ImGui::BeginMenu(slot.label.c_str())) {
            if (ImGui::MenuItem("Load Image...")) openIde64LoadDialog(slot.unit, false);
            if (ImGui::MenuItem("Load Image Read-only...")) openIde64LoadDialog(slot.unit, true);
            if (ImGui::MenuItem("Create Blank Image...")) openIde64CreateDialog(slot.unit);
            ImGui::Separator();
            // Greyed out unless there is something to write and it may be written: an attached,
            // dirty slot that is read-only stays disabled. Ejecting depends on attached only.
            if (ImGui::MenuItem("Save Image", nullptr, false, slot.attached && slot.dirty && !slot.readOnly)) {
                postIde64Save(slot.unit);
            }
            if (ImGui::MenuItem("Eject Image", nullptr, false, slot.attached)) postIde64Eject(slot.unit);
            ImGui::EndMenu();
        }
    }
}

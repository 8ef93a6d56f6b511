/*
 * Draws one drive's menu from a status snapshot and turns clicks into file dialogs or a queued
 * eject. The lookups read only the snapshot, through presentDrive, which skips entries not marked
 * present. files and queue are used unchecked, so both must be set before drawDriveMenu runs.
 */
#include "frontend/DriveMenus.h"

#include <string>

#include <imgui.h>

#include "frontend/FileDialog.h"
#include "frontend/UiActionQueue.h"

namespace {

// The result points into the snapshot, so it must not outlive it.
const DriveSnapshot* presentDrive(const UiStatusSnapshot& shown, int32_t drive) {
    for (const DriveSnapshot& entry : shown.drives) {
        if (entry.present && entry.driveNumber == drive) return &entry;
    }
    return nullptr;
}

}  // namespace

// A drive that is not present reports model 0.
int32_t DriveMenus::driveModelOf(const UiStatusSnapshot& shown, int32_t drive) {
    const DriveSnapshot* entry = presentDrive(shown, drive);
    return entry != nullptr ? entry->driveModel : 0;
}

bool DriveMenus::driveHasDisk(const UiStatusSnapshot& shown, int32_t drive) {
    const DriveSnapshot* entry = presentDrive(shown, drive);
    return entry != nullptr && entry->diskPresent;
}

// Models 1 to 3 pass through; anything else, such as 4 or -1, becomes 0.
int32_t DriveMenus::normalizeDriveModel(int32_t value) { return value >= 1 && value <= 3 ? value : 0; }

void DriveMenus::drawDriveMenu(const UiStatusSnapshot& shown, int32_t drive) {
    // An empty slot takes any model; a drive that is there takes disks of its own model only.
    const int32_t model = driveModelOf(shown, drive);
    // Slot 0 is a filler so that the model number indexes directly: model 2 enables entry 2 alone,
    // model 0 enables all three.
    const bool allow[4] = {false, model == 0 || model == 1, model == 0 || model == 2, model == 0 || model == 3};
    if (ImGui::BeginMenu("Insert Disk Image...")) {
        static constexpr const char* kLabels[4] = {nullptr, "1541 (D64)", "1571 (D64/D71)", "1581 (D81)"};
        for (int32_t m = 1; m <= 3; ++m) {
            if (ImGui::MenuItem(kLabels[m], nullptr, false, allow[m])) files->openDiskDialog(drive, m);
        }
        // ImGui requires EndMenu only when BeginMenu returned true, hence its place inside the
        // block.
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Create Blank Disk")) {
        static constexpr const char* kLabels[4] = {nullptr, "D64", "D71", "D81"};
        for (int32_t m = 1; m <= 3; ++m) {
            if (ImGui::MenuItem(kLabels[m], nullptr, false, allow[m])) files->openCreateDiskDialog(drive, m);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Eject Disk", nullptr, false, driveHasDisk(shown, drive))) queue->postEjectDisk(drive);
}

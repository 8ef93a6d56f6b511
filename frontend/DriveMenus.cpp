#include "frontend/DriveMenus.h"

#include <string>

#include <imgui.h>

#include "frontend/FileDialog.h"
#include "frontend/UiActionQueue.h"

namespace {

const DriveSnapshot* presentDrive(const UiStatusSnapshot& shown, int32_t drive) {
    for (const DriveSnapshot& entry : shown.drives) {
        if (entry.present && entry.driveNumber == drive) return &entry;
    }
    return nullptr;
}

ImU32 packed(const DriveMenus::LampColour& colour) { return IM_COL32(colour.r, colour.g, colour.b, colour.a); }

}  // namespace

int32_t DriveMenus::driveModelOf(const UiStatusSnapshot& shown, int32_t drive) {
    const DriveSnapshot* entry = presentDrive(shown, drive);
    return entry != nullptr ? entry->driveModel : 0;
}

bool DriveMenus::driveHasDisk(const UiStatusSnapshot& shown, int32_t drive) {
    const DriveSnapshot* entry = presentDrive(shown, drive);
    return entry != nullptr && entry->diskPresent;
}

DriveMenus::LampColour DriveMenus::lampColour(int32_t index, bool on) {
    if (!on) return {40, 40, 40, 255};
    switch (index) {
    case 0:
        return {0, 220, 80, 255};
    case 1:
        return {255, 60, 60, 255};
    case 2:
        return {255, 220, 60, 255};
    case 3:
        return {255, 180, 60, 255};
    default:
        return {200, 200, 200, 255};
    }
}

int32_t DriveMenus::normalizeDriveModel(int32_t value) { return value >= 1 && value <= 3 ? value : 0; }

void DriveMenus::drawDriveMenu(const UiStatusSnapshot& shown, int32_t drive) {
    // An empty slot takes any model; a drive that is there takes disks of its own model only.
    const int32_t model = driveModelOf(shown, drive);
    const bool allow[4] = {false, model == 0 || model == 1, model == 0 || model == 2, model == 0 || model == 3};
    if (ImGui::BeginMenu("Insert Disk Image...")) {
        static constexpr const char* kLabels[4] = {nullptr, "1541 (D64)", "1571 (D64/D71)", "1581 (D81)"};
        for (int32_t m = 1; m <= 3; ++m) {
            if (ImGui::MenuItem(kLabels[m], nullptr, false, allow[m])) files->openDiskDialog(drive, m);
        }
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

void DriveMenus::drawDriveStatus(const UiStatusSnapshot& shown) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    float x = viewport->Pos.x + 8.0f;
    const float bottom = viewport->Pos.y + viewport->Size.y;
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings;
    for (const DriveSnapshot& drive : shown.drives) {
        if (!drive.present) continue;
        ImGui::SetNextWindowPos(ImVec2(x, bottom), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
        ImGui::SetNextWindowBgAlpha(0.85f);
        const std::string name = "##DriveStatus" + std::to_string(drive.driveNumber);
        float width = 0.0f;
        if (ImGui::Begin(name.c_str(), nullptr, kFlags)) {
            if (drive.modelName.empty()) {
                ImGui::Text("Drive %d", drive.driveNumber);
            } else {
                ImGui::Text("Drive %d (%s)", drive.driveNumber, drive.modelName.c_str());
            }
            if (!drive.lamps.empty()) drawIndicatorLamps(drive);
            if (!drive.diskPresent) {
                ImGui::TextUnformatted("No disk inserted");
            } else if (drive.hasPosition) {
                ImGui::Text("Track/Sector: %d / %d", drive.track, drive.sector);
            } else {
                ImGui::TextUnformatted("Track/Sector: -- / --");
            }
            width = ImGui::GetWindowWidth();
        }
        ImGui::End();
        x += width + 8.0f;
    }
}

void DriveMenus::drawIndicatorLamps(const DriveSnapshot& drive) {
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < drive.lamps.size(); ++i) {
        const IndicatorLampView& lamp = drive.lamps[i];
        ImGui::TextUnformatted(lamp.label.c_str());
        ImGui::SameLine();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const ImVec2 centre(p.x + 5.0f, p.y + 7.0f);
        drawList->AddCircleFilled(centre, 5.0f, packed(lampColour(lamp.colour, lamp.on)));
        drawList->AddCircle(centre, 5.0f, IM_COL32(0, 0, 0, 255), 0, 1.0f);
        ImGui::Dummy(ImVec2(14.0f, 14.0f));
        if (i + 1 < drive.lamps.size()) ImGui::SameLine();
    }
}

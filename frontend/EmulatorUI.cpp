#include "frontend/EmulatorUI.h"

#include <imgui.h>

void EmulatorUI::postAction(const UiAction& action) {
    std::lock_guard<std::mutex> lock(actionMutex);
    actions.push_back(action);
}

std::vector<UiAction> EmulatorUI::takeActions() {
    std::lock_guard<std::mutex> lock(actionMutex);
    std::vector<UiAction> taken;
    taken.swap(actions);
    return taken;
}

void EmulatorUI::publishStatus(const UiStatusSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(statusMutex);
    status = snapshot;
}

UiStatusSnapshot EmulatorUI::statusCopy() {
    std::lock_guard<std::mutex> lock(statusMutex);
    return status;
}

// A small menu bar until the full overlay exists: machine control, standard, SID model, monitor.
void EmulatorUI::draw() {
    if (ImGui::GetCurrentContext() == nullptr) return;
    const UiStatusSnapshot shown = statusCopy();
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Quit")) postAction(UiAction::of(UiActionKind::Quit));
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Machine")) {
        if (ImGui::MenuItem("Pause", "Ctrl+Space", shown.paused)) postAction(UiAction::of(UiActionKind::TogglePause));
        if (ImGui::MenuItem("Warm Reset", "Ctrl+W")) postAction(UiAction::of(UiActionKind::WarmReset));
        if (ImGui::MenuItem("Cold Reset", "Ctrl+Shift+R")) postAction(UiAction::of(UiActionKind::ColdReset));
        ImGui::Separator();
        if (ImGui::MenuItem("PAL", nullptr, shown.pal)) postAction(UiAction::of(UiActionKind::SetPal));
        if (ImGui::MenuItem("NTSC", nullptr, !shown.pal)) postAction(UiAction::of(UiActionKind::SetNtsc));
        ImGui::Separator();
        if (ImGui::MenuItem("SID 6581", nullptr, !shown.sid8580)) postAction(UiAction::of(UiActionKind::Sid6581));
        if (ImGui::MenuItem("SID 8580", nullptr, shown.sid8580)) postAction(UiAction::of(UiActionKind::Sid8580));
        ImGui::Separator();
        if (ImGui::MenuItem("Monitor", "F12")) postAction(UiAction::of(UiActionKind::OpenMonitor));
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Tape")) {
        if (ImGui::MenuItem("Play", "Alt+P")) postAction(UiAction::of(UiActionKind::TapePlay));
        if (ImGui::MenuItem("Stop", "Alt+S")) postAction(UiAction::of(UiActionKind::TapeStop));
        if (ImGui::MenuItem("Rewind", "Alt+R")) postAction(UiAction::of(UiActionKind::TapeRewind));
        if (ImGui::MenuItem("Eject", "Alt+E")) postAction(UiAction::of(UiActionKind::TapeEject));
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

// The menu entries that differ between the two programs' overlays; everything around them is shared.
// This program loads a program with or without the cartridge, opens the monitor from the System menu
// and shows a cartridge's IDE64 devices.
#include <string>
#include <vector>

#include <imgui.h>

#include "frontend/EmulatorUI.h"

namespace {

const std::vector<std::string> kProgramExtensions{".prg", ".p00"};

}  // namespace

void EmulatorUI::drawLoadProgramItems(const UiStatusSnapshot& shown) {
    if (ImGui::MenuItem("Load Program...")) {
        files.openFileDialog("Select PRG/P00 Image", kProgramExtensions, uint32_t(UiActionKind::LoadProgram));
    }
    if (ImGui::MenuItem("Load Program with Cartridge...", nullptr, false, shown.cartridgeAttached)) {
        files.openFileDialog("Select PRG/P00 Image", kProgramExtensions,
                       uint32_t(UiActionKind::LoadProgramWithCartridge));
    }
}

void EmulatorUI::drawMonitorItem() {
    if (ImGui::MenuItem("Monitor", "F12")) actions.postAction(UiActionKind::OpenMonitor);
}

bool EmulatorUI::hasCartridgeMenu(const UiStatusSnapshot& shown) {
    return shown.hasIde64 || !shown.switches.empty() || !shown.buttons.empty();
}

void EmulatorUI::drawCartridgeStorageMenu(const UiStatusSnapshot& shown) {
    if (shown.hasIde64 && ImGui::BeginMenu("IDE64")) {
        ide64.drawIde64Menu(shown);
        ImGui::EndMenu();
    }
}

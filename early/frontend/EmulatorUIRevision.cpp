// The menu entries that differ between the two programs' overlays, as the early one has them: one
// way to load a program (loading always takes the cartridge out), no Monitor entry (F12 opens it),
// and no IDE64 devices, so the Cartridge menu is there only for a cartridge's switches and buttons.
#include <string>
#include <vector>

#include <imgui.h>

#include "frontend/EmulatorUI.h"

void EmulatorUI::drawLoadProgramItems(const UiStatusSnapshot&) {
    if (ImGui::MenuItem("Load Program...")) {
        files.openFileDialog("Select PRG/P00 Image", {".prg", ".p00"}, uint32_t(UiActionKind::LoadProgram));
    }
}

void EmulatorUI::drawMonitorItem() {}

bool EmulatorUI::hasCartridgeMenu(const UiStatusSnapshot& shown) {
    return !shown.switches.empty() || !shown.buttons.empty();
}

void EmulatorUI::drawCartridgeStorageMenu(const UiStatusSnapshot&) {}

#pragma once

#include <cstdint>
#include <string>

#include "frontend/UiAction.h"
#include "frontend/UiStatusSnapshot.h"

class FileDialog;
class UiActionQueue;

// The IDE64 devices' submenus of the Cartridge menu, their image dialogs and the requests they
// post. Only the current program has them (Ide64Menu.cpp is not part of the early program, whose
// overlay never draws this menu).
class Ide64Menu {
public:
    static constexpr int32_t kIde64BlankSectors = 65536;

    static UiAction loadAction(int32_t unit, const std::string& path, bool readOnly);
    static UiAction createAction(int32_t unit, const std::string& path, int32_t sectors);

    void postIde64Load(int32_t unit, const std::string& path, bool readOnly);
    void postIde64Create(int32_t unit, const std::string& path, int32_t sectors);
    void postIde64Save(int32_t unit);
    void postIde64Eject(int32_t unit);
    void openIde64LoadDialog(int32_t unit, bool readOnly);
    void openIde64CreateDialog(int32_t unit);
    void drawIde64Menu(const UiStatusSnapshot& shown);

    // Set once by the overlay.
    UiActionQueue* queue = nullptr;
    FileDialog* files = nullptr;
};

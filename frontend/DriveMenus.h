#pragma once

#include <cstdint>

#include "frontend/UiStatusSnapshot.h"

class FileDialog;
class UiActionQueue;

// Each drive's menu (insert, create, eject); the drives' lamps are in the status strip.
class DriveMenus {
public:
    void drawDriveMenu(const UiStatusSnapshot& shown, int32_t drive);
    static int32_t driveModelOf(const UiStatusSnapshot& shown, int32_t drive);
    static bool driveHasDisk(const UiStatusSnapshot& shown, int32_t drive);
    static int32_t normalizeDriveModel(int32_t value);

    // Set once by the overlay.
    UiActionQueue* queue = nullptr;
    FileDialog* files = nullptr;
};

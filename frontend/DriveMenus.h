#pragma once

#include <cstdint>

#include "frontend/UiStatusSnapshot.h"

class FileDialog;
class UiActionQueue;

// The overlay's parts that follow the drives on the bus: each drive's menu (insert, create, eject)
// and the status windows with their lamps along the bottom of the picture.
class DriveMenus {
public:
    // Lamp colours as red, green, blue, alpha.
    struct LampColour {
        uint8_t r, g, b, a;
        bool operator==(const LampColour&) const = default;
    };

    void drawDriveMenu(const UiStatusSnapshot& shown, int32_t drive);
    void drawDriveStatus(const UiStatusSnapshot& shown);
    static int32_t driveModelOf(const UiStatusSnapshot& shown, int32_t drive);
    static bool driveHasDisk(const UiStatusSnapshot& shown, int32_t drive);
    static LampColour lampColour(int32_t index, bool on);
    static int32_t normalizeDriveModel(int32_t value);

    // Set once by the overlay.
    UiActionQueue* queue = nullptr;
    FileDialog* files = nullptr;

private:
    void drawIndicatorLamps(const DriveSnapshot& drive);
};

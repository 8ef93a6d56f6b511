#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "frontend/UiAction.h"
#include "frontend/UiStatusSnapshot.h"

// The menu overlay drawn over the picture. It never calls the machine: choices become queued
// actions, and it draws from its own copy of the last published status.
class EmulatorUI {
public:
    EmulatorUI() = default;
    virtual ~EmulatorUI() = default;
    EmulatorUI(const EmulatorUI&) = delete;
    EmulatorUI& operator=(const EmulatorUI&) = delete;

    // Draws the overlay into the current Dear ImGui frame.
    void draw();

    void postAction(const UiAction& action);
    std::vector<UiAction> takeActions();
    void publishStatus(const UiStatusSnapshot& snapshot);
    UiStatusSnapshot statusCopy();

    // A file dialog is open: the machine pauses and text input goes to the dialog.
    std::atomic<bool> fileDialogOpen{false};

private:
    std::mutex actionMutex;
    std::vector<UiAction> actions;
    std::mutex statusMutex;
    UiStatusSnapshot status;
};

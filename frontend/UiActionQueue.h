#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/UiAction.h"

// What the overlay asks of the machine, queued: the overlay never calls the machine, the session
// takes the queue once a frame. Posting and taking may come from different threads.
class UiActionQueue {
public:
    void postAction(UiAction action);
    // `path` is taken over: the caller's string is left empty.
    void postAction(UiActionKind kind, std::string& path, int32_t drive, int32_t driveModel);
    void postAction(UiActionKind kind);
    void postEjectDisk(int32_t drive);
    void postPressCartridgeButton(int32_t buttonId);
    void postSetCartridgeSwitch(int32_t switchIndex, int32_t switchPosition);
    void postSetReuSize(uint8_t code);
    // Everything posted since the last take, oldest first.
    std::vector<UiAction> takeActions();

private:
    std::mutex lock_;
    std::vector<UiAction> queue_;
};

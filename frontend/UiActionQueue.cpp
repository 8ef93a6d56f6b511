/*
 * Collects actions under a mutex and hands them over in one batch. The posting helpers fill in an
 * action first and then go through the overload that takes a finished UiAction, which does the
 * locking; they must not hold the lock themselves, as std::mutex cannot be locked twice by one
 * thread.
 */
#include "frontend/UiActionQueue.h"

#include <utility>

void UiActionQueue::postAction(UiAction action) {
    std::lock_guard<std::mutex> lock(lock_);
    queue_.push_back(std::move(action));
}

void UiActionQueue::postAction(UiActionKind kind, std::string& path, int32_t drive, int32_t driveModel) {
    UiAction action = UiAction::of(kind);
    action.path = std::move(path);
    // A moved-from string has unspecified content, so it is cleared to make sure the caller finds
    // it empty.
    path.clear();
    action.drive = drive;
    action.driveModel = driveModel;
    postAction(std::move(action));
}

void UiActionQueue::postAction(UiActionKind kind) { postAction(UiAction::of(kind)); }

void UiActionQueue::postEjectDisk(int32_t drive) {
    UiAction action = UiAction::of(UiActionKind::EjectDisk);
    action.drive = drive;
    postAction(std::move(action));
}

void UiActionQueue::postPressCartridgeButton(int32_t buttonId) {
    UiAction action = UiAction::of(UiActionKind::PressCartridgeButton);
    action.buttonId = buttonId;
    postAction(std::move(action));
}

void UiActionQueue::postSetCartridgeSwitch(int32_t switchIndex, int32_t switchPosition) {
    UiAction action = UiAction::of(UiActionKind::SetCartridgeSwitch);
    action.switchIndex = switchIndex;
    action.switchPosition = switchPosition;
    postAction(std::move(action));
}

void UiActionQueue::postSetReuSize(uint8_t code) {
    UiAction action = UiAction::of(UiActionKind::SetReuSize);
    action.reuSizeCode = code;
    postAction(std::move(action));
}

std::vector<UiAction> UiActionQueue::takeActions() {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<UiAction> taken;
    // The swap empties the queue while the lock is held, so an action posted later waits for the
    // next take.
    taken.swap(queue_);
    return taken;
}

/*
 * Holds the latest status and a bounded list of failures behind one mutex. Each publish replaces
 * the status but appends its failures, so a message outlives later snapshots until it is
 * acknowledged or pushed out.
 */
#include "frontend/UiStatusBoard.h"

void UiStatusBoard::publishStatus(const UiStatusSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(lock_);
    status_ = snapshot;
    for (const std::string& message : snapshot.failureMessages) {
        // When the list is full the oldest message gives way to the new one.
        if (failures_.size() == kMaxPendingFailures) failures_.erase(failures_.begin());
        failures_.push_back(message);
    }
}

UiStatusSnapshot UiStatusBoard::statusCopy() {
    std::lock_guard<std::mutex> lock(lock_);
    return status_;
}

std::vector<std::string> UiStatusBoard::pendingFailures() {
    std::lock_guard<std::mutex> lock(lock_);
    return failures_;
}

// Leaves the message in the list, and `message` untouched when there is none.
bool UiStatusBoard::oldestFailure(std::string& message) {
    std::lock_guard<std::mutex> lock(lock_);
    if (failures_.empty()) return false;
    message = failures_.front();
    return true;
}

void UiStatusBoard::acknowledgeOldestFailure() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!failures_.empty()) failures_.erase(failures_.begin());
}

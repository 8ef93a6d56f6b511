#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "frontend/UiStatusSnapshot.h"

// The overlay's copy of the last status the session published, and the failure messages the user
// has not acknowledged yet. Publishing and drawing may come from different threads.
class UiStatusBoard {
public:
    // Messages nobody has acknowledged yet; beyond this the oldest are dropped.
    static constexpr size_t kMaxPendingFailures = 32;

    // Stores the snapshot and queues its failure messages until the user has seen each one.
    void publishStatus(const UiStatusSnapshot& snapshot);
    UiStatusSnapshot statusCopy();
    // Failure messages still waiting for their "OK", oldest first.
    std::vector<std::string> pendingFailures();
    // The oldest unacknowledged message into `message`; false when there is none.
    bool oldestFailure(std::string& message);
    void acknowledgeOldestFailure();

private:
    std::mutex lock_;
    UiStatusSnapshot status_;
    std::vector<std::string> failures_;
};

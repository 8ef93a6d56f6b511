#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/FileBrowserEntry.h"

// The overlay's one file browser. The directory survives closing, so the next dialog opens where the
// last ended. This browser tells double clicks apart itself: it remembers the row clicked last and
// when.
struct FileBrowserState : FileBrowserFields {
    // Two clicks on one row at most this far apart (whole milliseconds) are a double click.
    static constexpr int64_t kDoubleClickMilliseconds = 500;

    // The row clicked last (".." for the parent row); empty while no click is pending.
    std::string lastClickedName;
    // When that click came, steady clock in nanoseconds; 0 while no click is pending.
    int64_t lastClickTime = 0;

    // The clock the clicks are timed with; tests put their own in its place.
    std::function<int64_t()> now = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
};

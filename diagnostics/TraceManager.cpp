/*
 * Switching tracing off also prints and empties the log; finished lines are stored only while it
 * is on.
 */
#include "diagnostics/TraceManager.h"

#include <utility>

TraceManager::~TraceManager() = default;

void TraceManager::setEnabled(bool on) {
    enabled = on;
    if (!on) {
        log_.dumpBuffer();
    }
}

void TraceManager::record(std::string line) {
    if (!enabled) {
        return;
    }
    log_.store(std::move(line));
}

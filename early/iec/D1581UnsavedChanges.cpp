/*
 * Turns sector writes, disk removal and machine stop into one message, printed at once and held
 * for the menu; a newer message replaces one not yet collected.
 */
#include "iec/D1581UnsavedChanges.h"

#include <iostream>
#include <utility>

void D1581UnsavedChanges::tell(const std::string& path) {
    notice = "changes to '" + path + "' are not saved by this drive";
    std::cerr << notice << "\n";
}

void D1581UnsavedChanges::written(const std::string& path) {
    const bool first = !unsavedWrites;
    unsavedWrites = true;
    stopToldSinceLastWrite = false;
    if (first) tell(path);
}

void D1581UnsavedChanges::forget(bool mounted, const std::string& path) {
    if (mounted && unsavedWrites) tell(path);
    unsavedWrites = false;
    stopToldSinceLastWrite = false;
}

void D1581UnsavedChanges::stopping(bool mounted, const std::string& path) {
    if (!mounted || !unsavedWrites || stopToldSinceLastWrite) return;
    tell(path);
    stopToldSinceLastWrite = true;
}

std::string D1581UnsavedChanges::takeNotice() {
    std::string taken = std::move(notice);
    // A moved-from string has no guaranteed content, so it is cleared to make the next call return
    // empty.
    notice.clear();
    return taken;
}

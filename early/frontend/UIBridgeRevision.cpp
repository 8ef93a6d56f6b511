// The requests and status fields of the early bridge that differ from the current one's: a program
// is loaded only one way (the media manager takes the cartridge out first), and there are no IDE64
// requests or devices in the snapshot.
#include <string>

#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"

std::string UIBridge::runMediaRequest(MediaManager& media, const UiAction& action) {
    if (action.kind == int32_t(UiActionKind::LoadProgram)) {
        media.programPath = action.path;
        media.loadPendingProgram(false);
    } else {
        runMediaCommand(media, action);
    }
    return {};
}

void UIBridge::addBuildStatus(UiStatusSnapshot& snapshot) const {
    if (mediaManager != nullptr) snapshot.programLoaded = mediaManager->programPending;
}

// The requests and status fields that differ between the two programs' bridges; the rest is shared
// (UIBridge.cpp). This program loads a program with or without the cartridge and serves the IDE64
// devices' images.
#include <algorithm>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasIDE64Storage.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"

namespace {

// Builds the refusal texts for the four IDE64 requests, carries out the media requests peculiar to
// this program and adds its extra status fields. It is called only when an IDE64 call reports
// false, which is why the default case can speak of ejecting.
std::string ide64Failure(const UiAction& action) {
    const std::string device = "IDE64 device " + std::to_string(action.ide64Unit);
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::Ide64LoadImage:
        return device + ": the image '" + action.path + "' could not be loaded.";
    case UiActionKind::Ide64CreateImage:
        return device + ": the image '" + action.path + "' could not be created.";
    case UiActionKind::Ide64SaveImage:
        return device + ": the image could not be saved.";
    default:
        return device + ": the image could not be ejected.";
    }
}

}  // namespace

// Only the IDE64 calls set `done`. For the other kinds it stays true and the answer is empty, so
// their refusals must come from the media manager's messages, which runMediaAction collects next.
std::string UIBridge::runMediaRequest(MediaManager& media, const UiAction& action) {
    const auto unit = static_cast<unsigned>(action.ide64Unit);
    bool done = true;
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::LoadProgram:
    case UiActionKind::LoadProgramWithCartridge:
        media.programPath = action.path;
        media.loadPendingProgram(action.kind == int32_t(UiActionKind::LoadProgramWithCartridge));
        break;
    case UiActionKind::Ide64LoadImage:
        done = media.ide64.ide64LoadImage(unit, action.path, action.readOnly);
        break;
    case UiActionKind::Ide64CreateImage:
        // A negative size is raised to 0 before the cast, since -1 as an unsigned number would be
        // an enormous one.
        done = media.ide64.ide64CreateImage(unit, action.path, static_cast<unsigned>(std::max(action.ide64Size, 0)));
        break;
    case UiActionKind::Ide64SaveImage:
        done = media.ide64.ide64SaveImage(unit);
        break;
    case UiActionKind::Ide64EjectImage:
        done = media.ide64.ide64EjectImage(unit);
        break;
    default:
        // Requests that are not special to this program go on to the shared handler.
        runMediaCommand(media, action);
        break;
    }
    return done ? std::string() : ide64Failure(action);
}

void UIBridge::addBuildStatus(UiStatusSnapshot& snapshot) const {
    if (mediaManager != nullptr) snapshot.programPending = mediaManager->programPending;
    // With no cartridge attached, or a mapper without IDE64 storage, the cast gives null and the
    // slots stay empty.
    if (auto* storage = dynamic_cast<IHasIDE64Storage*>(attachedMapper())) {
        snapshot.hasIde64 = true;
        for (int unit = 0; unit < storage->deviceCount(); ++unit) {
            snapshot.ide64Slots.push_back({unit, storage->deviceName(unit), storage->hasImage(unit),
                                           storage->isReadOnly(unit), storage->isDirty(unit),
                                           storage->sectorCount(unit)});
        }
    }
}

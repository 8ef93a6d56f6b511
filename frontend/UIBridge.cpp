#include "frontend/UIBridge.h"

#include <SDL.h>

#include "frontend/EmulatorUI.h"
#include "frontend/InputManager.h"
#include "machine/MediaManager.h"

UIBridge::UIBridge(EmulatorUI* ui, MediaManager* media, InputManager* input, std::atomic<uint8_t>* paused,
                   std::atomic<uint8_t>* running, std::function<bool(const std::string&)> saveState,
                   std::function<bool(const std::string&)> loadState, std::function<void()> warmReset,
                   std::function<void()> coldReset, std::function<void(const std::string&)> setSidModel,
                   std::function<void(const std::string&)> setVideoMode, std::function<void()> openMonitor,
                   std::function<bool()> isPal, std::function<bool()> is8580, std::function<bool()> consoleOpen)
    : emulatorUI(ui),
      mediaManager(media),
      inputManager(input),
      pausedFlag(paused),
      runningFlag(running),
      saveStateCallback(std::move(saveState)),
      loadStateCallback(std::move(loadState)),
      warmResetCallback(std::move(warmReset)),
      coldResetCallback(std::move(coldReset)),
      setSidModelCallback(std::move(setSidModel)),
      setVideoModeCallback(std::move(setVideoMode)),
      openMonitorCallback(std::move(openMonitor)),
      isPalQuery(std::move(isPal)),
      is8580Query(std::move(is8580)),
      consoleOpenQuery(std::move(consoleOpen)) {}

UIBridge::~UIBridge() = default;

void UIBridge::updatePauseState() {
    lastFileDialogOpen = emulatorUI != nullptr && emulatorUI->fileDialogOpen.load();
    const bool console = consoleOpenQuery ? consoleOpenQuery() : false;
    const bool paused = userPause || console || lastFileDialogOpen;
    if (pausedFlag) pausedFlag->exchange(paused ? 1 : 0);
}

void UIBridge::togglePause() {
    userPause = !userPause;
    updatePauseState();
}

void UIBridge::setUserPause(bool on) {
    userPause = on;
    updatePauseState();
}

void UIBridge::processCommands() {
    updatePauseState();
    if (emulatorUI != nullptr) {
        for (const UiAction& action : emulatorUI->takeActions()) runAction(action);
    }
    updatePauseState();
}

void UIBridge::runAction(const UiAction& action) {
    MediaManager* media = mediaManager;
    InputManager* input = inputManager;
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::SaveState:
    case UiActionKind::LoadState: {
        const bool save = action.kind == static_cast<int32_t>(UiActionKind::SaveState);
        if (pausedFlag) pausedFlag->exchange(1);
        auto& callback = save ? saveStateCallback : loadStateCallback;
        if (callback) callback(action.path);
        if (pausedFlag) pausedFlag->exchange(0);
        break;
    }
    case UiActionKind::WarmReset:
        if (warmResetCallback) warmResetCallback();
        break;
    case UiActionKind::ColdReset:
        if (coldResetCallback) coldResetCallback();
        break;
    case UiActionKind::SetPal:
        if (setVideoModeCallback) setVideoModeCallback("PAL");
        break;
    case UiActionKind::SetNtsc:
        if (setVideoModeCallback) setVideoModeCallback("NTSC");
        break;
    case UiActionKind::TogglePause:
        userPause = !userPause;
        updatePauseState();
        break;
    case UiActionKind::LoadProgram:
    case UiActionKind::LoadProgramWithCartridge:
        if (media) {
            media->programPath = action.path;
            media->loadPendingProgram(action.kind == static_cast<int32_t>(UiActionKind::LoadProgramWithCartridge));
        }
        break;
    case UiActionKind::InsertCartridge:
        if (media) {
            media->cartridgePath = action.path;
            media->attachCartridge();
        }
        break;
    case UiActionKind::LoadT64:
        if (media) {
            media->tapePath = action.path;
            media->loadT64();
        }
        break;
    case UiActionKind::InsertTap:
        if (media) {
            media->tapePath = action.path;
            media->insertTape();
        }
        break;
    case UiActionKind::EjectCartridge:
        if (media) media->detachCartridge();
        break;
    case UiActionKind::TapePlay:
        if (media) media->tapePlay();
        break;
    case UiActionKind::TapeStop:
        if (media) media->tapeStop();
        break;
    case UiActionKind::TapeRewind:
        if (media) media->tapeRewind();
        break;
    case UiActionKind::TapeEject:
        if (media) media->tapeEject();
        break;
    case UiActionKind::ToggleJoystick1:
        if (input) input->setJoystickAttached(1, !input->portEnabled[0]);
        break;
    case UiActionKind::ToggleJoystick2:
        if (input) input->setJoystickAttached(2, !input->portEnabled[1]);
        break;
    case UiActionKind::Sid6581:
        if (setSidModelCallback) setSidModelCallback("6581");
        break;
    case UiActionKind::Sid8580:
        if (setSidModelCallback) setSidModelCallback("8580");
        break;
    case UiActionKind::OpenMonitor:
        if (openMonitorCallback) openMonitorCallback();
        break;
    case UiActionKind::Quit:
        if (media) media->flushDrives();
        if (runningFlag) runningFlag->exchange(0);
        break;
    default:
        // Disk, cartridge-control, IDE64, REU and game-controller actions arrive with their
        // subsystems; unknown kinds do nothing.
        break;
    }
}

UiStatusSnapshot UIBridge::buildSnapshot() const {
    UiStatusSnapshot snapshot;
    if (mediaManager) {
        snapshot.diskAttached = mediaManager->diskAttached;
        snapshot.diskPath = mediaManager->diskPath;
        snapshot.cartridgeAttached = mediaManager->cartridgeAttached;
        snapshot.cartridgePath = mediaManager->cartridgePath;
        snapshot.tapeAttached = mediaManager->tapeAttached;
        snapshot.tapePath = mediaManager->tapePath;
        snapshot.programPending = mediaManager->programPending;
        snapshot.programPath = mediaManager->programPath;
        snapshot.reuEnabled = mediaManager->reuEnabled;
        const uint8_t code = mediaManager->reuSizeCode;
        snapshot.reuSizeKb = (code >= 1 && code <= 8) ? (128u << (code - 1)) : 0;
        for (int32_t device = 8; device <= 11; ++device) {
            DriveSnapshot drive;
            drive.driveNumber = device;
            snapshot.drives.push_back(drive);
        }
    }
    if (inputManager) {
        snapshot.joystick1Attached = inputManager->portEnabled[0];
        snapshot.joystick2Attached = inputManager->portEnabled[1];
        auto padName = [](SDL_GameController* pad) -> std::string {
            if (pad == nullptr) return "None";
            const char* name = SDL_GameControllerName(pad);
            return name ? name : "Game controller";
        };
        snapshot.pad1Name = padName(inputManager->controllers[0]);
        snapshot.pad2Name = padName(inputManager->controllers[1]);
    } else {
        snapshot.joystick1Attached = false;
        snapshot.joystick2Attached = false;
    }
    snapshot.paused = pausedFlag != nullptr && pausedFlag->load() != 0;
    snapshot.pal = isPalQuery ? isPalQuery() : false;
    snapshot.sid8580 = is8580Query ? is8580Query() : false;
    return snapshot;
}

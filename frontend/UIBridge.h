#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/UiAction.h"
#include "frontend/UiStatusSnapshot.h"

class EmulatorUI;
class MediaManager;
class InputManager;

// The emulation side of the menu: runs the overlay's queued actions once per pass, keeps the paused
// flag equal to "user pause, file dialog or monitor console" and builds the status snapshot.
class UIBridge {
public:
    UIBridge(EmulatorUI* emulatorUI, MediaManager* mediaManager, InputManager* inputManager,
             std::atomic<uint8_t>* pausedFlag, std::atomic<uint8_t>* runningFlag,
             std::function<bool(const std::string&)> saveState, std::function<bool(const std::string&)> loadState,
             std::function<void()> warmReset, std::function<void()> coldReset,
             std::function<void(const std::string&)> setSidModel, std::function<void(const std::string&)> setVideoMode,
             std::function<void()> openMonitor, std::function<bool()> isPal, std::function<bool()> is8580,
             std::function<bool()> consoleOpen);
    virtual ~UIBridge();

    void processCommands();
    UiStatusSnapshot buildSnapshot() const;
    void updatePauseState();
    void togglePause();
    void setUserPause(bool on);

    EmulatorUI* emulatorUI = nullptr;
    MediaManager* mediaManager = nullptr;
    InputManager* inputManager = nullptr;
    std::atomic<uint8_t>* pausedFlag = nullptr;
    std::atomic<uint8_t>* runningFlag = nullptr;
    std::function<bool(const std::string&)> saveStateCallback;
    std::function<bool(const std::string&)> loadStateCallback;
    std::function<void()> warmResetCallback;
    std::function<void()> coldResetCallback;
    std::function<void(const std::string&)> setSidModelCallback;
    std::function<void(const std::string&)> setVideoModeCallback;
    std::function<void()> openMonitorCallback;
    std::function<bool()> isPalQuery;
    std::function<bool()> is8580Query;
    bool userPause = false;
    bool lastFileDialogOpen = false;
    std::function<bool()> consoleOpenQuery;

private:
    void runAction(const UiAction& action);
};

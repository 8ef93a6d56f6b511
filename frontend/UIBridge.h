#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/UiAction.h"
#include "frontend/UiStatusSnapshot.h"

class CartridgeMapper;
class EmulatorUI;
class MediaManager;
class InputManager;

// The emulation side of the menu: runs the overlay's queued actions once per pass, keeps the paused
// flag equal to "user pause, file dialog or monitor console" and builds the status snapshot.
//
// A failing action never ends the program: an exception it throws is caught, and every failure of
// the pass (an exception, a refused state file, a refused image) becomes a message in the next
// snapshot, which the overlay shows to the user.
class UIBridge {
public:
    // Saves or loads the machine state; the answer is why it failed, empty on success.
    using StateCallback = std::function<std::string(const std::string&)>;

    UIBridge(EmulatorUI* emulatorUI, MediaManager* mediaManager, InputManager* inputManager,
             std::atomic<uint8_t>* pausedFlag, std::atomic<uint8_t>* runningFlag,
             StateCallback saveState, StateCallback loadState,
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
    StateCallback saveStateCallback;
    StateCallback loadStateCallback;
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

    // Failure messages of the last processCommands, handed out with the next snapshot.
    std::vector<std::string> passMessages;

private:
    // The plugged-in cartridge's mapper while the media manager has a cartridge attached, else null.
    CartridgeMapper* attachedMapper() const;
    void addCartridgeControls(UiStatusSnapshot& snapshot) const;
    void addTapeStatus(TapeView& tape) const;
    // The media manager's messages become failures of this pass; false when there were none.
    bool takeMediaMessages();
    // What each program's snapshot holds beyond the shared fields (UIBridgeRevision.cpp).
    void addBuildStatus(UiStatusSnapshot& snapshot) const;
    void runAction(const UiAction& action);
    void runStateAction(const UiAction& action);
    void runMediaAction(const UiAction& action);
    // The requests each program has its own way (UIBridgeRevision.cpp); the answer is why a request
    // was refused without a message of the media manager's, empty otherwise.
    std::string runMediaRequest(MediaManager& media, const UiAction& action);
    void runMediaCommand(MediaManager& media, const UiAction& action);
    void runInputAction(const UiAction& action);
    // Key presses the full key queue refused become a failure of this pass.
    void reportRefusedKeys();
    // A failure of this pass for the overlay; `printed` when standard error has it already.
    void fail(std::string message, bool printed = false);
    // Disk requests with a model no drive has are made for a 1541.
    static int32_t diskModel(int32_t requested);
};

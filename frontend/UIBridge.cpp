/*
 * Runs the overlay's queued requests against the machine and gathers what the overlay shows in
 * return. A pass is processCommands: it empties passMessages, sends each queued action through
 * runAction to the state, input or media handler, and collects refusals from the media manager,
 * the drives and the key queue by way of fail. buildSnapshot then copies the device state together
 * with passMessages, so it belongs between one processCommands and the next. A null collaborator
 * or an empty callback is skipped, which leaves its requests without effect and its status fields
 * at plain values.
 */
#include "frontend/UIBridge.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include <SDL.h>

#include "board/Cassette.h"
#include "cartridge/Cartridge.h"
#include "cartridge/IHasButton.h"
#include "cartridge/IHasSwitch.h"
#include "frontend/EmulatorUI.h"
#include "frontend/InputManager.h"
#include "machine/MachineTiming.h"
#include "machine/MediaManager.h"

// The pointers are stored as given and not deleted by the bridge, so what they point to must
// outlive it.
UIBridge::UIBridge(EmulatorUI* ui, MediaManager* media, InputManager* input, std::atomic<uint8_t>* paused,
                   std::atomic<uint8_t>* running, StateCallback saveState, StateCallback loadState,
                   std::function<void()> warmReset, std::function<void()> coldReset,
                   std::function<void(const std::string&)> setSidModel,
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

// Works the flag out afresh from its three sources instead of switching it, so one source ending
// cannot undo another: with userPause set and the file dialog just closed, the flag stays 1.
void UIBridge::updatePauseState() {
    lastFileDialogOpen = emulatorUI != nullptr && emulatorUI->fileDialogIsOpen();
    const bool console = consoleOpenQuery ? consoleOpenQuery() : false;
    const bool paused = userPause || console || lastFileDialogOpen;
    if (pausedFlag) pausedFlag->exchange(paused ? 1 : 0);
}

// Flips only the user's share of the pause. While the monitor console is open the flag stays 1
// whichever way userPause goes.
void UIBridge::togglePause() {
    userPause = !userPause;
    updatePauseState();
}

void UIBridge::setUserPause(bool on) {
    userPause = on;
    updatePauseState();
}

// An empty message means nothing failed, so callers can pass on a result without testing it first.
// With `printed` set the text goes to the overlay alone, which keeps it from appearing twice on
// standard error.
void UIBridge::fail(std::string message, bool printed) {
    if (message.empty()) return;
    if (!printed) std::cerr << "Error: " << message << "\n";
    passMessages.push_back(std::move(message));
}

// Each action runs on its own: one that throws is reported and the rest of the queue still runs.
void UIBridge::processCommands() {
    // Messages of the previous pass end here; a snapshot has to be built before this point to
    // carry them.
    passMessages.clear();
    updatePauseState();
    // What the media manager refused outside the menu's requests (the media of the command line at
    // start, the automatic program start) comes first, as it happened first.
    takeMediaMessages();
    if (emulatorUI != nullptr) {
        for (const UiAction& action : emulatorUI->takeActions()) {
            try {
                runAction(action);
            } catch (const std::exception& error) {
                fail(error.what());
            } catch (...) {
                fail("The request failed for an unknown reason.");
            }
        }
    }
    // Refusals of the pass's other requests (a loaded state's disks that would not go back in).
    takeMediaMessages();
    // The drives have written their notices to standard error already.
    if (mediaManager != nullptr) {
        // Passed as printed, so these reach the overlay without a second line on standard error.
        for (std::string& notice : mediaManager->disks.takeDriveNotices()) fail(std::move(notice), true);
    }
    reportRefusedKeys();
    // Needed a second time because the actions may have changed the sources, and because
    // runStateAction leaves the flag at 0 whatever the user had chosen.
    updatePauseState();
}

// The key queue takes more than a pasted page; a press it had no room for is said, never dropped
// silently.
void UIBridge::reportRefusedKeys() {
    if (inputManager == nullptr) return;
    const size_t refused = inputManager->takeRefusedPresses();
    if (refused == 0) return;
    // Singular and plural differ in two words: 1 gives "1 key press was not typed", 3 gives "3 key
    // presses were not typed".
    fail("Typing is too far ahead of the C64: " + std::to_string(refused) +
         (refused == 1 ? " key press was" : " key presses were") + " not typed (" +
         std::to_string(KeyEventQueue::kCapacity) + " key events were already waiting for it).");
}

// Resets, video and SID model, pause, monitor and quit are handled here; the other kinds are
// passed on. Exceptions are left to processCommands, which catches them around each action.
void UIBridge::runAction(const UiAction& action) {
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::SaveState:
    case UiActionKind::LoadState:
        runStateAction(action);
        break;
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
        togglePause();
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
        // The drives are flushed before the running flag drops, so their pending writes are not
        // left to whatever happens once the main loop sees 0.
        if (mediaManager) mediaManager->disks.flushDrives();
        if (runningFlag) runningFlag->exchange(0);
        break;
    default:
        // Relies on the input kinds being one unbroken run of numbers, 27 to 35. A kind outside it
        // that has no case above goes to the media side, where an unassigned number such as 16
        // ends in a default that does nothing.
        if (action.kind >= int32_t(UiActionKind::AssignPad1Port1) && action.kind <= int32_t(UiActionKind::ToggleJoystick2)) {
            runInputAction(action);
        } else {
            runMediaAction(action);
        }
        break;
    }
}

// The machine is held while its state is written or read, then the pass's last pause update puts
// the flag back to what the user, the browser and the monitor ask for.
void UIBridge::runStateAction(const UiAction& action) {
    const bool save = action.kind == int32_t(UiActionKind::SaveState);
    // The flag is set directly and userPause is left alone, so the user's own choice is still
    // there for the next updatePauseState.
    if (pausedFlag) pausedFlag->exchange(1);
    std::string failure;
    try {
        const StateCallback& callback = save ? saveStateCallback : loadStateCallback;
        if (callback) failure = callback(action.path);
    } catch (...) {
        // The hold is released on this path too, then the exception travels on to processCommands,
        // which turns it into a message.
        if (pausedFlag) pausedFlag->exchange(0);
        throw;
    }
    if (pausedFlag) pausedFlag->exchange(0);
    // A successful save or load answers with an empty string, which fail ignores.
    fail(std::move(failure));
    // A loaded cartridge that cannot keep its changes says so once, beside the load.
    if (!save && mediaManager != nullptr) {
        if (Cartridge* cartridge = mediaManager->cartridgeInSlot()) {
            std::string notice = cartridge->takeNotice();
            // Added directly, since fail would also print it to standard error as an error, and
            // the load itself may have succeeded.
            if (!notice.empty()) passMessages.push_back(std::move(notice));
        }
    }
}

// The media manager keeps why a request was refused; it has told standard error already.
void UIBridge::runMediaAction(const UiAction& action) {
    MediaManager* media = mediaManager;
    if (media == nullptr) return;
    media->lastMessage.clear();
    std::string refused = runMediaRequest(*media, action);
    // The media manager's own messages take precedence. The text from runMediaRequest is used only
    // when the manager gave none, so one refusal is not explained twice.
    if (!takeMediaMessages()) fail(std::move(refused));
}

bool UIBridge::takeMediaMessages() {
    if (mediaManager == nullptr) return false;
    std::vector<std::string> messages = mediaManager->takeMessages();
    for (std::string& message : messages) fail(std::move(message), true);
    // Moving the strings out empties them but leaves the vector's size as it was, so this still
    // tells whether there were messages.
    return !messages.empty();
}

// Only 2 and 3 pass through; anything else becomes 1, so both 0 and 7 give 1.
int32_t UIBridge::diskModel(int32_t requested) { return requested == 2 || requested == 3 ? requested : 1; }

// Carries out the requests that need no answer of their own: nothing is returned, and a refusal is
// picked up afterwards by runMediaAction from the manager's messages.
void UIBridge::runMediaCommand(MediaManager& media, const UiAction& action) {
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::InsertDisk:
        media.disks.attachDisk(action.drive, diskModel(action.driveModel), action.path);
        break;
    case UiActionKind::CreateDisk:
        media.disks.createBlankDisk(action.drive, diskModel(action.driveModel), action.path);
        break;
    case UiActionKind::EjectDisk:
        media.disks.detachDrive(action.drive);
        break;
    case UiActionKind::PressCartridgeButton:
        media.pressCartridgeButton(action.buttonId);
        break;
    case UiActionKind::SetCartridgeSwitch:
        media.setCartridgeSwitch(action.switchIndex, action.switchPosition);
        break;
    case UiActionKind::InsertCartridge:
        // attachCartridge takes no argument, so the path must be in place before the call. The
        // tape requests below work the same way through tapePath.
        media.cartridgePath = action.path;
        media.attachCartridge();
        break;
    case UiActionKind::LoadT64:
        media.tapePath = action.path;
        media.loadT64();
        break;
    case UiActionKind::InsertTap:
        media.tapePath = action.path;
        media.insertTape();
        break;
    case UiActionKind::EjectCartridge:
        media.detachCartridge();
        break;
    case UiActionKind::TapePlay:
        media.tapePlay();
        break;
    case UiActionKind::TapeStop:
        media.tapeStop();
        break;
    case UiActionKind::TapeRewind:
        media.tapeRewind();
        break;
    case UiActionKind::TapeEject:
        media.tapeEject();
        break;
    case UiActionKind::SetReuSize:
        // Code 0 stands for no REU and switches it off; other codes are handed on as the size to
        // enable.
        if (action.reuSizeCode == 0) {
            media.disableReu();
        } else {
            media.enableReu(action.reuSizeCode);
        }
        break;
    default:
        // Unassigned numbers are not actions.
        break;
    }
}

void UIBridge::runInputAction(const UiAction& action) {
    InputManager* input = inputManager;
    if (input == nullptr) return;
    // Slots count from 0 and ports from 1. A request for a slot with no controller in it is
    // ignored, so a pad unplugged after the menu was drawn does no harm here.
    auto assign = [input](size_t slot, int port) {
        if (input->controllers[slot] != nullptr) input->assignController(input->controllers[slot], port);
    };
    switch (static_cast<UiActionKind>(action.kind)) {
    case UiActionKind::AssignPad1Port1:
        assign(0, 1);
        break;
    case UiActionKind::AssignPad1Port2:
        assign(0, 2);
        break;
    case UiActionKind::AssignPad2Port1:
        assign(1, 1);
        break;
    case UiActionKind::AssignPad2Port2:
        assign(1, 2);
        break;
    case UiActionKind::ClearPort1Pad:
        input->clearPortController(1);
        break;
    case UiActionKind::ClearPort2Pad:
        input->clearPortController(2);
        break;
    case UiActionKind::SwapPortPads:
        input->swapPortControllers();
        break;
    case UiActionKind::ToggleJoystick1:
        // Ports are numbered 1 and 2 in the calls, but portEnabled is indexed from 0, so port 1 is
        // entry 0.
        input->setJoystickAttached(1, !input->portEnabled[0]);
        break;
    case UiActionKind::ToggleJoystick2:
        input->setJoystickAttached(2, !input->portEnabled[1]);
        break;
    default:
        break;
    }
}

// Changes nothing in the bridge. Fields whose source is absent keep their defaults or are set to
// false.
UiStatusSnapshot UIBridge::buildSnapshot() const {
    UiStatusSnapshot snapshot;
    if (mediaManager) {
        snapshot.diskAttached = mediaManager->diskAttached;
        snapshot.diskPath = mediaManager->diskPath;
        snapshot.cartridgeAttached = mediaManager->cartridgeAttached;
        snapshot.cartridgePath = mediaManager->cartridgePath;
        snapshot.tapeAttached = mediaManager->tapeAttached;
        snapshot.tapePath = mediaManager->tapePath;
        snapshot.programPath = mediaManager->programPath;
        snapshot.reuEnabled = mediaManager->reuEnabled;
        const uint8_t code = mediaManager->reuSizeCode;
        // Each code doubles the size, starting at 128 KB: code 1 gives 128, code 3 gives 128 << 2
        // = 512 and code 8 gives 16384. The range test keeps 0 and codes above 8 out of the shift
        // and reports 0 for them.
        snapshot.reuSizeKb = (code >= 1 && code <= 8) ? (128u << (code - 1)) : 0;
        mediaManager->disks.driveSnapshots(snapshot.drives);
        addTapeStatus(snapshot.tape);
    }
    if (inputManager) {
        snapshot.joystick1Attached = inputManager->portEnabled[0];
        snapshot.joystick2Attached = inputManager->portEnabled[1];
        auto padName = [](SDL_GameController* pad) -> std::string {
            if (pad == nullptr) return "None";
            // SDL may have no name for a controller and return null, which must not be turned into
            // a std::string.
            const char* name = SDL_GameControllerName(pad);
            return name ? name : "Game controller";
        };
        snapshot.pad1Name = padName(inputManager->controllers[0]);
        snapshot.pad2Name = padName(inputManager->controllers[1]);
    } else {
        snapshot.joystick1Attached = false;
        snapshot.joystick2Attached = false;
    }
    addCartridgeControls(snapshot);
    addBuildStatus(snapshot);
    // Read from the flag and not from userPause, so an open file dialog or monitor console shows
    // as paused as well.
    snapshot.paused = pausedFlag != nullptr && pausedFlag->load() != 0;
    snapshot.pal = isPalQuery ? isPalQuery() : false;
    snapshot.sid8580 = is8580Query ? is8580Query() : false;
    // Copied, not taken: a second snapshot of the same pass carries the same messages, and a board
    // that is given both lists them twice.
    snapshot.failureMessages = passMessages;
    return snapshot;
}

// The caller must have checked mediaManager, which is used here without a test.
void UIBridge::addTapeStatus(TapeView& tape) const {
    const Cassette* deck = mediaManager->cassette;
    if (deck == nullptr) return;
    tape.playDown = deck->playPressed;
    // The motor counts as on only while PLAY is down, whatever the motor line says.
    tape.motorOn = deck->playPressed && deck->motorRunning;
    tape.cyclesPerSecond = MachineTiming::forMode(mediaManager->videoMode).clockHz;
    // Without a loaded image the key, the motor and the clock rate are still reported, while the
    // fields about the tape keep their defaults.
    if (!deck->loaded || !deck->tapeImage) return;
    tape.inserted = true;
    tape.path = mediaManager->tapePath;
    tape.playsPulses = deck->tapeImage->kind() == TapeImageKind::TAP;
    tape.playedCycles = deck->tapeImage->playedCycles();
    tape.lengthCycles = deck->tapeImage->lengthCycles();
}

// The mapper stays owned by its cartridge, so the pointer is for immediate use and must not be
// kept across a cartridge change.
CartridgeMapper* UIBridge::attachedMapper() const {
    if (mediaManager == nullptr || !mediaManager->cartridgeAttached) return nullptr;
    const Cartridge* cartridge = mediaManager->cartridgeInSlot();
    return cartridge ? cartridge->mapper.get() : nullptr;
}

// The plugged-in mapper's switches and buttons, found by the interfaces it offers.
void UIBridge::addCartridgeControls(UiStatusSnapshot& snapshot) const {
    CartridgeMapper* mapper = attachedMapper();
    // A dynamic_cast of a null pointer gives null, so an empty slot needs no test of its own and
    // adds no controls.
    if (auto* switches = dynamic_cast<IHasSwitch*>(mapper)) {
        for (int index = 0; index < switches->switchCount(); ++index) {
            CartridgeSwitchView view;
            view.label = switches->switchName(index);
            for (int position = 0; position < switches->positionCount(index); ++position) {
                view.positionNames.push_back(switches->positionName(index, position));
            }
            view.position = switches->position(index);
            snapshot.switches.push_back(std::move(view));
        }
    }
    if (auto* buttons = dynamic_cast<IHasButton*>(mapper)) {
        for (int index = 0; index < buttons->buttonCount(); ++index) {
            snapshot.buttons.push_back({index, buttons->buttonName(index), true});
        }
    }
}

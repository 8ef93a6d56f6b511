#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include <SDL.h>

#include "board/Joystick.h"
#include "frontend/KeyEventQueue.h"
#include "machine/IHostInputState.h"
#include "machine/JoystickBinding.h"

class CIA1;
class Keyboard;
class MonitorController;
class StateReader;
class StateWriter;
struct ChunkHeader;

// Host input to the C64's two joystick ports and its keyboard matrix: keys bound to a port, up to
// two game controllers routed to the ports, and every other key to the keyboard. A key goes where
// it is routed when it goes down, and reaches its port or the matrix through the key queue, paced in
// machine time (KeyEventQueue). Main thread only.
class InputManager : public IHostInputState {
public:
    InputManager();
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Ports other than 1 and 2 are ignored everywhere.
    void setBindingsForPort(int port, const JoystickBinding& binding);
    void setBindings(int port, const JoystickBinding& binding);
    // Creates (on) or deletes (off) the port's Joystick and plugs it into CIA1 or out of it. Nothing
    // happens while cia1 is null.
    void setJoystickAttached(int port, bool on);
    // A key (or text) event that no hot key took; true when it was used.
    bool handleKeyEvent(const SDL_Event& event);
    // A host key let go: its key-up goes where its key-down went (nowhere when the machine does not
    // hold it). The router calls this for every key-up, wherever the focus is, so that no key stays
    // down on the C64 because the monitor window or a dialog had the keyboard when it came up.
    void letGo(int32_t scancode);
    // Presses the key queue refused since the last call (it was full).
    size_t takeRefusedPresses() { return keyQueue.takeRefusedPresses(); }
    // The queued key events the machine may see now go to the ports and the matrix (the run loop
    // calls this before each frame; a host event calls it too).
    void applyDueKeys();
    // The machine ran `cycles`: the key queue's clock.
    void machineRan(uint64_t cycles) { keyQueue.machineRan(cycles); }
    // Reads each routed controller into its port's byte.
    void pollControllers();
    void updateControllers(SDL_GameController* controller, Joystick* joystick);

    // Hot-plug: the first controller drives port 2, the second port 1; at most two stay open.
    void controllerAdded(int32_t deviceIndex);
    void controllerRemoved(int32_t instanceId);
    void assignController(SDL_GameController* controller, int port);
    void clearPortController(int port);
    void swapPortControllers();
    SDL_GameController* controllerById(int32_t id) const;

    // Every keyboard key and both ports' bytes released, and every queued key event dropped.
    void releaseAll() override;

    // "INPT" chunk: the ports' switches and key bindings. Which host game controller drives which
    // port is the user's, not the machine's: a state names no controller (the ones it was saved with
    // need not be plugged in here, nor be the same devices), and a load keeps the routing as it is.
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    void applyLoaded() override;
    void dropLoaded() override { loaded.reset(); }

    // Stick and trigger readings beyond these count as pressed.
    static constexpr int32_t kStickThreshold = 7999;
    static constexpr int32_t kTriggerThreshold = 8000;
    // A repeat this soon after the key's press is SDL's merger of a release and a new press (below);
    // no keyboard starts repeating that soon (a typed key is held longer than this), so every later
    // repeat, at whatever rate, is the host's own repeat and ignored.
    static constexpr uint32_t kQuickRepressMs = 30;

    CIA1* cia1 = nullptr;
    Keyboard* keyboard = nullptr;
    MonitorController* monitorController = nullptr;

    // Index 0 is port 1, index 1 port 2.
    std::array<std::unique_ptr<Joystick>, 2> joysticks;
    std::array<bool, 2> portEnabled{false, false};
    std::array<JoystickBinding, 2> bindings{};
    std::array<std::unordered_map<int32_t, uint8_t>, 2> bindingMaps;
    // Slot A, slot B.
    std::array<SDL_GameController*, 2> controllers{nullptr, nullptr};
    std::array<int32_t, 2> portControllerIds{-1, -1};

    // While set (a file dialog is open), a key-down is the overlay's: the machine sees only the
    // key-ups of keys it holds, and nothing typed into the dialog reaches it afterwards.
    bool overlayTakesKeys = false;
    KeyEventQueue keyQueue;

    // Whether a host key is down right now (the Alt+J+1 / Alt+J+2 toggles ask about J). Reads
    // SDL's keyboard state unless replaced.
    std::function<bool(int32_t scancode)> isHostKeyHeld;

private:
    // Where a key-down went, so its key-up goes to the same place even if the ports changed since.
    struct HeldKey {
        KeyEventQueue::Target target;
        uint8_t mask;  // the port bits it cleared
        uint32_t pressedAt = 0;  // the host's event time of its last press, ms
    };

    // What a loaded "INPT" chunk says, held until its load is taken.
    struct LoadedPorts {
        std::array<bool, 2> enabled{};
        std::array<JoystickBinding, 2> bindings{};
    };

    bool handleJoystickToggle(const SDL_KeyboardEvent& key);
    bool quickRepress(const SDL_KeyboardEvent& key);
    // Where a key-down goes now: a switched-on port that binds it, else the keyboard.
    HeldKey routeKeyDown(int32_t scancode) const;
    void queueKey(int32_t scancode, bool down, const HeldKey& where);
    void applyKey(const KeyEventQueue::Event& event);
    static bool isModifierKey(int32_t scancode);
    bool portTakesKeys(size_t index) const;
    static int32_t instanceIdOf(SDL_GameController* controller);

    std::unordered_map<int32_t, HeldKey> keyTargets;
    std::optional<LoadedPorts> loaded;
};

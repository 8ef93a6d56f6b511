#include "frontend/InputManager.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "board/CIA1.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/Keyboard.h"
#include "monitor/MonitorController.h"

namespace {

constexpr uint8_t kUp = 0x01;
constexpr uint8_t kDown = 0x02;
constexpr uint8_t kLeft = 0x04;
constexpr uint8_t kRight = 0x08;
constexpr uint8_t kFire = 0x10;
constexpr uint32_t kChunkVersion = 1;

bool validPort(int port) { return port == 1 || port == 2; }

size_t portIndex(int port) { return port == 1 ? 0 : 1; }

bool sdlKeyHeld(int32_t scancode) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state != nullptr && scancode >= 0 && scancode < count && state[scancode] != 0;
}

}  // namespace

InputManager::InputManager() : isHostKeyHeld(sdlKeyHeld) {}

// The controllers are not closed here: SDL may already have been shut down by the window's owner,
// and SDL_Quit closes whatever is still open.
InputManager::~InputManager() = default;

void InputManager::setBindingsForPort(int port, const JoystickBinding& binding) {
    if (validPort(port)) setBindings(port, binding);
}

void InputManager::setBindings(int port, const JoystickBinding& binding) {
    const size_t index = portIndex(port);
    auto& map = bindingMaps[index];
    map.clear();
    // emplace keeps the first mask, so a key bound to two directions acts as the first. Scancode 0
    // is "no key" and binds nothing.
    const std::pair<int32_t, uint8_t> entries[] = {
        {binding.up, kUp}, {binding.down, kDown}, {binding.left, kLeft}, {binding.right, kRight}, {binding.fire, kFire}};
    for (const auto& [scancode, mask] : entries) {
        if (scancode != SDL_SCANCODE_UNKNOWN) map.emplace(scancode, mask);
    }
    bindings[index] = binding;
}

void InputManager::setJoystickAttached(int port, bool on) {
    if (!validPort(port) || cia1 == nullptr) return;
    const size_t index = portIndex(port);
    portEnabled[index] = on;
    if (!on) {
        if (joysticks[index]) {
            try {
                cia1->detachJoystick(joysticks[index].get());
            } catch (const std::runtime_error& error) {
                std::cout << "Caught exception: " << error.what() << "\n";
            } catch (...) {
                std::cout << "Caught unknown Joystick exception!\n";
            }
            joysticks[index].reset();
        }
        return;
    }
    if (!joysticks[index]) {
        joysticks[index] = std::make_unique<Joystick>(port);
        joysticks[index]->setState(0xFF);
        cia1->attachJoystick(joysticks[index].get());
    }
}

bool InputManager::portTakesKeys(size_t index) const {
    return joysticks[index] != nullptr && controllerById(portControllerIds[index]) == nullptr;
}

bool InputManager::handleJoystickToggle(const SDL_KeyboardEvent& key) {
    if ((key.keysym.mod & KMOD_ALT) == 0) return false;
    const int32_t scancode = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    const bool jHeld = isHostKeyHeld && isHostKeyHeld(SDL_SCANCODE_J);
    if (scancode == SDL_SCANCODE_J || scancode == SDL_SCANCODE_1) {
        if (down && scancode == SDL_SCANCODE_1 && jHeld) setJoystickAttached(1, !portEnabled[0]);
        return true;
    }
    if (scancode == SDL_SCANCODE_2) {
        if (down && jHeld) setJoystickAttached(2, !portEnabled[1]);
        return true;
    }
    return false;
}

bool InputManager::handleKeyEvent(const SDL_Event& event) {
    const bool keyOrText = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTEDITING ||
                           event.type == SDL_TEXTINPUT;
    // Only key and text events are offered: the router has already shown every other event to the
    // monitor window, which must not handle one twice.
    if (keyOrText && monitorController != nullptr && monitorController->handleEvent(event)) return true;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    const int32_t scancode = event.key.keysym.scancode;
    if (event.key.repeat != 0) return quickRepress(event.key);

    if (event.type == SDL_KEYUP) {
        letGo(scancode);
        return true;
    }

    if (handleJoystickToggle(event.key)) return true;
    if (overlayTakesKeys) return true;
    HeldKey where = routeKeyDown(scancode);
    if (where.target == KeyEventQueue::Target::Keyboard && keyboard == nullptr) return true;
    where.pressedAt = event.key.timestamp;
    keyTargets[scancode] = where;
    queueKey(scancode, true, where);
    return true;
}

// A key-up goes where its key-down went, even if Alt, the ports or the controllers changed since; one
// whose key-down the machine never took (or a reset let go of) changes nothing.
void InputManager::letGo(int32_t scancode) {
    const auto target = keyTargets.find(scancode);
    if (target == keyTargets.end()) return;
    const HeldKey held = target->second;
    keyTargets.erase(target);
    queueKey(scancode, false, held);
}

// The host's own key repeat is the C64's business (its KERNAL repeats what it repeats), so a repeat
// is no new key, however fast the host repeats. But SDL reports a key let go and pressed again within
// a couple of milliseconds (a pasting tool typing the same letter twice) as one held key repeating. A
// repeat that follows the key's press (or such a second press) sooner than any keyboard starts
// repeating is that: its release and its new press.
bool InputManager::quickRepress(const SDL_KeyboardEvent& key) {
    const auto target = keyTargets.find(key.keysym.scancode);
    if (key.type != SDL_KEYDOWN || overlayTakesKeys || target == keyTargets.end() ||
        key.timestamp - target->second.pressedAt >= kQuickRepressMs)
        return false;
    target->second.pressedAt = key.timestamp;
    const HeldKey held = target->second;
    queueKey(key.keysym.scancode, false, held);
    queueKey(key.keysym.scancode, true, held);
    return true;
}

InputManager::HeldKey InputManager::routeKeyDown(int32_t scancode) const {
    for (size_t index = 0; index < 2; ++index) {
        if (!portTakesKeys(index)) continue;
        const auto hit = bindingMaps[index].find(scancode);
        if (hit == bindingMaps[index].end()) continue;
        return {index == 0 ? KeyEventQueue::Target::Port1 : KeyEventQueue::Target::Port2, hit->second};
    }
    return {KeyEventQueue::Target::Keyboard, 0};
}

// Shift, C= (left Ctrl), CTRL (right Ctrl) and RESTORE (Page Up) are decoded beside the typed key;
// Alt and the system keys reach nothing, so they must not hold a typed key back either.
bool InputManager::isModifierKey(int32_t scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_PAGEUP: return true;
    default: return false;
    }
}

void InputManager::queueKey(int32_t scancode, bool down, const HeldKey& where) {
    const KeyEventQueue::Event event{scancode, down, where.target, isModifierKey(scancode), where.mask};
    // A full queue refuses a key-down; its key-up then finds no target and is dropped too.
    if (!keyQueue.push(event)) {
        keyTargets.erase(scancode);
        return;
    }
    applyDueKeys();
}

void InputManager::applyDueKeys() {
    if (keyQueue.empty()) return;
    KeyEventQueue::Event event;
    while (keyQueue.takeDue(event)) applyKey(event);
}

void InputManager::applyKey(const KeyEventQueue::Event& event) {
    if (event.target == KeyEventQueue::Target::Keyboard) {
        if (keyboard == nullptr) return;
        if (event.down)
            keyboard->keyDown(event.scancode);
        else
            keyboard->keyUp(event.scancode);
        return;
    }
    Joystick* joystick = joysticks[event.target == KeyEventQueue::Target::Port1 ? 0 : 1].get();
    if (joystick == nullptr) return;
    joystick->setState(event.down ? joystick->state() & ~int(event.mask) : joystick->state() | event.mask);
}

void InputManager::pollControllers() {
    SDL_GameControllerUpdate();
    for (size_t index = 0; index < 2; ++index) {
        if (!portEnabled[index] || !joysticks[index]) continue;
        SDL_GameController* controller = controllerById(portControllerIds[index]);
        if (controller != nullptr) updateControllers(controller, joysticks[index].get());
    }
}

void InputManager::updateControllers(SDL_GameController* controller, Joystick* joystick) {
    if (controller == nullptr || joystick == nullptr) return;
    auto button = [controller](SDL_GameControllerButton which) {
        return SDL_GameControllerGetButton(controller, which) != 0;
    };
    auto axis = [controller](SDL_GameControllerAxis which) {
        return int32_t(SDL_GameControllerGetAxis(controller, which));
    };
    bool up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    bool down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    bool left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    bool right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    const int32_t x = axis(SDL_CONTROLLER_AXIS_LEFTX);
    const int32_t y = axis(SDL_CONTROLLER_AXIS_LEFTY);
    if (std::abs(x) > kStickThreshold) {
        left = left || x < 0;
        right = right || x > 0;
    }
    if (std::abs(y) > kStickThreshold) {
        up = up || y < 0;
        down = down || y > 0;
    }
    const bool fire = button(SDL_CONTROLLER_BUTTON_A) || button(SDL_CONTROLLER_BUTTON_B) ||
                      button(SDL_CONTROLLER_BUTTON_X) || button(SDL_CONTROLLER_BUTTON_Y) ||
                      button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) || button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) ||
                      axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerThreshold ||
                      axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold;
    int state = 0xFF;
    if (up) state &= ~kUp;
    if (down) state &= ~kDown;
    if (left) state &= ~kLeft;
    if (right) state &= ~kRight;
    if (fire) state &= ~kFire;
    joystick->setState(state);
}

int32_t InputManager::instanceIdOf(SDL_GameController* controller) {
    if (controller == nullptr) return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void InputManager::controllerAdded(int32_t deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    // SDL hands out the same handle for a device that is already open (a repeated added event):
    // one pad must not fill both slots and lock out a second one.
    if (controller == controllers[0] || controller == controllers[1]) {
        SDL_GameControllerClose(controller);
        return;
    }
    if (controllers[0] == nullptr) {
        controllers[0] = controller;
        if (portControllerIds[1] < 0) assignController(controller, 2);
        return;
    }
    if (controllers[1] != nullptr) {
        SDL_GameControllerClose(controller);
        return;
    }
    controllers[1] = controller;
    if (portControllerIds[0] < 0) assignController(controller, 1);
}

void InputManager::controllerRemoved(int32_t instanceId) {
    for (int32_t& id : portControllerIds) {
        if (id == instanceId) id = -1;
    }
    for (SDL_GameController*& controller : controllers) {
        if (controller != nullptr && instanceIdOf(controller) == instanceId) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
    }
}

void InputManager::assignController(SDL_GameController* controller, int port) {
    if (controller == nullptr || !validPort(port)) return;
    setJoystickAttached(port, true);
    portControllerIds[portIndex(port)] = instanceIdOf(controller);
}

void InputManager::clearPortController(int port) {
    if (validPort(port)) portControllerIds[portIndex(port)] = -1;
}

void InputManager::swapPortControllers() { std::swap(portControllerIds[0], portControllerIds[1]); }

SDL_GameController* InputManager::controllerById(int32_t id) const {
    if (id < 0) return nullptr;
    for (SDL_GameController* controller : controllers) {
        if (controller != nullptr && instanceIdOf(controller) == id) return controller;
    }
    return nullptr;
}

void InputManager::releaseAll() {
    keyQueue.clear();
    if (keyboard != nullptr) keyboard->reset();
    for (auto& joystick : joysticks) {
        if (joystick) joystick->setState(0xFF);
    }
    keyTargets.clear();
}

void InputManager::saveState(StateWriter& writer) const {
    writer.beginChunk("INPT");
    writer.writeU32(kChunkVersion);
    writer.writeU8(portEnabled[0] ? 1 : 0);
    writer.writeU8(portEnabled[1] ? 1 : 0);
    for (const JoystickBinding& binding : bindings) {
        for (const int32_t scancode : {binding.up, binding.down, binding.left, binding.right, binding.fire})
            writer.writeI32(scancode);
    }
    writer.endChunk();
}

bool InputManager::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("INPT")) return false;
    std::array<uint8_t, 2> enabled{};
    std::array<JoystickBinding, 2> bindingsRead{};
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        bool read = reader.readU32(version) && version == kChunkVersion && reader.readU8(enabled[0]) &&
                    reader.readU8(enabled[1]);
        if (read && (enabled[0] > 1 || enabled[1] > 1)) return reader.refuse("joystick port switch");
        for (JoystickBinding& binding : bindingsRead) {
            for (int32_t* scancode : {&binding.up, &binding.down, &binding.left, &binding.right, &binding.fire}) {
                read = read && reader.readI32(*scancode);
                // A key is a scancode the host has (0: none).
                if (read && (*scancode < 0 || *scancode >= SDL_NUM_SCANCODES)) return reader.refuse("joystick key", *scancode);
            }
        }
        return read;
    });
    // A short or foreign chunk changes nothing.
    if (!ok) return false;
    loaded = LoadedPorts{{enabled[0] != 0, enabled[1] != 0}, bindingsRead};
    return true;
}

// The game controllers stay on the ports the user put them on: a pad on a port the state switches
// off drives it again once the port is switched on, as after Alt+J.
void InputManager::applyLoaded() {
    if (!loaded) return;
    const LoadedPorts ports = *loaded;
    loaded.reset();
    setBindings(1, ports.bindings[0]);
    setBindings(2, ports.bindings[1]);
    setJoystickAttached(1, ports.enabled[0]);
    setJoystickAttached(2, ports.enabled[1]);
}

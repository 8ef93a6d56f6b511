#include "frontend/KeyEventQueue.h"

#include <algorithm>

bool KeyEventQueue::push(const Event& event) {
    if (event.down && pending.size() >= kCapacity) return false;
    pending.push_back(event);
    return true;
}

bool KeyEventQueue::mayApply(const Event& event) const {
    const auto change = lastChange.find(event.scancode);
    if (change != lastChange.end() && !held(change->second)) return false;
    if (event.target != Target::Keyboard || !event.down || event.modifier) return true;
    return (!anyTyped || held(lastTypedDown)) && (!anyKeyboardUp || held(lastKeyboardUp));
}

void KeyEventQueue::applied(const Event& event) {
    lastChange[event.scancode] = now;
    if (event.target != Target::Keyboard) return;
    if (!event.down) {
        anyKeyboardUp = true;
        lastKeyboardUp = now;
    } else if (!event.modifier) {
        anyTyped = true;
        lastTypedDown = now;
    }
}

// The first event that may go and has no earlier event of its kind or of its key still waiting
// (every event before it waits, or it would have gone). The queue is short, a burst of typing at
// most, and is looked at once a frame and once per host event.
bool KeyEventQueue::takeDue(Event& event) {
    bool keyboardWaits = false;
    bool joystickWaits = false;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        bool& kindWaits = it->target == Target::Keyboard ? keyboardWaits : joystickWaits;
        const bool keyWaits = std::any_of(pending.begin(), it, [&](const Event& earlier) {
            return earlier.scancode == it->scancode;
        });
        if (!kindWaits && !keyWaits && mayApply(*it)) {
            event = *it;
            pending.erase(it);
            applied(event);
            return true;
        }
        kindWaits = true;
        if (keyboardWaits && joystickWaits) return false;
    }
    return false;
}

void KeyEventQueue::clear() {
    pending.clear();
    lastChange.clear();
    anyTyped = false;
    anyKeyboardUp = false;
}

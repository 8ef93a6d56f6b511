#include "frontend/KeyEventQueue.h"

#include <algorithm>

bool KeyEventQueue::push(const Event& event) {
    if (event.down && size() >= kCapacity) {
        ++refused;
        return false;
    }
    const uint64_t order = nextOrder++;
    (event.target == Target::Keyboard ? keyboard : joystick).push_back({event, order});
    waitingOfKey[event.scancode].push_back(order);
    return true;
}

uint64_t KeyEventQueue::readyAt(const Event& event) const {
    uint64_t ready = 0;
    const auto change = lastChange.find(event.scancode);
    if (change != lastChange.end()) ready = after(change->second);
    if (event.target != Target::Keyboard) return ready;
    const bool typedDown = event.down && !event.modifier;
    // A typed key's hold is the modifiers' as well: nothing but its own release, or a release that
    // goes with it, changes the matrix before the scan has seen it.
    if ((typedDown || event.modifier) && anyTyped) ready = std::max(ready, after(lastTypedDown));
    if (typedDown && anyKeyboardUp) ready = std::max(ready, after(lastKeyboardUp));
    return ready;
}

bool KeyEventQueue::firstOfItsKey(const Waiting& waiting) const {
    const auto orders = waitingOfKey.find(waiting.event.scancode);
    return orders == waitingOfKey.end() || orders->second.front() == waiting.order;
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

// Only the first waiting event of each kind may go (the events after it keep their order behind it);
// the older of the two goes first.
bool KeyEventQueue::takeDue(Event& event) {
    std::deque<Waiting>* kinds[2] = {&keyboard, &joystick};
    if (!joystick.empty() && (keyboard.empty() || joystick.front().order < keyboard.front().order))
        std::swap(kinds[0], kinds[1]);
    for (std::deque<Waiting>* kind : kinds) {
        if (kind->empty()) continue;
        const Waiting& first = kind->front();
        if (!firstOfItsKey(first) || readyAt(first.event) > now) continue;
        event = first.event;
        auto orders = waitingOfKey.find(event.scancode);
        orders->second.pop_front();
        if (orders->second.empty()) waitingOfKey.erase(orders);
        kind->pop_front();
        applied(event);
        return true;
    }
    return false;
}

uint64_t KeyEventQueue::nextDue() const {
    uint64_t due = kNever;
    for (const std::deque<Waiting>* kind : {&keyboard, &joystick}) {
        // A first event that waits for an earlier one of its key goes only after that one.
        if (!kind->empty() && firstOfItsKey(kind->front())) due = std::min(due, readyAt(kind->front().event));
    }
    return due;
}

void KeyEventQueue::clear() {
    keyboard.clear();
    joystick.clear();
    waitingOfKey.clear();
    lastChange.clear();
    anyTyped = false;
    anyKeyboardUp = false;
}

size_t KeyEventQueue::takeRefusedPresses() {
    const size_t count = refused;
    refused = 0;
    return count;
}

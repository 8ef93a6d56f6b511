#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <unordered_map>

// Host key events on their way to the C64, paced in machine time.
//
// The host delivers a press and its release as fast as the user (or a pasting tool) makes them,
// often within a few milliseconds; the KERNAL looks at the keyboard matrix only from its timer
// interrupt, about every 1/60 s of machine time, and a key that went down and up between two looks
// was never typed. So every state a key takes stays on the matrix for kHoldCycles: a release waits
// until its press has been seen, a second press until the release has. Typing keys go one at a time,
// and never together with a release, because the KERNAL tells a new key from a held one only by the
// matrix position it finds (a Right let go and a Left pressed at once leave the cursor key down, and
// a quote followed by a 2 leaves the 2 down). The modifiers (Shift, C=, CTRL) stay as they were while
// a typed key is seen: the KERNAL decodes a key with the modifiers of the scan that finds it, and a
// host often lets Shift go a moment before the key it shifted (pasting tools always do). Joystick
// lines follow only the first rule: a game reads them as levels, each line on its own.
//
// Events leave in their order, each kind (keyboard, joystick) in its own; nothing waits longer than
// its rules ask, so a single press reaches the matrix at once, as it always did. Machine time moves
// only while the machine runs: while it is held the queue waits.
class KeyEventQueue {
public:
    enum class Target : uint8_t { Keyboard, Port1, Port2 };

    struct Event {
        int32_t scancode = 0;
        bool down = false;
        Target target = Target::Keyboard;
        // Keyboard: a key the KERNAL decodes beside the others (Shift, C=, CTRL, RESTORE), not a typed
        // key. Joystick: the port bits the key moves.
        bool modifier = false;
        uint8_t mask = 0;
    };

    // The longest KERNAL interrupt period (the NTSC machine's timer A, 17045 cycles) and the time from
    // the interrupt to its last read of the matrix, with room for stolen cycles.
    static constexpr uint64_t kHoldCycles = 17045 + 2000;
    // Presses beyond this many waiting events are refused and counted (refusedPresses): a key held by
    // a stuck tool must not grow the queue for ever. A typed character is two events, so this is
    // more than a pasted page of text (a full C64 screen is 1000 characters).
    static constexpr size_t kCapacity = size_t(1) << 16;
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    // False (and nothing queued) when the queue is full; a release is always taken, so no key the
    // machine holds is left down.
    bool push(const Event& event);
    // The next event that may reach the machine now, in order; false when none may yet.
    bool takeDue(Event& event);
    // The machine ran `cycles`: time for the waiting events.
    void machineRan(uint64_t cycles) { now += cycles; }
    // The machine time at which a waiting event may go next (after takeDue has taken what it may);
    // kNever when nothing waits.
    uint64_t nextDue() const;
    // Drops every waiting event and forgets when keys changed (a reset let go of everything).
    void clear();

    bool empty() const { return keyboard.empty() && joystick.empty(); }
    size_t size() const { return keyboard.size() + joystick.size(); }
    uint64_t machineTime() const { return now; }
    // Presses refused because the queue was full, since the last call.
    size_t takeRefusedPresses();

private:
    struct Waiting {
        Event event;
        uint64_t order = 0;
    };

    // The machine time from which `event` may reach the machine as far as the keys that changed before
    // it are concerned (0: at once).
    uint64_t readyAt(const Event& event) const;
    // No earlier event of the same key still waits (it may wait in the other kind's queue).
    bool firstOfItsKey(const Waiting& waiting) const;
    void applied(const Event& event);
    static uint64_t after(uint64_t since) { return since + kHoldCycles; }

    std::deque<Waiting> keyboard;
    std::deque<Waiting> joystick;
    // The order numbers of each key's waiting events, oldest first.
    std::unordered_map<int32_t, std::deque<uint64_t>> waitingOfKey;
    uint64_t nextOrder = 0;
    size_t refused = 0;
    uint64_t now = 0;
    // When each key last changed on the machine's side, and the last typed key-down and keyboard
    // key-up (the flags say whether there was one at all).
    std::unordered_map<int32_t, uint64_t> lastChange;
    bool anyTyped = false;
    uint64_t lastTypedDown = 0;
    bool anyKeyboardUp = false;
    uint64_t lastKeyboardUp = 0;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
// a quote followed by a 2 leaves the 2 down). Joystick lines follow only the first rule: a game reads
// them as levels, each line on its own.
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
    // the interrupt to its last read of the matrix, with room for stolen cycles. A PAL frame (19656
    // cycles) is longer, so there a key changes at most once a frame; an NTSC frame (17095) is not.
    static constexpr uint64_t kHoldCycles = 17045 + 2000;
    // Events beyond this many waiting are refused: a paused machine with a key held down by a stuck
    // tool must not grow the queue for ever.
    static constexpr size_t kCapacity = 256;

    // False (and nothing queued) when the queue is full; a release is always taken, so no key the
    // machine holds is left down.
    bool push(const Event& event);
    // The next event that may reach the machine now, in order; false when none may yet.
    bool takeDue(Event& event);
    // The machine ran `cycles`: time for the waiting events.
    void machineRan(uint64_t cycles) { now += cycles; }
    // Drops every waiting event and forgets when keys changed (a reset let go of everything).
    void clear();

    bool empty() const { return pending.empty(); }
    size_t size() const { return pending.size(); }
    uint64_t machineTime() const { return now; }

private:
    bool mayApply(const Event& event) const;
    void applied(const Event& event);
    bool held(uint64_t since) const { return now >= since + kHoldCycles; }

    std::deque<Event> pending;
    uint64_t now = 0;
    // When each key last changed on the machine's side, and the last typed key-down and keyboard
    // key-up (the flags say whether there was one at all).
    std::unordered_map<int32_t, uint64_t> lastChange;
    bool anyTyped = false;
    uint64_t lastTypedDown = 0;
    bool anyKeyboardUp = false;
    uint64_t lastKeyboardUp = 0;
};

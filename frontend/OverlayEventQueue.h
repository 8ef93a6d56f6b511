#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include <SDL.h>

// Host events on their way to the menu overlay's toolkit (Dear ImGui 1.86 with its SDL back end),
// handed over one frame's worth at a time.
//
// The toolkit reads each key only as down or up at the start of a frame, and a text field applies
// the frame's typed text before its editing keys. So a key pressed and let go within one frame (a
// quick Backspace) is never seen, and text typed around an editing key within one frame comes out in
// the wrong order ("ab", Backspace, "c" would give "ac"). A frame therefore takes the events in order
// up to the first one the toolkit would misread beside those already taken: a second change of the
// same editing key, an editing key after text, text after an editing key's press, a mouse click after
// keys or text (the click may move the focus) and keys or text after a click. The rest waits for the
// next frame. Other keys (letters, digits) the toolkit does not read as keys: their text is what
// counts. A repeat of a held key changes no key and never waits on its own account.
class OverlayEventQueue {
public:
    void push(const SDL_Event& event) { pending.push_back(event); }
    // The next frame's events, in order, taken off the queue. While `holdTyping` is set (a text field
    // is to take the keyboard first) typed text, an editing key's press and everything after them
    // wait.
    std::vector<SDL_Event> takeFrame(bool holdTyping);
    bool empty() const { return pending.empty(); }
    size_t size() const { return pending.size(); }
    // Typed text or an editing key's press waits here.
    bool typingWaits() const;

    // A key a text field acts on: Backspace, Delete, Insert, the arrows, Home, End, Page Up and Down,
    // Return, Escape and Tab; a letter with Ctrl or the system key (select all, copy, cut, paste,
    // undo, redo).
    static bool isEditingKey(const SDL_KeyboardEvent& key);

private:
    std::deque<SDL_Event> pending;
};

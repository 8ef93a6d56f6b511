/*
 * Cuts the queue of host events into frames. takeFrame moves events from the front while flags
 * note what the frame already holds, and stops before the first one that does not fit. That event
 * stays at the front and opens the next frame, where the flags start afresh; without holdTyping, a
 * waiting queue thus always yields at least one event.
 */
#include "frontend/OverlayEventQueue.h"

#include <algorithm>

bool OverlayEventQueue::isEditingKey(const SDL_KeyboardEvent& key) {
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_TAB: return true;
    default: break;
    }
    const bool letter = key.keysym.scancode >= SDL_SCANCODE_A && key.keysym.scancode <= SDL_SCANCODE_Z;
    // The modifiers come from the event itself, so the key-up of a letter let go after Ctrl is no
    // editing key.
    return letter && (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
}

namespace {

bool isTyping(const SDL_Event& event) {
    return event.type == SDL_TEXTINPUT ||
           (event.type == SDL_KEYDOWN && event.key.repeat == 0 && OverlayEventQueue::isEditingKey(event.key));
}

}  // namespace

bool OverlayEventQueue::typingWaits() const { return std::any_of(pending.begin(), pending.end(), isTyping); }

std::vector<SDL_Event> OverlayEventQueue::takeFrame(bool holdTyping) {
    std::vector<SDL_Event> frame;
    // The editing keys that changed in this frame (the toolkit reads no other key's state).
    std::vector<SDL_Scancode> changed;
    bool keys = false;
    bool text = false;
    bool editing = false;
    bool click = false;
    while (!pending.empty()) {
        const SDL_Event& event = pending.front();
        if (holdTyping && isTyping(event)) return frame;
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Leaves the switch but not the loop: a repeat still joins the frame.
            if (event.key.repeat != 0) break;
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool editingKey = isEditingKey(event.key);
            // For a quick Backspace the press enters changed, so its release ends the frame and
            // goes out in the next one.
            if (click || (editingKey && text) || std::find(changed.begin(), changed.end(), key) != changed.end())
                return frame;
            keys = true;
            if (editingKey) {
                changed.push_back(key);
                // A release does not set the flag, so text may follow it in the same frame.
                editing = editing || event.type == SDL_KEYDOWN;
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (editing || click) return frame;
            text = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (click || text || keys) return frame;
            click = true;
            break;
        default: break;
        }
        frame.push_back(event);
        pending.pop_front();
    }
    return frame;
}

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/OverlayEventQueue.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

SDL_Event textEvent(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    return event;
}

SDL_Event buttonEvent(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    return event;
}

// A character typed as the host delivers it: its key down, its text, its key up.
void typed(std::vector<SDL_Event>& events, SDL_Scancode key, const char* text) {
    events.push_back(keyDownEvent(key));
    events.push_back(textEvent(text));
    events.push_back(keyUpEvent(key));
}

// Each frame's events as text: "+name" a key down, "-name" a key up, "'x'" text, "click"/"release".
std::vector<std::string> frames(std::vector<SDL_Event> events) {
    OverlayEventQueue queue;
    for (const SDL_Event& event : events) queue.push(event);
    std::vector<std::string> taken;
    for (int frame = 0; frame < 100 && !queue.empty(); ++frame) {
        std::string text;
        for (const SDL_Event& event : queue.takeFrame(false)) {
            if (!text.empty()) text += ' ';
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
                text += (event.type == SDL_KEYDOWN ? "+" : "-") + std::string(SDL_GetScancodeName(event.key.keysym.scancode));
            else if (event.type == SDL_TEXTINPUT)
                text += "'" + std::string(event.text.text) + "'";
            else
                text += event.type == SDL_MOUSEBUTTONDOWN ? "click" : "release";
        }
        taken.push_back(text);
    }
    return taken;
}

// Everything typed reaches the overlay, in order, each frame holding only what Dear ImGui reads as it
// happened.
TEST(OverlayEvents, AFrameTakesWhatTheToolkitReadsInOrder) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    std::vector<SDL_Event> name, fix, click, repeat, shortcut;
    typed(name, SDL_SCANCODE_S, "s");
    typed(name, SDL_SCANCODE_T, "t");
    typed(name, SDL_SCANCODE_A, "a");
    typed(name, SDL_SCANCODE_T, "t");
    typed(fix, SDL_SCANCODE_A, "a");
    typed(fix, SDL_SCANCODE_B, "b");
    fix.push_back(keyDownEvent(SDL_SCANCODE_BACKSPACE));
    fix.push_back(keyUpEvent(SDL_SCANCODE_BACKSPACE));
    typed(fix, SDL_SCANCODE_C, "c");
    fix.push_back(keyDownEvent(SDL_SCANCODE_RETURN));
    fix.push_back(keyUpEvent(SDL_SCANCODE_RETURN));
    click.push_back(buttonEvent(true));
    click.push_back(buttonEvent(false));
    typed(click, SDL_SCANCODE_X, "x");
    click.push_back(buttonEvent(true));
    repeat.push_back(keyDownEvent(SDL_SCANCODE_BACKSPACE));
    repeat.push_back(keyDownEvent(SDL_SCANCODE_BACKSPACE, KMOD_NONE, 1));
    repeat.push_back(keyDownEvent(SDL_SCANCODE_BACKSPACE, KMOD_NONE, 1));
    repeat.push_back(keyUpEvent(SDL_SCANCODE_BACKSPACE));
    shortcut.push_back(keyDownEvent(SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    shortcut.push_back(keyDownEvent(SDL_SCANCODE_V, KMOD_LCTRL));
    shortcut.push_back(keyUpEvent(SDL_SCANCODE_V, KMOD_LCTRL));
    shortcut.push_back(keyUpEvent(SDL_SCANCODE_LCTRL));
    typed(shortcut, SDL_SCANCODE_V, "v");
    const Case cases[] = {
        // Plain letters go together, also the same letter twice (their text is what counts).
        {"a name", name, {"+S 's' -S +T 't' -T +A 'a' -A +T 't' -T"}},
        // Text before an editing key, the key's press, its release, and text after it come in that
        // order, the press and the release in frames of their own: "ab", Backspace, "c" is "ac",
        // then Return after all of it.
        {"a typing mistake put right",
         fix,
         {"+A 'a' -A +B 'b' -B", "+Backspace", "-Backspace +C 'c' -C", "+Return", "-Return"}},
        // A click lands before what is typed after it, and a second click waits for its own frame.
        {"a click, then typing", click, {"click release", "+X 'x' -X", "click"}},
        // A held key's repeats change nothing and never split a frame.
        {"a held Backspace", repeat, {"+Backspace +Backspace +Backspace", "-Backspace"}},
        // A letter with Ctrl is an editing key (paste): pressed and let go, each in a frame of its own.
        // The same letter typed plainly is text.
        {"Ctrl+V, then v", shortcut, {"+Left Ctrl +V", "-V -Left Ctrl", "+V 'v' -V"}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames(c.events), c.expected) << c.what;
}

// While a text field is to take the keyboard first, typing (text, an editing key's press) waits, and
// so does everything after it; what came before it goes on.
TEST(OverlayEvents, HeldTypingKeepsItsPlaceInTheQueue) {
    for (const bool text : {true, false}) {
        OverlayEventQueue queue;
        queue.push(keyDownEvent(SDL_SCANCODE_N));
        if (text) queue.push(textEvent("n"));
        queue.push(keyDownEvent(SDL_SCANCODE_BACKSPACE));
        queue.push(buttonEvent(false));
        EXPECT_TRUE(queue.typingWaits());
        const std::vector<SDL_Event> first = queue.takeFrame(true);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].type, SDL_KEYDOWN);
        EXPECT_TRUE(queue.takeFrame(true).empty());
        EXPECT_TRUE(queue.typingWaits());
        const std::vector<SDL_Event> rest = queue.takeFrame(false);
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest[0].type, text ? SDL_TEXTINPUT : SDL_KEYDOWN);
        while (!queue.empty()) queue.takeFrame(false);
        EXPECT_FALSE(queue.typingWaits());
    }
}

}  // namespace

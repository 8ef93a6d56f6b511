#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/InputManager.h"
#include "frontend/KeyEventQueue.h"
#include "frontend/Keyboard.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

using Event = KeyEventQueue::Event;
using Target = KeyEventQueue::Target;
constexpr uint64_t kHold = KeyEventQueue::kHoldCycles;

Event key(int32_t scancode, bool down, bool modifier = false) { return {scancode, down, Target::Keyboard, modifier, 0}; }
Event stick(int32_t scancode, bool down, Target port = Target::Port2) { return {scancode, down, port, false, 0x10}; }

// Pushes every event at machine time 0, then takes what is due in steps of `step` cycles; each
// event's text is "<scancode><+|-><step index>".
std::vector<std::string> schedule(const std::vector<Event>& events, uint64_t step = kHold) {
    KeyEventQueue queue;
    for (const Event& event : events) EXPECT_TRUE(queue.push(event));
    std::vector<std::string> taken;
    for (int index = 0; index < 64 && !queue.empty(); ++index) {
        Event event;
        while (queue.takeDue(event))
            taken.push_back(std::to_string(event.scancode) + (event.down ? "+" : "-") + std::to_string(index));
        queue.machineRan(step);
    }
    EXPECT_TRUE(queue.empty());
    return taken;
}

TEST(KeyQueue, EachKeyStateLastsAHoldAndTypedKeysGoOneAtATime) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a press and its release at once", {key(4, true), key(4, false)}, {"4+0", "4-1"}},
        {"the same key twice", {key(4, true), key(4, false), key(4, true), key(4, false)}, {"4+0", "4-1", "4+2", "4-3"}},
        // A typed key never goes down with a release: its own, or another key's.
        {"two keys typed in turn",
         {key(4, true), key(4, false), key(5, true), key(5, false)},
         {"4+0", "4-1", "5+2", "5-3"}},
        // Shift goes with the key it shifts, and both come up together.
        {"a shifted key",
         {key(225, true, true), key(33, true), key(33, false), key(225, false, true)},
         {"225+0", "33+0", "33-1", "225-1"}},
        // Shift let go before the key it shifted (a pasting tool always does that): it stays down
        // while the key is seen, and comes up with the key.
        {"Shift let go first",
         {key(225, true, true), key(33, true), key(225, false, true), key(33, false)},
         {"225+0", "33+0", "225-1", "33-1"}},
        // A typed key, then Shift with the next: Shift goes down with the first key's release, never
        // while the first key is seen, and the second key is seen with it.
        {"a plain key, then a shifted one",
         {key(4, true), key(4, false), key(225, true, true), key(5, true), key(225, false, true), key(5, false)},
         {"4+0", "4-1", "225+1", "5+2", "225-3", "5-3"}},
        // Rolled over: the second key waits a scan, the two releases then go together.
        {"rollover", {key(4, true), key(5, true), key(4, false), key(5, false)}, {"4+0", "5+1", "4-1", "5-2"}},
        // A release a typed key waits behind holds back no joystick line, and the lines do not wait
        // for each other; a line's own release waits for its press.
        {"joystick beside the keyboard",
         {key(4, true), key(4, false), key(5, true), stick(44, true), stick(40, true, Target::Port1), stick(44, false)},
         {"4+0", "44+0", "40+0", "4-1", "44-1", "5+2"}},
        // A key typed while another's release still holds it back, then pressed again once the keyboard
        // joystick took it: the joystick's press waits behind the typed press and release of the same
        // key, though nothing else holds it back.
        {"a key the joystick took while its typed press still waits",
         {key(4, true), key(4, false), key(5, true), key(5, false), stick(5, true), stick(5, false)},
         {"4+0", "4-1", "5+2", "5-3", "5+4", "5-5"}},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule(c.events), c.expected) << c.what;
}

TEST(KeyQueue, NothingWaitsLongerThanItsHoldInMachineTime) {
    // Half-hold steps: a release goes in the step that completes its press's hold, not before.
    EXPECT_EQ(schedule({key(4, true), key(4, false)}, kHold / 2 + 1), (std::vector<std::string>{"4+0", "4-2"}));
    // A press goes at once; its release waits while no machine time passes (a held machine), and
    // goes the moment the hold is complete.
    KeyEventQueue queue;
    Event event;
    ASSERT_TRUE(queue.push(key(4, true)));
    ASSERT_TRUE(queue.takeDue(event));
    ASSERT_TRUE(queue.push(key(4, false)));
    EXPECT_FALSE(queue.takeDue(event));
    // The run loop hands the key over in the very cycle it falls due.
    EXPECT_EQ(queue.nextDue(), kHold);
    queue.machineRan(kHold - 1);
    EXPECT_FALSE(queue.takeDue(event));
    queue.machineRan(1);
    ASSERT_TRUE(queue.takeDue(event));
    EXPECT_FALSE(event.down);
    EXPECT_EQ(queue.nextDue(), KeyEventQueue::kNever);
    // Long after, a tap of a new key presses it at once.
    queue.machineRan(10 * kHold);
    ASSERT_TRUE(queue.push(key(5, true)));
    EXPECT_TRUE(queue.takeDue(event));
}

TEST(KeyQueue, AFullQueueRefusesPressesButTakesReleases) {
    KeyEventQueue queue;
    Event event;
    ASSERT_TRUE(queue.push(key(4, true)));
    ASSERT_TRUE(queue.takeDue(event));
    for (size_t i = 0; i < KeyEventQueue::kCapacity; ++i) ASSERT_TRUE(queue.push(key(int32_t(5 + i % 2), i % 4 < 2)));
    EXPECT_EQ(queue.takeRefusedPresses(), 0u);
    EXPECT_FALSE(queue.push(key(6, true)));
    EXPECT_FALSE(queue.push(key(7, true)));
    EXPECT_TRUE(queue.push(key(4, false)));
    EXPECT_EQ(queue.size(), KeyEventQueue::kCapacity + 1);
    // Every refused press is counted, for the window to say so.
    EXPECT_EQ(queue.takeRefusedPresses(), 2u);
    EXPECT_EQ(queue.takeRefusedPresses(), 0u);
    // A reset's clear drops everything and forgets the last changes: the next press goes at once.
    queue.clear();
    EXPECT_TRUE(queue.empty());
    ASSERT_TRUE(queue.push(key(4, true)));
    EXPECT_TRUE(queue.takeDue(event));
}

// The machine's side of the keyboard, sampled as the KERNAL does: its timer interrupt every
// `period` cycles (the first at `phase`), whose scan reads the matrix for kScanCycles. A scan that
// finds a typed key other than the one the scan before found takes it as pressed, with the Shift it
// saw; one that finds none forgets the last key. A key counts only if it was down for the whole scan.
struct KernalScan {
    static constexpr uint64_t kScanCycles = 1800;
    uint64_t period;
    uint64_t phase;
};

// The matrix as the run loop changes it: at each frame's start, and (`inFrame`) inside a frame in the
// cycle the queue says the next key falls due.
struct MatrixTimeline {
    struct Sample {
        uint64_t at;
        std::array<uint8_t, 8> matrix;
    };
    std::vector<Sample> samples;

    MatrixTimeline(InputManager& input, const Keyboard& keyboard, uint64_t frameCycles, int frames, bool inFrame) {
        for (uint64_t frameStart = 0; frameStart < uint64_t(frames) * frameCycles; frameStart += frameCycles) {
            uint64_t at = frameStart;
            while (true) {
                input.applyDueKeys();
                samples.push_back({at, keyboard.matrix});
                const uint64_t due = input.keyQueue.nextDue();
                const uint64_t next = inFrame && due < input.keyQueue.machineTime() + (frameStart + frameCycles - at)
                                          ? at + (due - input.keyQueue.machineTime())
                                          : frameStart + frameCycles;
                input.machineRan(next - at);
                at = next;
                if (at == frameStart + frameCycles) break;
            }
        }
    }
    std::array<uint8_t, 8> at(uint64_t cycle) const {
        std::array<uint8_t, 8> rows = samples.front().matrix;
        for (const Sample& sample : samples) {
            if (sample.at <= cycle) rows = sample.matrix;
        }
        return rows;
    }
    uint64_t end() const { return samples.back().at; }
};

std::string typedThrough(InputManager& input, const Keyboard& keyboard, const std::vector<SDL_Event>& events,
                         uint64_t frameCycles, const KernalScan& scan, bool inFrame = false, int frames = 80) {
    for (const SDL_Event& event : events) input.handleKeyEvent(event);
    const MatrixTimeline timeline(input, keyboard, frameCycles, frames, inFrame);
    std::string typed;
    int lastKey = -1;
    for (uint64_t start = scan.phase; start + KernalScan::kScanCycles < timeline.end(); start += scan.period) {
        // A scan sees a key only when it is down all through the scan: every change in between counts.
        std::array<uint8_t, 8> rows = timeline.at(start);
        for (const MatrixTimeline::Sample& sample : timeline.samples) {
            if (sample.at <= start || sample.at > start + KernalScan::kScanCycles) continue;
            for (size_t row = 0; row < 8; ++row) rows[row] |= sample.matrix[row];
        }
        const bool shift = (rows[1] & 0x80) == 0 || (rows[6] & 0x10) == 0;
        int found = -1;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const bool modifier = (row == 1 && column == 7) || (row == 6 && column == 4) || (row == 7 && column == 2) ||
                                      (row == 7 && column == 5);
                if (!modifier && (rows[size_t(row)] & (1u << column)) == 0) found = row * 8 + column;
            }
        }
        if (found >= 0 && found != lastKey) typed += (shift ? "^" : "") + std::to_string(found) + " ";
        lastKey = found;
    }
    return typed;
}

// Ten presses of 2 ms each, as fast as a pasting tool sends them, all reach the KERNAL's scan in
// order, whatever the phase of its interrupt against the frames, in PAL and NTSC: ten distinct keys,
// ten of the same key, shifted keys and the two cursor directions in turn.
TEST(KeyQueue, TenQuickPressesAreEachSeenByAScan) {
    struct Standard {
        const char* name;
        uint64_t frameCycles;
        uint64_t interruptPeriod;
    };
    const Standard standards[] = {{"PAL", 19656, 16421}, {"NTSC", 17095, 17045}};
    std::vector<SDL_Event> distinct, same, shifted, shiftLetGoFirst;
    std::string distinctText, sameText, shiftedText, shiftLetGoFirstText;
    const SDL_Scancode letters[] = {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E,
                                    SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J};
    Keyboard positions;
    auto code = [&](SDL_Scancode scancode) {
        const auto [row, column] = positions.keyPositions.at(scancode);
        return std::to_string(row * 8 + column) + " ";
    };
    for (const SDL_Scancode letter : letters) {
        distinct.push_back(keyDownEvent(letter));
        distinct.push_back(keyUpEvent(letter));
        distinctText += code(letter);
        same.push_back(keyDownEvent(SDL_SCANCODE_A));
        same.push_back(keyUpEvent(SDL_SCANCODE_A));
        sameText += code(SDL_SCANCODE_A);
        // Shift+4 and a plain 4 in turn ("$4$4..."): the same matrix key with and without Shift.
        const bool shift = distinct.size() % 4 == 2;
        if (shift) shifted.push_back(keyDownEvent(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
        shifted.push_back(keyDownEvent(SDL_SCANCODE_4, shift ? KMOD_LSHIFT : KMOD_NONE));
        shifted.push_back(keyUpEvent(SDL_SCANCODE_4, shift ? KMOD_LSHIFT : KMOD_NONE));
        if (shift) shifted.push_back(keyUpEvent(SDL_SCANCODE_LSHIFT));
        shiftedText += (shift ? "^" : "") + code(SDL_SCANCODE_4);
        // Shift+2 ten times as a pasting tool sends it: Shift down, 2 down, Shift up, 2 up.
        shiftLetGoFirst.push_back(keyDownEvent(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
        shiftLetGoFirst.push_back(keyDownEvent(SDL_SCANCODE_2, KMOD_LSHIFT));
        shiftLetGoFirst.push_back(keyUpEvent(SDL_SCANCODE_LSHIFT));
        shiftLetGoFirst.push_back(keyUpEvent(SDL_SCANCODE_2));
        shiftLetGoFirstText += "^" + code(SDL_SCANCODE_2);
    }
    // Left is the cursor key with Shift, Right the same key alone: let go of and pressed at once,
    // the key would stay down and Right would never be new to the scan.
    std::vector<SDL_Event> cursor;
    std::string cursorText;
    for (int i = 0; i < 5; ++i) {
        for (const SDL_Scancode arrow : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) {
            cursor.push_back(keyDownEvent(arrow));
            cursor.push_back(keyUpEvent(arrow));
        }
        cursorText += "^2 2 ";
    }
    const std::pair<const std::vector<SDL_Event>*, const std::string*> runs[] = {
        {&distinct, &distinctText}, {&same, &sameText},     {&shifted, &shiftedText},
        {&cursor, &cursorText},     {&shiftLetGoFirst, &shiftLetGoFirstText}};
    for (const Standard& standard : standards) {
        for (const bool inFrame : {false, true}) {
            for (uint64_t phase = 0; phase < standard.interruptPeriod; phase += 997) {
                for (const auto& [events, text] : runs) {
                    Keyboard keyboard;
                    InputManager input;
                    input.keyboard = &keyboard;
                    EXPECT_EQ(typedThrough(input, keyboard, *events, standard.frameCycles,
                                           {standard.interruptPeriod, phase}, inFrame),
                              *text)
                        << standard.name << (inFrame ? " in frame" : " at frame starts") << " phase " << phase;
                    EXPECT_TRUE(input.keyQueue.empty());
                }
            }
        }
    }
}

// A thousand presses sent at once (a pasted page): none is refused, each is seen by a scan, in
// order, and they take two holds each of machine time, no more.
TEST(KeyQueue, AThousandQueuedPressesAllArriveInOrder) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_2,
                                 SDL_SCANCODE_SPACE, SDL_SCANCODE_K, SDL_SCANCODE_K, SDL_SCANCODE_RETURN};
    Keyboard positions;
    std::vector<SDL_Event> events;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const SDL_Scancode key = keys[size_t(i) % std::size(keys)];
        const bool shift = i % 7 == 3;
        if (shift) events.push_back(keyDownEvent(SDL_SCANCODE_RSHIFT, KMOD_RSHIFT));
        events.push_back(keyDownEvent(key, shift ? KMOD_RSHIFT : KMOD_NONE));
        if (shift) events.push_back(keyUpEvent(SDL_SCANCODE_RSHIFT));
        events.push_back(keyUpEvent(key));
        const auto [row, column] = positions.keyPositions.at(key);
        expected += (shift ? "^" : "") + std::to_string(row * 8 + column) + " ";
    }
    for (const bool inFrame : {false, true}) {
        Keyboard keyboard;
        InputManager input;
        input.keyboard = &keyboard;
        constexpr uint64_t kPalFrame = 19656;
        const int frames = inFrame ? int(1000 * 2 * kHold / kPalFrame) + 2 : 2000 + 2;
        EXPECT_EQ(typedThrough(input, keyboard, events, kPalFrame, {16421, 5000}, inFrame, frames), expected)
            << (inFrame ? "in frame" : "at frame starts");
        EXPECT_EQ(input.takeRefusedPresses(), 0u);
        EXPECT_TRUE(input.keyQueue.empty());
    }
}

}  // namespace

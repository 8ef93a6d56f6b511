#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/KeyMatrix.h"

class CPU;

// The host keyboard's hold on the C64's key matrix.
//
// Several host keys can hold the same C64 key (both cursor keys hold Shift, a Shift-translated
// symbol holds Shift beside the host Shift key), so every matrix position counts its holders and
// every host key remembers the positions its key-down pressed: the key-up releases exactly those,
// whatever the modifiers are by then.
class Keyboard : public KeyMatrix {
public:
    using Position = std::pair<uint8_t, uint8_t>;  // (row, column)

    Keyboard();
    virtual ~Keyboard() = default;

    // All rows $FF, no Shift, every held key forgotten (its key-up then changes nothing).
    void reset();
    // Host key events by SDL scancode. Page Up is RESTORE, which drives the processor's NMI input.
    void keyDown(int32_t scancode);
    void keyUp(int32_t scancode);
    // A key other than Shift, Page Up and the cursor keys. While Shift is held an ASCII keycode is
    // Shift-translated and typed through the character table; otherwise the scancode's own position.
    void processKey(int32_t keycode, int32_t scancode, bool down);

    std::unordered_map<int32_t, Position> keyPositions;  // scancode → (row, column)
    std::unordered_map<char, std::vector<int32_t>> characterKeys;
    CPU* cpu = nullptr;
    bool shiftHeld = false;

private:
    void buildKeyMaps();
    // Entries of the scancode map beside the matrix layout, and with keyDown and keyUp the handling
    // of the host keys the layout has no place for (frontend/KeyboardHostKeys.cpp; each program has
    // its own).
    void addHostKeys();
    void logLine(const char* text) const;
    // Presses the positions for a key-down of `scancode` and remembers them for its key-up.
    void pressFor(int32_t scancode, const std::vector<Position>& positions);
    void releaseFor(int32_t scancode);
    void press(Position position);
    void release(Position position);
    static char shiftTranslate(char character);

    std::array<std::array<uint8_t, 8>, 8> holders{};
    std::unordered_map<int32_t, std::vector<Position>> heldKeys;  // scancode → positions it pressed
};

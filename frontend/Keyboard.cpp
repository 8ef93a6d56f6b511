/*
 * Turns host key changes into holds on an active-low 8x8 matrix, where a 0 bit is a key that is
 * down. A key-down is looked up by scancode or, with Shift held, by character first; the positions
 * found go through pressFor, which presses them and records them under the host scancode. The
 * key-up needs only that record, which releaseFor undoes. The matrix, holders and heldKeys
 * describe the same holds and have to change together, while the two lookup tables are filled by
 * the constructor and only read by processKey.
 */
#include "frontend/Keyboard.h"

#include <string>

#include <SDL.h>

#include "diagnostics/Logger.h"

Keyboard::Keyboard() {
    reset();
    buildKeyMaps();
}

// Clears the counts and the records along with the rows: a record left behind would let a late
// key-up take away a hold that another key has gained since.
void Keyboard::reset() {
    matrix.fill(0xFF);
    for (auto& row : holders) row.fill(0);
    heldKeys.clear();
    shiftHeld = false;
    logLine("Keyboard state reset.");
}

// Fills both tables. A character reaches the matrix in two steps, first to host scancodes and then
// to positions: '<' gives LSHIFT and COMMA, which give (1, 7) and (5, 7).
void Keyboard::buildKeyMaps() {
    // Indexed [row][column]; SDL_SCANCODE_UNKNOWN marks a C64 key that no host key reaches.
    static constexpr SDL_Scancode kLayout[8][8] = {
        {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_TAB, SDL_SCANCODE_F7, SDL_SCANCODE_F1,
         SDL_SCANCODE_F3, SDL_SCANCODE_F5, SDL_SCANCODE_UNKNOWN},
        {SDL_SCANCODE_3, SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_4, SDL_SCANCODE_Z, SDL_SCANCODE_S,
         SDL_SCANCODE_E, SDL_SCANCODE_LSHIFT},
        {SDL_SCANCODE_5, SDL_SCANCODE_R, SDL_SCANCODE_D, SDL_SCANCODE_6, SDL_SCANCODE_C, SDL_SCANCODE_F,
         SDL_SCANCODE_T, SDL_SCANCODE_X},
        {SDL_SCANCODE_7, SDL_SCANCODE_Y, SDL_SCANCODE_G, SDL_SCANCODE_8, SDL_SCANCODE_B, SDL_SCANCODE_H,
         SDL_SCANCODE_U, SDL_SCANCODE_V},
        {SDL_SCANCODE_9, SDL_SCANCODE_I, SDL_SCANCODE_J, SDL_SCANCODE_0, SDL_SCANCODE_M, SDL_SCANCODE_K,
         SDL_SCANCODE_O, SDL_SCANCODE_N},
        {SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_P, SDL_SCANCODE_L, SDL_SCANCODE_MINUS, SDL_SCANCODE_PERIOD,
         SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_COMMA},
        {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_HOME,
         SDL_SCANCODE_RSHIFT, SDL_SCANCODE_EQUALS, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_SLASH},
        {SDL_SCANCODE_1, SDL_SCANCODE_GRAVE, SDL_SCANCODE_RCTRL, SDL_SCANCODE_2, SDL_SCANCODE_SPACE,
         SDL_SCANCODE_LCTRL, SDL_SCANCODE_Q, SDL_SCANCODE_ESCAPE},
    };
    keyPositions.clear();
    for (uint8_t row = 0; row < 8; ++row) {
        for (uint8_t column = 0; column < 8; ++column) {
            if (kLayout[row][column] != SDL_SCANCODE_UNKNOWN) keyPositions[kLayout[row][column]] = {row, column};
        }
    }
    // Has to come after the clear above, or its entries would be lost; coming after the loop, it
    // can also replace a layout entry.
    addHostKeys();

    characterKeys.clear();
    // Letters are keyed in upper case: i = 2 leads from 'C' to SDL_SCANCODE_C. SDL's keycode for a
    // letter is lower case, so processKey finds no entry for it and falls back to the scancode.
    for (int i = 0; i < 26; ++i) characterKeys[char('A' + i)] = {SDL_SCANCODE_A + i};
    // SDL orders the digit scancodes 1..9, 0.
    for (int i = 1; i <= 9; ++i) characterKeys[char('0' + i)] = {SDL_SCANCODE_1 + (i - 1)};
    characterKeys['0'] = {SDL_SCANCODE_0};
    characterKeys['\t'] = {SDL_SCANCODE_TAB};
    characterKeys['\b'] = {SDL_SCANCODE_BACKSPACE};
    characterKeys['\n'] = {SDL_SCANCODE_RETURN};
    characterKeys[' '] = {SDL_SCANCODE_SPACE};
    characterKeys['='] = {SDL_SCANCODE_EQUALS};
    characterKeys['.'] = {SDL_SCANCODE_PERIOD};
    characterKeys['-'] = {SDL_SCANCODE_MINUS};
    characterKeys['/'] = {SDL_SCANCODE_SLASH};
    characterKeys[','] = {SDL_SCANCODE_COMMA};
    characterKeys[';'] = {SDL_SCANCODE_SEMICOLON};
    characterKeys['\\'] = {SDL_SCANCODE_BACKSLASH};
    characterKeys['\''] = {SDL_SCANCODE_APOSTROPHE};
    characterKeys['+'] = {SDL_SCANCODE_KP_PLUS};
    characterKeys['*'] = {SDL_SCANCODE_KP_MULTIPLY};
    characterKeys[':'] = {SDL_SCANCODE_LEFTBRACKET};
    const std::pair<char, SDL_Scancode> shifted[] = {
        {'_', SDL_SCANCODE_MINUS},       {'~', SDL_SCANCODE_GRAVE},        {'<', SDL_SCANCODE_COMMA},
        {'>', SDL_SCANCODE_PERIOD},      {'?', SDL_SCANCODE_SLASH},        {'!', SDL_SCANCODE_1},
        {'@', SDL_SCANCODE_2},           {'#', SDL_SCANCODE_3},            {'$', SDL_SCANCODE_4},
        {'%', SDL_SCANCODE_5},           {'^', SDL_SCANCODE_6},            {'&', SDL_SCANCODE_7},
        {'(', SDL_SCANCODE_9},           {')', SDL_SCANCODE_0},            {'{', SDL_SCANCODE_LEFTBRACKET},
        {'}', SDL_SCANCODE_RIGHTBRACKET}, {'|', SDL_SCANCODE_BACKSLASH},
    };
    for (const auto& [character, scancode] : shifted) characterKeys[character] = {SDL_SCANCODE_LSHIFT, scancode};
}

// A character without a case comes back unchanged. Shift+2 therefore looks up '2' and presses only
// that key's position, while the host Shift key holds the Shift position itself.
char Keyboard::shiftTranslate(char character) {
    switch (character) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case ';': return ':';
    case '=': return '+';
    default: return character;
    }
}

void Keyboard::logLine(const char* text) const {
    if (loggingEnabled && logger != nullptr) logger->log(LogLevel::INFO, text);
}

// Counts one more holder and pulls the column's bit low; column 2 turns a row of $FF into $FB. A
// second holder changes only the count.
void Keyboard::press(Position position) {
    const auto [row, column] = position;
    if (row >= 8 || column >= 8) return;
    if (holders[row][column] != 0xFF) ++holders[row][column];
    matrix[row] = static_cast<uint8_t>(matrix[row] & ~(1u << column));
}

// The bit goes high again only when the last holder leaves. A count of zero is left alone, since
// decrementing it would wrap to 255.
void Keyboard::release(Position position) {
    const auto [row, column] = position;
    if (row >= 8 || column >= 8 || holders[row][column] == 0) return;
    if (--holders[row][column] == 0) matrix[row] = static_cast<uint8_t>(matrix[row] | (1u << column));
}

// The positions must not refer to the record in heldKeys, because releaseFor erases that record
// before they are read.
void Keyboard::pressFor(int32_t scancode, const std::vector<Position>& positions) {
    // A second key-down without its key-up (a missed event) replaces the first record.
    releaseFor(scancode);
    for (const Position& position : positions) press(position);
    heldKeys[scancode] = positions;
}

// A key without a record, such as one with no C64 position or one held across a reset, changes
// nothing here.
void Keyboard::releaseFor(int32_t scancode) {
    const auto held = heldKeys.find(scancode);
    if (held == heldKeys.end()) return;
    for (const Position& position : held->second) release(position);
    heldKeys.erase(held);
}

void Keyboard::processKey(int32_t keycode, int32_t scancode, bool down) {
    if (loggingEnabled && logger != nullptr) {
        logger->log(LogLevel::INFO, "processKey called: keycode = " + std::to_string(keycode) +
                                        ", scancode = " + std::to_string(scancode) +
                                        ", isKeyDown = " + (down ? "true" : "false") +
                                        ", shiftPressed = " + (shiftHeld ? "true" : "false"));
    }
    // The record decides what is let go, so neither the keycode nor the present Shift state
    // matters for a key-up.
    if (!down) {
        releaseFor(scancode);
        return;
    }
    std::vector<Position> positions;
    // SDL keycodes of keys without a character, such as F1, lie far above 127 and skip the
    // character table; the check also keeps the cast to char in range.
    if (shiftHeld && keycode >= 0 && keycode < 128) {
        const auto entry = characterKeys.find(shiftTranslate(static_cast<char>(keycode)));
        if (entry != characterKeys.end()) {
            // With Left Shift held, a comma becomes '<' and presses (1, 7) and (5, 7). Position
            // (1, 7) then has two holders, so letting go of either key leaves Shift down.
            for (const int32_t key : entry->second) {
                const auto position = keyPositions.find(key);
                if (position != keyPositions.end()) positions.push_back(position->second);
            }
            pressFor(scancode, positions);
            return;
        }
    }
    // Reached without Shift, and also with it when the translated character has no entry. W, for
    // instance, is (1, 1) and turns row 1 from $FF into $FD.
    const auto position = keyPositions.find(scancode);
    if (position == keyPositions.end()) return;
    positions.push_back(position->second);
    pressFor(scancode, positions);
}

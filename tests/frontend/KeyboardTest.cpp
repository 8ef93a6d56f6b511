/*
 * Drives a Keyboard with host key-downs and key-ups and checks the 8 by 8 key matrix the emulated
 * machine reads from it. The main tests press keys, compare the full set of pressed cells with the
 * expected one, then release the keys and require an empty matrix, so a stuck cell shows up as
 * well as a missing one. They cover plain positions, cursor keys that need Shift, symbols
 * translated under a host Shift, overlapping holds and random interleavings. The last tests turn
 * to reset, the RESTORE key, which reaches the processor's NMI input instead of the matrix, and
 * the optional key log.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "frontend/Keyboard.h"

namespace {

using Cell = std::pair<int, int>;  // (row, column)

// The set of matrix positions that read as pressed.
std::set<Cell> pressedCells(const Keyboard& keyboard) {
    std::set<Cell> cells;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The matrix is active low: a pressed key clears its column's bit in the row, so an
            // idle row reads 0xFF. With (1, 2) pressed, row 1 reads 0xFB and the test against 1 <<
            // 2 gives 0.
            if ((keyboard.readRow(uint8_t(row)) & (1 << column)) == 0) cells.insert({row, column});
        }
    }
    return cells;
}

// Compares whole rows with 0xFF, so a single cleared bit in one of the eight rows is enough to
// fail.
bool matrixClear(const Keyboard& keyboard) {
    for (int row = 0; row < 8; ++row) {
        if (keyboard.readRow(uint8_t(row)) != 0xFF) return false;
    }
    return true;
}

// The Shift translation works on the host's keycodes, which SDL knows once video is up (the
// offscreen driver gives the default US layout).
class KeyboardTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on to use keycodes
    // without video. SDL counts subsystem initialisations, so each one needs the matching quit in
    // TearDown.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // GoogleTest builds a new fixture for each test, so held keys never carry over from one test
    // to the next. Within a test the object is shared by all loop passes, which is why the loops
    // release what they press.
    Keyboard keyboard;
};

struct PositionCase {
    SDL_Scancode key;
    Cell cell;
};

TEST_F(KeyboardTest, HostKeysPressTheirMatrixPositionOnly) {
    const PositionCase cases[] = {
        // letters
        {SDL_SCANCODE_A, {1, 2}}, {SDL_SCANCODE_W, {1, 1}}, {SDL_SCANCODE_Z, {1, 4}}, {SDL_SCANCODE_E, {1, 6}},
        {SDL_SCANCODE_R, {2, 1}}, {SDL_SCANCODE_X, {2, 7}}, {SDL_SCANCODE_Y, {3, 1}}, {SDL_SCANCODE_V, {3, 7}},
        {SDL_SCANCODE_I, {4, 1}}, {SDL_SCANCODE_M, {4, 4}}, {SDL_SCANCODE_N, {4, 7}}, {SDL_SCANCODE_P, {5, 1}},
        {SDL_SCANCODE_L, {5, 2}}, {SDL_SCANCODE_Q, {7, 6}},
        // digits
        {SDL_SCANCODE_1, {7, 0}}, {SDL_SCANCODE_2, {7, 3}}, {SDL_SCANCODE_3, {1, 0}}, {SDL_SCANCODE_4, {1, 3}},
        {SDL_SCANCODE_5, {2, 0}}, {SDL_SCANCODE_6, {2, 3}}, {SDL_SCANCODE_7, {3, 0}}, {SDL_SCANCODE_8, {3, 3}},
        {SDL_SCANCODE_9, {4, 0}}, {SDL_SCANCODE_0, {4, 3}},
        // punctuation and the C64's own keys
        {SDL_SCANCODE_KP_PLUS, {5, 0}}, {SDL_SCANCODE_MINUS, {5, 3}}, {SDL_SCANCODE_PERIOD, {5, 4}},
        {SDL_SCANCODE_LEFTBRACKET, {5, 5}}, {SDL_SCANCODE_APOSTROPHE, {5, 6}}, {SDL_SCANCODE_COMMA, {5, 7}},
        {SDL_SCANCODE_KP_MULTIPLY, {6, 1}}, {SDL_SCANCODE_SEMICOLON, {6, 2}}, {SDL_SCANCODE_HOME, {6, 3}},
        {SDL_SCANCODE_EQUALS, {6, 5}}, {SDL_SCANCODE_SLASH, {6, 7}}, {SDL_SCANCODE_GRAVE, {7, 1}},
        {SDL_SCANCODE_RCTRL, {7, 2}}, {SDL_SCANCODE_SPACE, {7, 4}}, {SDL_SCANCODE_LCTRL, {7, 5}},
        {SDL_SCANCODE_ESCAPE, {7, 7}}, {SDL_SCANCODE_BACKSPACE, {0, 0}}, {SDL_SCANCODE_RETURN, {0, 1}},
        {SDL_SCANCODE_TAB, {0, 2}}, {SDL_SCANCODE_F7, {0, 3}}, {SDL_SCANCODE_F1, {0, 4}}, {SDL_SCANCODE_F3, {0, 5}},
        {SDL_SCANCODE_F5, {0, 6}}, {SDL_SCANCODE_LSHIFT, {1, 7}}, {SDL_SCANCODE_RSHIFT, {6, 4}},
    };
    // Comparing the complete set, not just the expected cell, also catches a key that presses a
    // second position. The matrix must be clear again before the next pass, or a leftover cell
    // would make the following key fail too.
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        keyboard.keyDown(c.key);
        EXPECT_EQ(pressedCells(keyboard), std::set<Cell>{c.cell});
        keyboard.keyUp(c.key);
        EXPECT_TRUE(matrixClear(keyboard));
    }
    // The table above lists 49 keys, so the count also notices an entry added or dropped among
    // those it leaves out.
    EXPECT_EQ(keyboard.keyPositions.size(), 61u);
}

TEST_F(KeyboardTest, KeysWithoutAPositionChangeNothing) {
    for (SDL_Scancode key : {SDL_SCANCODE_F2, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_LALT,
                             SDL_SCANCODE_F12, SDL_SCANCODE_PAGEDOWN}) {
        keyboard.keyDown(key);
        EXPECT_TRUE(matrixClear(keyboard)) << SDL_GetScancodeName(key);
        keyboard.keyUp(key);
    }
    // The matrix has rows 0 to 7; a row index beyond them reads as a row with nothing pressed.
    EXPECT_EQ(keyboard.readRow(8), 0xFF);
    EXPECT_EQ(keyboard.readRow(255), 0xFF);
}

// The cells are the full set expected while the key is down, including a Shift that is already
// held when the key is pressed.
struct CursorCase {
    SDL_Scancode key;
    std::set<Cell> cells;
};

TEST_F(KeyboardTest, CursorKeysUseTheTwoCursorKeysAndShift) {
    const CursorCase cases[] = {
        {SDL_SCANCODE_RIGHT, {{0, 2}}},
        {SDL_SCANCODE_LEFT, {{0, 2}, {1, 7}}},
        {SDL_SCANCODE_DOWN, {{0, 7}}},
        {SDL_SCANCODE_UP, {{0, 7}, {1, 7}}},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        keyboard.keyDown(c.key);
        EXPECT_EQ(pressedCells(keyboard), c.cells);
        keyboard.keyUp(c.key);
        EXPECT_TRUE(matrixClear(keyboard));
    }
    keyboard.keyDown(SDL_SCANCODE_LEFT);
    // Row 0 has bit 2 clear (0xFF - 0x04 = 0xFB) and row 1 has bit 7 clear (0xFF - 0x80 = 0x7F):
    // the cursor key and the Shift that turns it to the left.
    EXPECT_EQ(keyboard.readRow(0), 0xFB);
    EXPECT_EQ(keyboard.readRow(1), 0x7F);
}

// Several host keys can hold the same cell, which must read as pressed until the last of them lets
// go. If a key-up simply cleared its cells, releasing LEFT would drop the Shift at (1, 7) and the
// UP still held would turn into DOWN, which is (0, 7) alone.
TEST_F(KeyboardTest, OverlappingCursorKeysKeepWhatTheOthersStillHold) {
    // Releasing LEFT while UP is held keeps Shift; releasing RIGHT while LEFT is held keeps (0, 2).
    keyboard.keyDown(SDL_SCANCODE_UP);
    keyboard.keyDown(SDL_SCANCODE_LEFT);
    keyboard.keyUp(SDL_SCANCODE_LEFT);
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{0, 7}, {1, 7}}));
    keyboard.keyUp(SDL_SCANCODE_UP);
    EXPECT_TRUE(matrixClear(keyboard));

    keyboard.keyDown(SDL_SCANCODE_LEFT);
    keyboard.keyDown(SDL_SCANCODE_RIGHT);
    keyboard.keyUp(SDL_SCANCODE_RIGHT);
    // RIGHT holds (0, 2) alone and LEFT holds (0, 2) with (1, 7), so RIGHT's release must leave
    // both cells to LEFT.
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{0, 2}, {1, 7}}));
    keyboard.keyUp(SDL_SCANCODE_LEFT);
    EXPECT_TRUE(matrixClear(keyboard));

    // The host's own Shift outlives a cursor key that also held the C64's Shift.
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    keyboard.keyDown(SDL_SCANCODE_UP);
    keyboard.keyUp(SDL_SCANCODE_UP);
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{1, 7}}));
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(matrixClear(keyboard));
}

// Under Shift, some keys move to the position of the character the host would type. The semicolon
// key goes from (6, 2) to (5, 5) and the equals key from (6, 5) to (5, 0); keys without a
// translation stay at their own position and are joined by the held Shift.
TEST_F(KeyboardTest, ShiftTranslatedKeysPressWhatTheCharacterNeeds) {
    // Host Shift held (C64 Shift at (1, 7)); what the key adds while down.
    const CursorCase cases[] = {
        {SDL_SCANCODE_SLASH, {{1, 7}, {6, 7}}},   // '?'
        {SDL_SCANCODE_COMMA, {{1, 7}, {5, 7}}},   // '<'
        {SDL_SCANCODE_PERIOD, {{1, 7}, {5, 4}}},  // '>'
        {SDL_SCANCODE_MINUS, {{1, 7}, {5, 3}}},   // '_'
        {SDL_SCANCODE_SEMICOLON, {{1, 7}, {5, 5}}},  // ':' key with the held Shift
        {SDL_SCANCODE_EQUALS, {{1, 7}, {5, 0}}},     // '+' key with the held Shift
        {SDL_SCANCODE_APOSTROPHE, {{1, 7}, {5, 6}}},  // '"' has no entry: the key's own position
        {SDL_SCANCODE_4, {{1, 7}, {1, 3}}},          // the C64 reads Shift+4 as '$'
        {SDL_SCANCODE_F1, {{1, 7}, {0, 4}}},         // F2
        {SDL_SCANCODE_HOME, {{1, 7}, {6, 3}}},       // CLR
        {SDL_SCANCODE_A, {{1, 7}, {1, 2}}},
    };
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(keyboard.shiftHeld);
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        keyboard.keyDown(c.key);
        EXPECT_EQ(pressedCells(keyboard), c.cells);
        keyboard.keyUp(c.key);
        // Only the host's Shift may remain here. A translated key may hold (1, 7) as well, and its
        // release must not take that cell from the host's Shift.
        EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{1, 7}}));
    }
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    EXPECT_FALSE(keyboard.shiftHeld);
    EXPECT_TRUE(matrixClear(keyboard));

    // The right Shift key translates too; its own position is (6, 4).
    keyboard.keyDown(SDL_SCANCODE_RSHIFT);
    keyboard.keyDown(SDL_SCANCODE_SLASH);
    // Three cells, because the translated slash brings its own Shift at (1, 7) beside the host's
    // at (6, 4). With the left Shift these two fall on the same cell and can't be told apart.
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{6, 4}, {1, 7}, {6, 7}}));
    keyboard.keyUp(SDL_SCANCODE_SLASH);
    keyboard.keyUp(SDL_SCANCODE_RSHIFT);
    EXPECT_TRUE(matrixClear(keyboard));
}

// A key-up has to release the cells its key-down pressed, not those a fresh translation would
// give. The semicolon goes down at (6, 2) without Shift; translated again once Shift is held, its
// key-up would aim at (5, 5) and leave (6, 2) stuck.
TEST_F(KeyboardTest, KeyUpReleasesWhatItsKeyDownPressedWhateverShiftDidMeanwhile) {
    // Shift let go before the symbol key: the symbol's own Shift goes with the symbol.
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    keyboard.keyDown(SDL_SCANCODE_SLASH);
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{1, 7}, {6, 7}}));
    keyboard.keyUp(SDL_SCANCODE_SLASH);
    EXPECT_TRUE(matrixClear(keyboard));

    // Shift pressed after the key went down: the key-up still releases the key.
    keyboard.keyDown(SDL_SCANCODE_SEMICOLON);
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    keyboard.keyUp(SDL_SCANCODE_SEMICOLON);
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{1, 7}}));
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(matrixClear(keyboard));

    // Both Shift keys: releasing one keeps translating.
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    keyboard.keyDown(SDL_SCANCODE_RSHIFT);
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    // The flag follows both Shift keys together and drops only when the second one is released.
    EXPECT_TRUE(keyboard.shiftHeld);
    keyboard.keyUp(SDL_SCANCODE_RSHIFT);
    EXPECT_FALSE(keyboard.shiftHeld);
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(KeyboardTest, AnyOrderOfDownUpPairsLeavesTheMatrixClear) {
    const std::vector<SDL_Scancode> keys = {
        SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,     SDL_SCANCODE_UP,
        SDL_SCANCODE_DOWN,   SDL_SCANCODE_SLASH,  SDL_SCANCODE_COMMA, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_A,
        SDL_SCANCODE_4,      SDL_SCANCODE_EQUALS, SDL_SCANCODE_HOME,  SDL_SCANCODE_LCTRL,     SDL_SCANCODE_RETURN};
    // The fixed seed makes the run repeatable with a given standard library, so the round number
    // in a failure message finds the same sequence again.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Each key goes down once and up once, in a random interleaving (a key-up never before its key-down).
        std::vector<std::pair<SDL_Scancode, bool>> events;
        for (SDL_Scancode key : keys) {
            // Leaves out about half of the keys, so the rounds differ in which keys meet as well
            // as in their order.
            if (random() % 2) continue;
            events.push_back({key, true});
        }
        std::shuffle(events.begin(), events.end(), random);
        std::vector<std::pair<SDL_Scancode, bool>> sequence;
        std::vector<SDL_Scancode> down;
        for (const auto& event : events) {
            sequence.push_back(event);
            down.push_back(event.first);
            if (random() % 3 == 0) {
                // The key just pressed is in the list, so its size is never zero here. The pick
                // may be that key or one held for longer.
                const size_t pick = random() % down.size();
                // The key is copied into the sequence before the erase, which shifts the later
                // elements and would make the index name another key.
                sequence.push_back({down[pick], false});
                down.erase(down.begin() + long(pick));
            }
        }
        std::shuffle(down.begin(), down.end(), random);
        // Whatever is still held goes up at the end, so each chosen key has exactly one key-up and
        // the matrix has to end up clear.
        for (SDL_Scancode key : down) sequence.push_back({key, false});

        for (const auto& [key, isDown] : sequence) {
            if (isDown)
                keyboard.keyDown(key);
            else
                keyboard.keyUp(key);
        }
        // The same keyboard serves all rounds, so the assertion is fatal: a cell left stuck would
        // make the later rounds fail as well.
        ASSERT_TRUE(matrixClear(keyboard)) << "round " << round;
        ASSERT_FALSE(keyboard.shiftHeld) << "round " << round;
    }
}

TEST_F(KeyboardTest, CtrlHeldLetterStillTypes) {
    keyboard.keyDown(SDL_SCANCODE_LCTRL);
    keyboard.keyDown(SDL_SCANCODE_R);
    // Ctrl is one more matrix cell at (7, 5), and the letter keeps its own position beside it.
    EXPECT_EQ(pressedCells(keyboard), (std::set<Cell>{{7, 5}, {2, 1}}));
    keyboard.keyUp(SDL_SCANCODE_R);
    keyboard.keyUp(SDL_SCANCODE_LCTRL);
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(KeyboardTest, ResetForgetsHeldKeys) {
    keyboard.keyDown(SDL_SCANCODE_LSHIFT);
    keyboard.keyDown(SDL_SCANCODE_A);
    keyboard.reset();
    EXPECT_TRUE(matrixClear(keyboard));
    EXPECT_FALSE(keyboard.shiftHeld);
    // The key-up of a key held across the reset changes nothing; pressing again works.
    keyboard.keyUp(SDL_SCANCODE_A);
    EXPECT_TRUE(matrixClear(keyboard));
    keyboard.keyDown(SDL_SCANCODE_A);
    // 0xFB shows A alone. The Shift from before the reset would make it 0x7B, so it stays
    // forgotten until its next key-down.
    EXPECT_EQ(keyboard.readRow(1), 0xFB);
    keyboard.keyUp(SDL_SCANCODE_A);
    EXPECT_EQ(keyboard.readRow(1), 0xFF);
    // The late key-up of the forgotten Shift must be as harmless as that of A.
    keyboard.keyUp(SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(matrixClear(keyboard));
}

TEST_F(KeyboardTest, RestoreRaisesAndReleasesItsOwnNmiSource) {
    CPU cpu;
    keyboard.cpu = &cpu;
    keyboard.keyDown(SDL_SCANCODE_PAGEUP);
    EXPECT_TRUE(cpu.nmiLine);
    EXPECT_TRUE(cpu.nmiPending);
    // The sources form a bit mask, one bit for each device pulling the line, and the comparison
    // shows that RESTORE sets its own bit and no other.
    EXPECT_EQ(cpu.nmiSources, uint8_t(NmiSource::Restore));
    EXPECT_TRUE(matrixClear(keyboard));
    // A held key raises the edge once.
    cpu.nmiPending = false;
    // A host repeats the key-down while a key is held. The line is already active, so no new edge
    // may arise and the pending flag, cleared just before, must stay clear.
    keyboard.keyDown(SDL_SCANCODE_PAGEUP);
    EXPECT_FALSE(cpu.nmiPending);
    keyboard.keyUp(SDL_SCANCODE_PAGEUP);
    // RESTORE was the sole source, so its release lets the line go.
    EXPECT_FALSE(cpu.nmiLine);
    EXPECT_EQ(cpu.nmiSources, 0);

    // RESTORE and CIA2 share the input: letting RESTORE go leaves CIA2's level standing.
    cpu.setNMILine(true, NmiSource::CIA2);
    keyboard.keyDown(SDL_SCANCODE_PAGEUP);
    keyboard.keyUp(SDL_SCANCODE_PAGEUP);
    EXPECT_TRUE(cpu.nmiLine);
    EXPECT_EQ(cpu.nmiSources, uint8_t(NmiSource::CIA2));

    // Without a processor RESTORE does nothing.
    Keyboard loose;
    loose.keyDown(SDL_SCANCODE_PAGEUP);
    loose.keyUp(SDL_SCANCODE_PAGEUP);
}

TEST_F(KeyboardTest, KeyLogGoesToTheLoggerOnlyWhileSwitchedOn) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "brinvale_keyboard_log.txt";
    // A log left over from an earlier run could otherwise satisfy the searches below.
    std::filesystem::remove(path);
    {
        Logger logger(path.string());
        keyboard.logger = &logger;
        keyboard.keyDown(SDL_SCANCODE_A);  // logging off: nothing
        keyboard.keyUp(SDL_SCANCODE_A);
        keyboard.loggingEnabled = true;
        keyboard.keyDown(SDL_SCANCODE_LSHIFT);
        keyboard.keyDown(SDL_SCANCODE_A);
        // Called just for its log entry. Shift at bit 7 and A at bit 2 are down, so the row is
        // 0xFF - 0x80 - 0x04 = 0x7B, the 123 expected in the log.
        keyboard.readRow(1);
        keyboard.keyUp(SDL_SCANCODE_LSHIFT);
        // A is still held here, so no key-up of A is ever made while logging is on; the last check
        // relies on that.
        keyboard.reset();
        // The logger is destroyed at the end of this block while the keyboard lives on, so the
        // pointer is cleared first.
        keyboard.logger = nullptr;
        logger.flush();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    std::filesystem::remove(path);
    const char* lines[] = {
        "Key Down Event: SDL Scancode = 225", "Shift Key Pressed",
        "processKey called: keycode = 97, scancode = 4, isKeyDown = true, shiftPressed = true",
        "Keyboard readRow: rowIndex = 1, keyMatrix[rowIndex] = 123", "Key Up Event: SDL Scancode = 225",
        "Shift Key Released", "Keyboard state reset."};
    size_t from = 0;
    for (const char* line : lines) {
        // Each search starts where the line before was found, so the entries must appear in this
        // order, though others may stand between them.
        const size_t at = log.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << "\n--- log:\n" << log;
        from = at;
    }
    // The newline ends the number, so that scancode 4 isn't matched by a longer one beginning with
    // 4.
    EXPECT_NE(log.find("Key Down Event: SDL Scancode = 4\n"), std::string::npos);
    EXPECT_EQ(log.find("Key Up Event: SDL Scancode = 4\n"), std::string::npos);  // only while off
}

}  // namespace

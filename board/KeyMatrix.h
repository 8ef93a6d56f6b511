#pragma once

#include <array>
#include <cstdint>

class Logger;

// The C64's 8 x 8 key matrix as CIA1 scans it. Row r is the CIA1 port-A line that selects it,
// column c the port-B line it pulls low: bit c of row r is 0 while that key is down. The board owns
// the matrix because CIA1 reads it on every port read; the front end's Keyboard presses and
// releases its keys from host key events.
class KeyMatrix {
public:
    // The row byte for rows 0-7; $FF for any other index.
    int readRow(uint8_t index) const {
        const int value = index < 8 ? matrix[index] : 0xFF;
        if (loggingEnabled && logger != nullptr) logRowRead(index, value);
        return value;
    }
    // True while the C64 key at (row, column) reads as pressed.
    bool isPressed(uint8_t row, uint8_t column) const {
        return row < 8 && column < 8 && (matrix[row] & (1u << column)) == 0;
    }

    std::array<uint8_t, 8> matrix{};
    Logger* logger = nullptr;
    bool loggingEnabled = false;

private:
    void logRowRead(uint8_t index, int value) const;
};

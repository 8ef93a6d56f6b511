#pragma once

#include <string>

// Hexadecimal texts of the early CIAs' reports and trace and log lines (upper case, no "$").
// Two digits of the low byte, four of the low 16 bits.
std::string ciaHexByte(unsigned value);
std::string ciaHexWord(unsigned value);
// The low byte, padded with "0" on the left to width characters (a width of 0 or 1 pads nothing).
std::string formatHexByte(unsigned value, int width);

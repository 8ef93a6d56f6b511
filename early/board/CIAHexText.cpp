/*
 * One digit builder serves the three formatters, which differ only in the bits they keep and the
 * width they pad to.
 */
#include <string>

#include "board/CIAHexText.h"

namespace {

std::string hexDigits(unsigned value, int width) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The body runs before the test, so zero still gives one digit.
    do {
        text.insert(text.begin(), digits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    // Width pads but does not cut.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

}  // namespace

std::string ciaHexByte(unsigned value) { return hexDigits(value & 0xFF, 2); }

std::string ciaHexWord(unsigned value) { return hexDigits(value & 0xFFFF, 4); }

std::string formatHexByte(unsigned value, int width) { return hexDigits(value & 0xFF, width); }

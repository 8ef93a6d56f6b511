/*
 * Builds numbers and stamps by appending characters to the caller's string. The hex and decimal
 * writers peel digits off the low end into a local array, and appendReversedDigits() pads them and
 * turns them round; flags, line levels and stamps are composed from these pieces.
 */
#include "diagnostics/TraceText.h"

namespace {

constexpr char upperDigits[] = "0123456789ABCDEF";
constexpr char lowerDigits[] = "0123456789abcdef";

// `reversed` holds `count` digits, lowest first; zeros pad them to `width`.
void appendReversedDigits(std::string& out, const char* reversed, int count, int width) {
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(reversed[--count]);
    }
}

}  // namespace

void TraceText::appendHex(std::string& out, uint64_t value, int digits, bool upper) {
    const char* table = upper ? upperDigits : lowerDigits;
    // Sixteen hex digits hold any 64-bit value. The do-while writes one digit even for zero.
    char text[16];
    int count = 0;
    do {
        text[count++] = table[value & 0xF];
        value >>= 4;
    } while (value != 0 && count < 16);
    appendReversedDigits(out, text, count, digits);
}

void TraceText::appendDec(std::string& out, uint64_t value, int digits) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
    char text[20];
    int count = 0;
    do {
        text[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    appendReversedDigits(out, text, count, digits);
}

void TraceText::appendSignedDec(std::string& out, int64_t value) {
    if (value < 0) {
        out.push_back('-');
        // Negating the lowest int64_t directly would overflow, so one is added first and given
        // back after the unsigned cast: -5 becomes 4, then 5.
        appendDec(out, static_cast<uint64_t>(-(value + 1)) + 1);
    } else {
        appendDec(out, static_cast<uint64_t>(value));
    }
}

void TraceText::appendFlag(std::string& out, bool flag) {
    out.push_back(flag ? '1' : '0');
}

void TraceText::appendLineLevels(std::string& out, bool game, bool exrom, bool charen, bool hiram, bool loram) {
    out += " GAME=";
    appendFlag(out, game);
    out += " EXROM=";
    appendFlag(out, exrom);
    out += " CHAREN=";
    appendFlag(out, charen);
    out += " HIRAM=";
    appendFlag(out, hiram);
    out += " LORAM=";
    appendFlag(out, loram);
}

void TraceText::appendStamp(std::string& out, const TraceTimestamp& t) {
    out.push_back('[');
    appendDec(out, t.cycles);
    out.push_back(' ');
    appendHex(out, t.rasterLine, 3);
    out.push_back('.');
    appendDec(out, t.rasterDot, 3);
    out.push_back(']');
}

std::string TraceText::stampedLine(const TraceTimestamp& t, size_t extraLength) {
    std::string line;
    line.reserve(typicalLineLength + extraLength);
    appendStamp(line, t);
    return line;
}

std::string TraceText::formatStamp(const TraceTimestamp& t) {
    std::string out;
    appendStamp(out, t);
    return out;
}

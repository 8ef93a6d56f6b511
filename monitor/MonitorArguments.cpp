/*
 * Turns the words of a monitor command into numbers and numbers back into hexadecimal text. The
 * public readers differ in the prefixes, signs and limits they allow, but they all end in
 * readDigits, which does the digit checking and the overflow test. Address words go through
 * readAddressWord, which picks the base from the word's look, while counts and decimals go through
 * readSigned. Ranges are first rewritten to one separator and cleaned by normalizeNumberToken
 * before their endpoints are read as addresses. Nothing here keeps state between calls.
 */
#include "monitor/MonitorArguments.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "monitor/MonitorCommand.h"

namespace {

constexpr const char* kNotANumber = "is not a number";
constexpr const char* kNotACount = "is not a count (decimal, 0x hexadecimal or 0 octal)";
constexpr const char* kNotDecimal = "is not a decimal number";
constexpr const char* kNotHexadecimal = "is not a hexadecimal number";
constexpr const char* kTooLarge = "is too large";

// 99 is above any base used here, so the one test digit >= base in readDigits rejects both foreign
// characters and digits too big for the base, such as 8 in octal.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

bool hasHexLetter(const std::string& text) {
    for (char c : text) {
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) return true;
    }
    return false;
}

// The length test keeps both index reads inside the text; a bare "0x" counts as a prefix, and the
// callers deal with the missing digits.
bool has0xAt(const std::string& text, size_t at) {
    return text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

void skipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// An optional sign at `at`, passed over; true for a minus.
bool readSign(const std::string& text, size_t& at) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    return text[at++] == '-';
}

// The digits of `base` from `begin` to the end of `word`, at least one, the value at most `limit`.
// `notDigits` is what the error says of a word with no digit there or any other character.
uint64_t readDigits(const std::string& word, size_t begin, int base, uint64_t limit, const char* notDigits) {
    if (begin >= word.size()) throw MonitorNumberError(word, notDigits);
    uint64_t value = 0;
    bool tooLarge = false;
    // The scan goes on after an overflow with value frozen, so a bad character later in the word
    // is reported in preference to the size. The limit test is exact: with limit $FFFF and base
    // 16, $FFF followed by F passes since (65535 - 15) / 16 = 4095, while $1000 followed by 0
    // fails. It needs a limit of at least base - 1, or the subtraction would wrap.
    for (size_t i = begin; i < word.size(); ++i) {
        const int digit = digitValue(word[i]);
        if (digit >= base) throw MonitorNumberError(word, notDigits);
        // Checked before the step, which could pass 64 bits and wrap.
        tooLarge = tooLarge || value > (limit - uint64_t(digit)) / uint64_t(base);
        if (!tooLarge) value = value * uint64_t(base) + uint64_t(digit);
    }
    if (tooLarge) throw MonitorNumberError(word, kTooLarge);
    return value;
}

// From `begin`: blanks, a sign, (base 16) an optional 0x, then the digits; 32 bits, a minus
// negating modulo 2^32. Errors name the whole word.
uint32_t readUnsigned(const std::string& word, size_t begin, int base) {
    size_t at = begin;
    skipBlanks(word, at);
    const bool negative = readSign(word, at);
    // The prefix is skipped only if something follows it; a bare "0x" stays and fails at the x.
    if (base == 16 && has0xAt(word, at) && at + 2 < word.size()) at += 2;
    const uint32_t value = uint32_t(readDigits(word, at, base, 0xFFFFFFFFull, kNotANumber));
    // "-1" gives $FFFFFFFF.
    return negative ? 0u - value : value;
}

// Blanks and a sign, then digits of the base the count's prefix picks; the magnitude at most `limit`.
int64_t readSigned(const std::string& word, uint64_t limit, bool prefixes, const char* notDigits) {
    size_t at = 0;
    skipBlanks(word, at);
    const bool negative = readSign(word, at);
    int base = 10;
    // The prefix decides the base: "0x10" is 16, "010" is 8 and "10" is 10. A lone "0" has no
    // digit after it and stays decimal, and "08" is an error because 8 is no octal digit.
    if (prefixes && has0xAt(word, at)) {
        base = 16;
        at += 2;
    } else if (prefixes && at + 1 < word.size() && word[at] == '0') {
        base = 8;
        ++at;
    }
    // A minus allows one more, as two's complement does: with the 32-bit limit, -2147483648 is
    // read and 2147483648 is too large. The negation is done unsigned, so the lowest value does
    // not overflow.
    const uint64_t magnitude = readDigits(word, at, base, limit + (negative ? 1 : 0), notDigits);
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// The address word of parseAddress and parseAddressValue, once its emptiness is dealt with.
uint32_t readAddressWord(const std::string& word) {
    // The callers have ruled out an empty word, so word[0] exists. The prefixes are looked for at
    // the very start only; without one, "c000" is hexadecimal for its letter and "1000" is
    // decimal.
    if (word[0] == '$') return readUnsigned(word, 1, 16);
    if (has0xAt(word, 0)) return readUnsigned(word, 2, 16);
    return readUnsigned(word, 0, hasHexLetter(word) ? 16 : 10);
}

}  // namespace

uint32_t convertUnsigned(const std::string& text, int base) { return readUnsigned(text, 0, base); }

bool MonitorCommand::isHelpRequest(const std::string& word) {
    return word == "?" || word == "h" || word == "help" || word == "-help" || word == "--help";
}

uint32_t MonitorCommand::parseAddress(const std::string& text) {
    if (text.empty()) throw std::invalid_argument("Empty address");
    return readAddressWord(text);
}

uint32_t parseAddressValue(const std::string& text) {
    if (text.empty()) throw std::runtime_error("Invalid address format: empty");
    return readAddressWord(text);
}

uint32_t parseReuAddress(const std::string& text) {
    const uint32_t value = parseAddressValue(text);
    // A negative word has wrapped to a large 32-bit value by now, so "-1" is refused here too.
    if (value > 0xFFFFFF) throw std::runtime_error("REU address out of range: " + text);
    return value;
}

std::pair<uint16_t, uint16_t> parseAddressRange(const std::string& text) {
    if (text.empty()) throw std::runtime_error("Invalid range: empty");
    std::string range = trimWhitespace(text);
    if (!range.empty()) {
        const size_t dots = range.find("..");
        // ".." and ":" both become "-", so that one split below serves all three spellings.
        if (dots != std::string::npos) range = range.substr(0, dots) + "-" + range.substr(dots + 2);
        const size_t colon = range.find(':');
        if (colon != std::string::npos) range[colon] = '-';
    }
    const size_t dash = range.find('-');
    if (dash == std::string::npos) {
        const uint16_t value = uint16_t(parseAddressValue(normalizeNumberToken(range)));
        return {value, value};
    }
    const std::string first = normalizeNumberToken(range.substr(0, dash));
    const std::string last = normalizeNumberToken(range.substr(dash + 1));
    // The first dash is the separator, not a sign, so "-5" has an empty first endpoint and ends
    // here.
    if (first.empty() || last.empty()) throw std::runtime_error("Invalid range: missing endpoint");
    const uint16_t a = uint16_t(parseAddressValue(first));
    const uint16_t b = uint16_t(parseAddressValue(last));
    return a <= b ? std::make_pair(a, b) : std::make_pair(b, a);
}

long parseCount(const std::string& text) {
    return long(readSigned(text, uint64_t(std::numeric_limits<long>::max()), true, kNotACount));
}

int32_t parseIntCount(const std::string& text) {
    const long count = parseCount(text);
    // Matters where long has 64 bits; a count below the range gets the same message as one above
    // it.
    if (count < std::numeric_limits<int32_t>::min() || count > std::numeric_limits<int32_t>::max())
        throw MonitorNumberError(text, kTooLarge);
    return int32_t(count);
}

int32_t parseDecimal(const std::string& text) {
    return int32_t(readSigned(text, uint64_t(std::numeric_limits<int32_t>::max()), false, kNotDecimal));
}

// On failure value keeps what it held, because parseDecimal raises before the assignment.
bool readDecimalInt(const std::string& text, int32_t& value) {
    try {
        value = parseDecimal(text);
        return true;
    } catch (const MonitorNumberError&) {
        return false;
    }
}

// Goes straight to readDigits, so blanks, a sign or "0x" count as bad characters.
uint16_t parseHexDigits(const std::string& text) { return uint16_t(readDigits(text, 0, 16, 0xFFFF, kNotHexadecimal)); }

std::string joinArguments(const std::vector<std::string>& words, size_t start) {
    std::string joined;
    // A start at or past the end gives an empty string.
    for (size_t i = start; i < words.size(); ++i) {
        if (i > start) joined += ' ';
        joined += words[i];
    }
    return joined;
}

// Lets people write "C0_00" or "C000h": underscores go first, then a single trailing h, so the
// result may be empty and callers must allow for that.
std::string normalizeNumberToken(const std::string& text) {
    std::string token;
    for (char c : trimWhitespace(text)) {
        if (c != '_') token += c;
    }
    if (!token.empty() && (token.back() == 'h' || token.back() == 'H')) token.pop_back();
    return token;
}

std::string trimWhitespace(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// width is a minimum, not a cut: 5 with width 2 gives "05", while $1234 with width 2 gives "1234".
// The do loop runs once even for zero, so there is at least one digit.
std::string formatHex(uint16_t value, int width) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value = uint16_t(value >> 4);
    } while (value != 0);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    return digits;
}

std::string hexByteText(uint8_t value) { return formatHex(value, 2); }

std::string hexWordText(uint16_t value) { return formatHex(value, 4); }

std::string hexWordTextFromBytes(uint8_t high, uint8_t low) { return hexWordText(uint16_t(high << 8 | low)); }

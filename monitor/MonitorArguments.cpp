#include "monitor/MonitorArguments.h"

#include <cctype>
#include <stdexcept>

#include "monitor/MonitorCommand.h"

namespace {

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

bool startsWith0x(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

uint32_t convertUnsigned(const std::string& text, int base) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16) {
        i += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && digitValue(text[i]) < base; ++i, ++digits) {
        value = value * uint64_t(base) + uint64_t(digitValue(text[i]));
        if (value > 0xFFFFFFFFull) throw std::out_of_range("stoul");
    }
    if (digits == 0) throw std::invalid_argument("stoul");
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

bool MonitorCommand::isHelpRequest(const std::string& word) {
    return word == "?" || word == "h" || word == "help" || word == "-help" || word == "--help";
}

uint32_t MonitorCommand::parseAddress(const std::string& text) {
    if (text.empty()) throw std::invalid_argument("Empty address");
    if (text[0] == '$') return convertUnsigned(text.substr(1), 16);
    return convertUnsigned(text, hasHexLetter(text) ? 16 : 10);
}

uint32_t parseAddressValue(const std::string& text) {
    if (text.empty()) throw std::runtime_error("Invalid address format: empty");
    if (text[0] == '$') return convertUnsigned(text.substr(1), 16);
    if (startsWith0x(text)) return convertUnsigned(text.substr(2), 16);
    return convertUnsigned(text, hasHexLetter(text) ? 16 : 10);
}

uint32_t parseReuAddress(const std::string& text) {
    const uint32_t value = parseAddressValue(text);
    if (value > 0xFFFFFF) throw std::runtime_error("REU address out of range");
    return value;
}

std::pair<uint16_t, uint16_t> parseAddressRange(const std::string& text) {
    if (text.empty()) throw std::runtime_error("Invalid range: empty");
    std::string range = trimWhitespace(text);
    if (!range.empty()) {
        const size_t dots = range.find("..");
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
    if (first.empty() || last.empty()) throw std::runtime_error("Invalid range: missing endpoint");
    const uint16_t a = uint16_t(parseAddressValue(first));
    const uint16_t b = uint16_t(parseAddressValue(last));
    return a <= b ? std::make_pair(a, b) : std::make_pair(b, a);
}

long parseCount(const std::string& text) { return std::stol(text, nullptr, 0); }

bool readDecimalInt(const std::string& text, int32_t& value) {
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string joinArguments(const std::vector<std::string>& words, size_t start) {
    std::string joined;
    for (size_t i = start; i < words.size(); ++i) {
        if (i > start) joined += ' ';
        joined += words[i];
    }
    return joined;
}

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

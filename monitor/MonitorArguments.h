#pragma once

// The number readers and hexadecimal formatters that the monitor's commands share. A reader takes a
// word whole: a word it cannot read, in part or at all, raises MonitorNumberError naming the word
// (never a value read from its first digits). The readers never print; reporting is the command's.
// Every command reads its numbers here, so one word means the same number to all of them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "monitor/MonitorNumberError.h"

// Digits of the base to the end of the text, after blanks, a sign (a minus negates modulo 2^32) and
// (base 16) an optional 0x; at most 32 bits.
uint32_t convertUnsigned(const std::string& text, int base);
// As MonitorCommand::parseAddress; an empty text raises std::runtime_error
// "Invalid address format: empty".
uint32_t parseAddressValue(const std::string& text);
// parseAddressValue limited to $FFFFFF ("REU address out of range: " and the word).
uint32_t parseReuAddress(const std::string& text);
// "$C000-$C0FF", "c000..c0ff", "C0FF:C000" or one address; ordered, 16 bits each.
std::pair<uint16_t, uint16_t> parseAddressRange(const std::string& text);
// A count as a C integer literal: an optional sign, then "0x" and hexadecimal digits, "0" and octal
// digits, or decimal digits.
long parseCount(const std::string& text);
// parseCount within the 32-bit signed range.
int32_t parseIntCount(const std::string& text);
// Decimal digits after an optional sign, within the 32-bit signed range.
int32_t parseDecimal(const std::string& text);
// parseDecimal answering false instead of raising.
bool readDecimalInt(const std::string& text, int32_t& value);
// Hexadecimal digits only (no sign, no prefix), at most $FFFF: the digits after an operand's "$".
uint16_t parseHexDigits(const std::string& text);

std::string joinArguments(const std::vector<std::string>& words, size_t start);
std::string normalizeNumberToken(const std::string& text);
std::string trimWhitespace(const std::string& text);

std::string formatHex(uint16_t value, int width);
std::string hexByteText(uint8_t value);
std::string hexWordText(uint16_t value);
std::string hexWordTextFromBytes(uint8_t high, uint8_t low);

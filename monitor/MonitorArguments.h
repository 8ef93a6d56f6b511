#pragma once

// The number readers and hexadecimal formatters that the monitor's commands share. The readers
// never print: they raise std::invalid_argument, std::out_of_range or std::runtime_error and leave
// reporting to the command.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Digits of the base up to the first other character, after blanks, a sign and (base 16) an optional
// 0x. No digit: std::invalid_argument("stoul"); above 32 bits: std::out_of_range("stoul").
uint32_t convertUnsigned(const std::string& text, int base);
// As MonitorCommand::parseAddress, and "0x"/"0X" also means hexadecimal.
uint32_t parseAddressValue(const std::string& text);
// parseAddressValue limited to $FFFFFF ("REU address out of range").
uint32_t parseReuAddress(const std::string& text);
// "$C000-$C0FF", "c000..c0ff", "C0FF:C000" or one address; ordered, 16 bits each.
std::pair<uint16_t, uint16_t> parseAddressRange(const std::string& text);
// A C integer literal with base detection ("0x" hexadecimal, leading "0" octal, else decimal).
long parseCount(const std::string& text);
// Decimal as std::stoi reads it (blanks, a sign, digits up to the first other character): false when no
// digit starts the word or the value leaves the 32-bit signed range.
bool readDecimalInt(const std::string& text, int32_t& value);

std::string joinArguments(const std::vector<std::string>& words, size_t start);
std::string normalizeNumberToken(const std::string& text);
std::string trimWhitespace(const std::string& text);

std::string formatHex(uint16_t value, int width);
std::string hexByteText(uint8_t value);
std::string hexWordText(uint16_t value);
std::string hexWordTextFromBytes(uint8_t high, uint8_t low);

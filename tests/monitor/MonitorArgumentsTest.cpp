#include <gtest/gtest.h>

#include <stdexcept>

#include "monitor/MonitorArguments.h"
#include "monitor/MonitorCommand.h"

namespace {

// The parsers' answer for a text: the value, or the error's kind and message.
template <typename Parse>
std::string outcome(Parse parse, const std::string& text) {
    try {
        return std::to_string(parse(text));
    } catch (const std::invalid_argument& error) {
        return std::string("invalid:") + error.what();
    } catch (const std::out_of_range& error) {
        return std::string("range:") + error.what();
    } catch (const std::runtime_error& error) {
        return std::string("runtime:") + error.what();
    }
}

// A refusal names the word and says why.
std::string notA(const std::string& word, const std::string& what) { return "invalid:'" + word + "' is not a " + what; }
std::string tooLarge(const std::string& word) { return "invalid:'" + word + "' is too large"; }

// An address word is read whole in each of its forms; what is left of a word is never dropped, so a
// word that is not wholly a number is refused with a message naming it.
TEST(MonitorArguments, NumberSyntaxOfTheThreeParsers) {
    struct Case {
        std::string text;
        std::string address;       // MonitorCommand::parseAddress
        std::string addressValue;  // parseAddressValue
        std::string reu;           // parseReuAddress
    };
    // A word the three parsers refuse alike.
    const auto refused = [](const std::string& word, const std::string& why) { return Case{word, why, why, why}; };
    const auto notANumber = [&](const std::string& word) { return refused(word, notA(word, "number")); };
    const auto large = [&](const std::string& word) { return refused(word, tooLarge(word)); };
    const std::vector<Case> cases = {
        {"$ff", "255", "255", "255"},
        {"FF", "255", "255", "255"},
        {"0xff", "255", "255", "255"},
        {"0XFF", "255", "255", "255"},
        {"255", "255", "255", "255"},
        {"1000", "1000", "1000", "1000"},  // digits only: decimal
        {"0800", "800", "800", "800"},
        {"0x10", "16", "16", "16"},
        {"0x0400", "1024", "1024", "1024"},
        {"0x1F", "31", "31", "31"},
        {"C000", "49152", "49152", "49152"},
        {" 42", "42", "42", "42"},
        {"-1", "4294967295", "4294967295", "runtime:REU address out of range: -1"},
        {"+7", "7", "7", "7"},
        {"$FFFFFF", "16777215", "16777215", "16777215"},
        {"$1000000", "16777216", "16777216", "runtime:REU address out of range: $1000000"},
        {"$FFFFFFFF", "4294967295", "4294967295", "runtime:REU address out of range: $FFFFFFFF"},
        // Refused, the word named: a part that is no digit of the word's base, no digit at all, or
        // more than 32 bits.
        notANumber("12G"),
        notANumber("0x04zz"),
        notANumber("$C0G0"),
        notANumber("10h"),
        notANumber("1.5"),
        notANumber("$"),
        notANumber("0x"),
        notANumber("zz"),
        notANumber("-"),
        large("$100000000"),
        large("99999999999"),
        large("$10000000000000001"),
        {"", "invalid:Empty address", "runtime:Invalid address format: empty",
         "runtime:Invalid address format: empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(MonitorCommand::parseAddress, c.text), c.address) << c.text;
        EXPECT_EQ(outcome(parseAddressValue, c.text), c.addressValue) << c.text;
        EXPECT_EQ(outcome(parseReuAddress, c.text), c.reu) << c.text;
    }
}

// The other number forms, each read whole: counts (C literals: 0x hexadecimal, a leading 0 octal),
// decimal numbers, and an operand's hexadecimal digits. A refusal names the word and says why.
TEST(MonitorArguments, CountsDecimalsAndHexadecimalDigits) {
    struct Case {
        std::string text;
        std::string count;     // parseCount
        std::string intCount;  // parseIntCount
        std::string decimal;   // parseDecimal
        std::string hex;       // parseHexDigits
    };
    const char* count = "count (decimal, 0x hexadecimal or 0 octal)";
    const std::string huge = "99999999999999999999";
    const std::vector<Case> cases = {
        {"20", "20", "20", "20", "32"},
        {"0x20", "32", "32", notA("0x20", "decimal number"), notA("0x20", "hexadecimal number")},
        {"010", "8", "8", "10", "16"},
        {"0", "0", "0", "0", "0"},
        {"-3", "-3", "-3", "-3", notA("-3", "hexadecimal number")},
        {"+3", "3", "3", "3", notA("+3", "hexadecimal number")},
        {"FFFF", notA("FFFF", count), notA("FFFF", count), notA("FFFF", "decimal number"), "65535"},
        {"08", notA("08", count), notA("08", count), "8", "8"},
        {"16abc", notA("16abc", count), notA("16abc", count), notA("16abc", "decimal number"), tooLarge("16abc")},
        {"1G", notA("1G", count), notA("1G", count), notA("1G", "decimal number"), notA("1G", "hexadecimal number")},
        {"$40", notA("$40", count), notA("$40", count), notA("$40", "decimal number"), notA("$40", "hexadecimal number")},
        {"0x", notA("0x", count), notA("0x", count), notA("0x", "decimal number"), notA("0x", "hexadecimal number")},
        {"", notA("", count), notA("", count), notA("", "decimal number"), notA("", "hexadecimal number")},
        {"2147483647", "2147483647", "2147483647", "2147483647", tooLarge("2147483647")},
        {"-2147483648", "-2147483648", "-2147483648", "-2147483648", notA("-2147483648", "hexadecimal number")},
        {"2147483648", "2147483648", tooLarge("2147483648"), tooLarge("2147483648"), tooLarge("2147483648")},
        {"-2147483649", "-2147483649", tooLarge("-2147483649"), tooLarge("-2147483649"),
         notA("-2147483649", "hexadecimal number")},
        {huge, tooLarge(huge), tooLarge(huge), tooLarge(huge), tooLarge(huge)},
        // Past 64 bits: refused, not wrapped round to a small number.
        {"0x10000000000000001", tooLarge("0x10000000000000001"), tooLarge("0x10000000000000001"),
         notA("0x10000000000000001", "decimal number"), notA("0x10000000000000001", "hexadecimal number")},
        {"0x7FFFFFFFFFFFFFFF", "9223372036854775807", tooLarge("0x7FFFFFFFFFFFFFFF"),
         notA("0x7FFFFFFFFFFFFFFF", "decimal number"), notA("0x7FFFFFFFFFFFFFFF", "hexadecimal number")},
        {"0x8000000000000000", tooLarge("0x8000000000000000"), tooLarge("0x8000000000000000"),
         notA("0x8000000000000000", "decimal number"), notA("0x8000000000000000", "hexadecimal number")},
        {"10000000000000000001", tooLarge("10000000000000000001"), tooLarge("10000000000000000001"),
         tooLarge("10000000000000000001"), tooLarge("10000000000000000001")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(parseCount, c.text), c.count) << c.text;
        EXPECT_EQ(outcome(parseIntCount, c.text), c.intCount) << c.text;
        EXPECT_EQ(outcome(parseDecimal, c.text), c.decimal) << c.text;
        EXPECT_EQ(outcome(parseHexDigits, c.text), c.hex) << c.text;
        int32_t value = 12345;
        EXPECT_EQ(readDecimalInt(c.text, value), c.decimal.rfind("invalid:", 0) != 0) << c.text;
    }
    // The plain conversion of early's tape count: a minus wraps, the rest of the word is not dropped.
    EXPECT_EQ(outcome([](const std::string& text) { return convertUnsigned(text, 10); }, "-1"), "4294967295");
    EXPECT_EQ(outcome([](const std::string& text) { return convertUnsigned(text, 10); }, "16abc"),
              "invalid:'16abc' is not a number");
}

TEST(MonitorArguments, Ranges) {
    struct Case {
        const char* text;
        const char* result;
    };
    auto range = [](const std::string& text) {
        const auto [start, end] = parseAddressRange(text);
        return uint32_t(start) << 16 | end;
    };
    const std::vector<Case> cases = {
        {"$C000-$C0FF", "3221274879"},  // ($C000, $C0FF)
        {"c000..c0ff", "3221274879"},
        {"C0FF:C000", "3221274879"},
        {"1000:2000", "65538000"},  // ($03E8, $07D0)
        {"$D000", "3489714176"},   // ($D000, $D000)
        {"  $D000  ", "3489714176"},
        {"$C0_00h", "3221274624"},
        {"1_0000h", "655370000"},  // no hex letter once the h is gone: decimal 10000 = $2710
        {"-10", "runtime:Invalid range: missing endpoint"},
        {"$10-", "runtime:Invalid range: missing endpoint"},
        {"", "runtime:Invalid range: empty"},
        {"   ", "runtime:Invalid address format: empty"},
        {"zz-10", "invalid:'zz' is not a number"},
        {"$C000-$C0FG", "invalid:'$C0FG' is not a number"},
        {"$C000-$C0FFx", "invalid:'$C0FFx' is not a number"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(range, c.text), c.result) << c.text;
}

TEST(MonitorArguments, HelpWordsTokensAndHexText) {
    for (const char* word : {"?", "h", "help", "-help", "--help"}) EXPECT_TRUE(MonitorCommand::isHelpRequest(word));
    for (const char* word : {"HELP", "-h", "", "Help", "helpme"}) EXPECT_FALSE(MonitorCommand::isHelpRequest(word));

    EXPECT_EQ(normalizeNumberToken("1_000"), "1000");
    EXPECT_EQ(normalizeNumberToken("ffh"), "ff");
    EXPECT_EQ(normalizeNumberToken("hh"), "h");
    EXPECT_EQ(normalizeNumberToken(" $C0_00h "), "$C000");
    EXPECT_EQ(trimWhitespace("\t a b \r\n"), "a b");
    EXPECT_EQ(trimWhitespace(" \v\f "), "");
    EXPECT_EQ(joinArguments({"a", "lda", "#$01"}, 1), "lda #$01");
    EXPECT_EQ(joinArguments({"a"}, 1), "");
    EXPECT_EQ(joinArguments({"a"}, 5), "");
    EXPECT_EQ(formatHex(0x1F, 4), "001F");
    EXPECT_EQ(formatHex(0xABCD, 2), "ABCD");
    EXPECT_EQ(formatHex(0, 0), "0");
    EXPECT_EQ(hexByteText(0x0A), "0A");
    EXPECT_EQ(hexWordText(0xBEEF), "BEEF");
    EXPECT_EQ(hexWordTextFromBytes(0x12, 0xAB), "12AB");
}

}  // namespace

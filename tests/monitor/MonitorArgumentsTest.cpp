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

TEST(MonitorArguments, NumberSyntaxOfTheThreeParsers) {
    struct Case {
        const char* text;
        const char* address;       // MonitorCommand::parseAddress
        const char* addressValue;  // parseAddressValue
        const char* reu;           // parseReuAddress
    };
    const std::vector<Case> cases = {
        {"$ff", "255", "255", "255"},
        {"FF", "255", "255", "255"},
        {"0xff", "255", "255", "255"},
        {"255", "255", "255", "255"},
        {"1000", "1000", "1000", "1000"},
        {"0x10", "0", "16", "16"},
        {"0x1F", "31", "31", "31"},
        {"C000", "49152", "49152", "49152"},
        {"0800", "800", "800", "800"},
        {"12G", "12", "12", "12"},
        {" 42", "42", "42", "42"},
        {"-1", "4294967295", "4294967295", "runtime:REU address out of range"},
        {"+7", "7", "7", "7"},
        {"$FFFFFF", "16777215", "16777215", "16777215"},
        {"$1000000", "16777216", "16777216", "runtime:REU address out of range"},
        {"$FFFFFFFF", "4294967295", "4294967295", "runtime:REU address out of range"},
        {"$100000000", "range:stoul", "range:stoul", "range:stoul"},
        {"99999999999", "range:stoul", "range:stoul", "range:stoul"},
        {"$", "invalid:stoul", "invalid:stoul", "invalid:stoul"},
        {"zz", "invalid:stoul", "invalid:stoul", "invalid:stoul"},
        {"", "invalid:Empty address", "runtime:Invalid address format: empty",
         "runtime:Invalid address format: empty"},
        {"0x", "0", "invalid:stoul", "invalid:stoul"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(MonitorCommand::parseAddress, c.text), c.address) << c.text;
        EXPECT_EQ(outcome(parseAddressValue, c.text), c.addressValue) << c.text;
        EXPECT_EQ(outcome(parseReuAddress, c.text), c.reu) << c.text;
    }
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
        {"zz-10", "invalid:stoul"},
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

TEST(MonitorArguments, CountsAreCLiterals) {
    EXPECT_EQ(parseCount("0x20"), 32);
    EXPECT_EQ(parseCount("010"), 8);
    EXPECT_EQ(parseCount("20"), 20);
    EXPECT_EQ(parseCount("-3"), -3);
    EXPECT_THROW(parseCount("$40"), std::invalid_argument);
    EXPECT_THROW(parseCount("99999999999999999999"), std::out_of_range);
}

}  // namespace

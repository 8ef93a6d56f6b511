#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "monitor/MLMonitor.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every command word of the "help" listing with the heading it stands under; the earlier listing
// spells one heading "Chip/PlA", so headings are compared without case.
std::map<std::string, std::string> wordsByHeading(const std::string& listing, std::set<std::string>& summaries) {
    std::map<std::string, std::string> words;
    std::istringstream in(listing);
    std::string line;
    std::string heading;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            const std::string summary = line.substr(4);
            summaries.insert(summary);
            words[summary.substr(0, summary.find(' '))] = lowerCase(heading);
        } else if (line.rfind("  ", 0) == 0) {
            heading = line.substr(2, line.size() - 3);
        }
    }
    return words;
}

// Both programs register the same 25 commands under the same headings; only the summary lines of
// the commands the earlier program replaces read differently there.
TEST(MonitorListing, SameWordsUnderTheSameHeadingsInBothPrograms) {
    MonitorMachine m;
    std::set<std::string> summaries;
    const auto words = wordsByHeading(m.run("help"), summaries);
    const std::map<std::string, std::string> expected = {
        {"a", "debugging"},           {"d", "debugging"},
        {"exportdisasm", "debugging"}, {"g", "cpu/execution"},
        {"m", "memory"},              {"e", "memory"},
        {"ed", "memory"},             {"reset", "system"},
        {"cpu", "cpu/execution"},     {"tape", "hardware/datasette"},
        {"sid", "chip/sid"},          {"cart", "cartridge"},
        {"cia", "chip/cia"},          {"drive", "drives and iec bus"},
    };
    EXPECT_EQ(words.size(), 25u);
    EXPECT_EQ(summaries.size(), 25u);
    for (const auto& [word, heading] : expected) {
        ASSERT_TRUE(words.count(word)) << word;
        EXPECT_EQ(words.at(word), heading) << word;
    }
    // Each word resolves to a command whose own summary is the line listed for it.
    for (const auto& [word, heading] : words) {
        const MonitorCommand* command = m.monitor().findCommand(word);
        ASSERT_NE(command, nullptr) << word;
        EXPECT_TRUE(summaries.count(command->summary())) << word;
    }
    const std::string cia = m.monitor().findCommand("cia")->summary();
#ifdef BRINVALE_EARLY
    EXPECT_EQ(cia, "cia <1|2> <subcmd> - Inspect CIA1 or CIA2 (regs, timers, tod, icr, mode/iec)");
#else
    EXPECT_EQ(cia, "cia <1|2> <subcmd> - Inspect CIA1/CIA2 (all, regs, ports, timers, tod, icr, serial, mode/vic/iec)");
#endif
}

}  // namespace

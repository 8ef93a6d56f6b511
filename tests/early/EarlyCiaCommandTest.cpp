/*
 * Runs the monitor's cia command as typed text and compares the printed output, character for
 * character, with fixed messages or with the reports the chips give for a section word. Together
 * the cases pin the order of the command's checks: the word count first, then the chip number,
 * then the subcommand, and the chip pointer last. Each test builds its own MonitorMachine, so
 * nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

const std::string kUsage = "Usage: cia <1|2> <subcommand>\n";

TEST(EarlyCiaCommand, SummaryAndHelpAsStored) {
    MonitorMachine m;
    const MonitorCommand* cia = m.monitor().findCommand("cia");
    ASSERT_NE(cia, nullptr);
    EXPECT_EQ(cia->summary(), "cia <1|2> <subcmd> - Inspect CIA1 or CIA2 (regs, timers, tod, icr, mode/iec)");
    EXPECT_EQ(cia->category(), "Chip/CIA");
    const std::string help = cia->help();
    EXPECT_EQ(help.size(), 807u);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 23);
    // rfind with start position 0 can match only at index 0, which makes this a prefix test.
    EXPECT_EQ(help.rfind("cia - Inspect CIA1 or CIA2\n\nUsage:\n", 0), 0u);
    EXPECT_EQ(m.run("help cia"), help) << "the text ends in a line feed: none is added";
    EXPECT_NE(m.run("help").find("    " + cia->summary() + "\n"), std::string::npos);
}

TEST(EarlyCiaCommand, UsageAndChipNumberErrorsComeFirst) {
    MonitorMachine m;
    const std::string chipError = "Error: CIA must be 1 or 2\n";
    const auto numberError = [](const std::string& why) { return "Error: first argument must be 1 or 2: " + why + "\n"; };
    // A line with a single argument prints the usage before the number is parsed, so "cia help"
    // and "cia 1" give the same text. After that, a word that does not parse names its reason,
    // while 0, 3 and -1 parse and then fail the range check, even when help follows.
    expectOutputs(m, {
                         {"cia", kUsage},
                         {"cia 1", kUsage},
                         {"cia help", kUsage},
                         {"cia ?", kUsage},
                         {"cia 2", kUsage},
                         {"cia x regs", numberError("'x' is not a decimal number")},
                         {"cia - regs", numberError("'-' is not a decimal number")},
                         {"cia 1x regs", numberError("'1x' is not a decimal number")},
                         {"cia 99999999999 regs", numberError("'99999999999' is too large")},
                         {"cia 3 regs", chipError},
                         {"cia 3 help", chipError},
                         {"cia 0 regs", chipError},
                         {"cia -1 regs", chipError},
                     });
}

TEST(EarlyCiaCommand, WordsTheChosenChipDoesNotTakePrintTheHelp) {
    MonitorMachine m;
    const std::string help = m.monitor().findCommand("cia")->help();
    // Subcommands are case sensitive and tied to a chip: the full report is regs on CIA1 but all
    // on CIA2, and each is refused on the other. The singular port and timer are section words of
    // describe(), not of the command.
    for (const char* line : {"cia 1 all", "cia 1 vic", "cia 1 iec", "cia 1 REGS", "cia 1 help", "cia 1 ?", "cia 1 port",
                             "cia 2 regs", "cia 2 mode", "cia 2 help", "cia 2 ALL", "cia 2 timer", "cia 1 bogus"}) {
        EXPECT_EQ(m.run(line), help) << line;
    }
}

TEST(EarlyCiaCommand, EachWordHandsItsSectionToTheChosenReport) {
    MonitorMachine m;
    const CIA1& cia1 = *m.parts().cia1;
    const CIA2& cia2 = *m.parts().cia2;
    struct Case {
        const char* line;
        std::string output;
    };
    // The expected texts are taken before the first command runs, so they match only while
    // printing a report leaves the chips unchanged.
    const std::vector<Case> cases = {
        {"cia 1 regs", cia1.describe("all")},
        {"cia +1 regs", cia1.describe("all")},     {"cia 1 regs extra words", cia1.describe("all")},
        {"cia 1 ports", cia1.describe("port")},    {"cia 1 timers", cia1.describe("timer")},
        {"cia 1 serial", cia1.describe("serial")}, {"cia 1 tod", cia1.describe("tod")},
        {"cia 1 icr", cia1.describe("icr")},       {"cia 1 mode", cia1.describe("mode")},
        {"cia 2 all", cia2.describe("all")},       {"cia 2 ports", cia2.describe("port")},
        {"cia 2 timers", cia2.describe("timer")},  {"cia 2 serial", cia2.describe("serial")},
        {"cia 2 tod", cia2.describe("tod")},       {"cia 2 icr", cia2.describe("icr")},
        {"cia 2 vic", cia2.describe("vic")},       {"cia 2 iec", cia2.describeIEC() + cia2.describe("iec")},
    };
    for (const Case& c : cases) {
        // describe() returns an empty string for a word it does not know; without this check a
        // mistyped section here could match a command that prints nothing.
        EXPECT_FALSE(c.output.empty()) << c.line;
        EXPECT_EQ(m.run(c.line), c.output) << c.line;
    }
}

TEST(EarlyCiaCommand, AMissingChipIsSaidOncePerReport) {
    MonitorMachine m;
    const std::string help = m.monitor().findCommand("cia")->help();
    m.backend().cia1 = nullptr;
    m.backend().cia2 = nullptr;
    // The iec word joins two reports, so the message appears twice. A wrong word still prints the
    // help, which shows that the subcommand is checked before the missing chip.
    expectOutputs(m, {
                         {"cia 1 regs", "CIA1 not attached\n"},
                         {"cia 1 mode", "CIA1 not attached\n"},
                         {"cia 2 all", "CIA2 not attached\n"},
                         {"cia 2 iec", "CIA2 not attached\nCIA2 not attached\n"},
                         {"cia 2 regs", help},
                         {"cia 1", kUsage},
                     });
}

}  // namespace

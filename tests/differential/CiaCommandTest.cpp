#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "monitor/MLMonitor.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// The monitor's cia command: the same reports behind "regs" and "iec" in both programs; the earlier
// one answers every word its chip does not take with the help text, reads the chip number first and
// never adds a "Try" line.
TEST(CiaCommand, LinesWhereTheProgramsDiffer) {
    MonitorMachine m;
    const CIA1& cia1 = *m.parts().cia1;
    const CIA2& cia2 = *m.parts().cia2;
    const std::string help = m.monitor().findCommand("cia")->help();
    const std::string usage = "Usage: cia <1|2> <subcommand>\n";
    const std::string numberError = "Error: first argument must be 1 or 2: 'x' is not a decimal number\n";
#ifdef BRINVALE_EARLY
    const std::string tryLine;
    const std::vector<LineCase> differing = {
        {"cia help", usage},
        {"cia 1 all", help},
        {"cia 2 regs", help},
        {"cia 3 help", "Error: CIA must be 1 or 2\n"},
        {"cia 1 bogus", help},
    };
#else
    const std::string tryLine = "Try: cia help\n";
    const std::vector<LineCase> differing = {
        {"cia help", help},
        {"cia 1 all", cia1.describe("all")},
        {"cia 2 regs", cia2.describe("all")},
        {"cia 3 help", help},
        {"cia 1 bogus", "Unknown CIA1 subcommand: bogus\n" + tryLine},
    };
#endif
    expectOutputs(m, differing);
    expectOutputs(m, {
                         {"cia 1", usage + tryLine},
                         {"cia x regs", numberError + tryLine},
                         {"cia 1x regs",
                          "Error: first argument must be 1 or 2: '1x' is not a decimal number\n" + tryLine},
                         {"cia 1 regs", cia1.describe("all")},
                         {"cia 2 all", cia2.describe("all")},
                         {"cia 1 timers", cia1.describe("timer")},
                         {"cia 2 iec", cia2.describeIEC() + cia2.describe("iec")},
                     });
}

}  // namespace

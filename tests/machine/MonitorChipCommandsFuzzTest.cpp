// Random lines for the inspection commands: whatever the words, each command answers with text and
// the machine keeps running (under the sanitizers this binary is also built with).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/monitor/MonitorTestSupport.h"

namespace {

const std::vector<std::string> kCommands = {"trace", "cpu", "tape", "pla", "cart", "cia",
                                             "irq",   "reu", "sid",  "vic", "drive", "iec"};

// Words the commands know, numbers at their edges and plain noise. "file" is left out: a trace
// file would be created wherever the words point.
const std::vector<std::string> kWords = {
    "on", "off", "enable", "disable", "all", "status", "dump", "clear", "cats", "details", "mem", "add",
    "list", "cpu", "vic", "cia1", "cia2", "pla", "sid", "cart", "exec", "irq", "stack", "timer", "iec",
    "regs", "cycles", "intr", "jmp", "jsr", "rti", "pc", "jam", "freeze", "halt", "nop", "micro", "busarb",
    "info", "banks", "map", "switch", "unload", "1", "2", "3", "ports", "timers", "tod", "icr", "serial",
    "mode", "iec", "force", "restore", "sei", "cli", "peek", "poke", "fill", "test", "confirm", "voice1",
    "voices", "filter", "cutoff", "audio", "reset", "help", "?", "0", "-1", "255", "256", "65535", "$FFFF",
    "$10000", "$FFFFFF", "$1000000", "0x7FFFFFFF", "4294967296", "99999999999999999999", "$", "-", "$-$",
    "0800-0FFF", "$FFFF-$0000", "zz", "",
    "border", "edge", "events", "summary", "row", "badline", "bgrow", "bgcell", "cycle", "live", "pixels",
    "sprite", "sprites", "latch", "collisions", "colors", "pos", "2147483647", "-2147483648", "312", "62", "8",
    "9", "10", "264", "state", "step", "via1", "via2", "fdc", "device", "#8", "bus", "drivers", "devices",
    "rom",
};

std::string randomToken(std::mt19937& rng) {
    static const std::string alphabet = "0123456789abcdefxyzABCDEF$-+x.:?";
    std::string token;
    const int length = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < length; ++i) token += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    return token;
}

TEST(MonitorChipCommandsFuzz, RandomLinesAreAnsweredSafely) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    std::mt19937 rng(28);
    for (int i = 0; i < 4000; ++i) {
        std::string line = kCommands[rng() % kCommands.size()];
        const int words = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int w = 0; w < words; ++w) {
            line += " " + (rng() % 4 == 0 ? randomToken(rng) : kWords[rng() % kWords.size()]);
        }
        if (line.find(" file") != std::string::npos) continue;
        const std::string answer = m.run(line);
        EXPECT_EQ(answer.find("Error executing command: unknown"), std::string::npos) << line;
        if (i % 500 == 0) m.machine.session->runFrame();
    }
    m.run("irq restore");
    m.run("trace off");
}

}  // namespace

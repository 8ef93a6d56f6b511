/*
 * Checks the monitor's "reu" command against the expansion unit itself. Answers are compared with
 * what the unit's own peek, dump and describe methods return, and writes are checked in its ram
 * array. The later tests cover the confirmation needed to clear the RAM, the refused arguments,
 * and a backend whose unit pointer has been set to null.
 */
#include <gtest/gtest.h>

#include "cartridge/REU.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

struct ReuMachine : MonitorMachine {
    ReuMachine() { reu().setModel(3); }  // the 1750, 512 KB
    REU& reu() { return *parts().reu; }
    std::string help() { return monitor().findCommand("reu")->help(); }
};

TEST(REUCommand, PokePeekDumpAndFill) {
    ReuMachine m;
    const std::string poked = m.run("reu poke 0 $FF");
    EXPECT_EQ(poked.rfind("Updated $", 0), 0u) << poked;
    EXPECT_EQ(m.reu().ram[0], 0xFF);
    EXPECT_EQ(m.run("reu peek 0"), m.reu().peek(0));
    EXPECT_NE(m.run("reu peek 0").find("$FF"), std::string::npos);
    // The rows also fix how numbers are read: a bare 100 is decimal, 1F0 is hexadecimal because of
    // its letter, and 0x20 asks for 32 bytes. Without a count the dump is 16 bytes long.
    expectOutputs(m, {
        {"reu", m.reu().describeStatus()},
        {"reu regs", m.reu().describeRegisters()},
        {"reu irq", m.reu().describeIrq()},
        {"reu dump 100", m.reu().dumpRam(100, 16)},
        {"reu dump 1F0", m.reu().dumpRam(0x1F0, 16)},
        {"reu dump $10000", m.reu().dumpRam(0x10000, 16)},
        {"reu dump 0 0x20", m.reu().dumpRam(0, 32)},
    });
    // Sixteen bytes from $100 end at $10F, so $110 is the first one the fill must leave alone. Its
    // value is taken beforehand for the comparison.
    const uint8_t pastTheFill = m.reu().ram[0x110];
    m.run("reu fill $100 16 $AA");
    EXPECT_EQ(m.reu().ram[0x100], 0xAA);
    EXPECT_EQ(m.reu().ram[0x10F], 0xAA);
    EXPECT_EQ(m.reu().ram[0x110], pastTheFill);
}

TEST(REUCommand, OnlyTheThreeWordsClear) {
    ReuMachine m;
    m.run("reu poke 0 $5A");
    const std::string warning = "This will clear all REU RAM. Use: reu clear confirm\n";
    // A missing, a wrong and a surplus word each get the warning, and the byte poked above must
    // survive all three.
    for (const char* line : {"reu clear", "reu clear yes", "reu clear confirm now"}) {
        EXPECT_EQ(m.run(line), warning) << line;
        EXPECT_EQ(m.reu().ram[0], 0x5A) << line;
    }
    m.run("reu clear confirm");
    EXPECT_EQ(m.reu().ram[0], 0x00);
}

TEST(REUCommand, RefusedWords) {
    ReuMachine m;
    const uint8_t first = m.reu().ram[0];
    const std::string help = m.help();
    EXPECT_EQ(help.size(), 689u);
    EXPECT_EQ(help.substr(help.size() - 3), "\n  ");
    // A malformed number or an address out of range is answered with the reason and the help,
    // while a value above $FF, such as 256, gets one line without help. Sub-commands are
    // case-sensitive, so "IRQ" is as unknown as "bogus".
    expectOutputs(m, {
        {"reu dump $1000000", "Invalid address or count: REU address out of range: $1000000\n" + help},
        {"reu dump zz!", "Invalid address or count: 'zz!' is not a number\n" + help},
        {"reu dump 0 16x", "Invalid address or count: '16x' is not a number\n" + help},
        {"reu poke 0 256", "Value must be 00-FF.\n"},
        {"reu poke 0 zz!", "Invalid argument: 'zz!' is not a number\n" + help},
        {"reu poke 0 1G", "Invalid argument: '1G' is not a number\n" + help},
        {"reu fill 0 10 $100", "Value must be 00-FF.\n"},
        {"reu peek $1000000", "Invalid argument: REU address out of range: $1000000\n" + help},
        {"reu fill 0 10", help},
        {"reu poke 0", help},
        {"reu peek", help},
        {"reu dump", help},
        {"reu dump 0 1 2", help},
        {"reu regs now", help},
        {"reu IRQ", help},
        {"reu ?", help},
        {"reu ? more", help},
        {"reu bogus", help},
    });
    // None of the refused pokes and fills aimed at address 0 may have written there.
    EXPECT_EQ(m.reu().ram[0], first);
}

TEST(REUCommand, WithoutAUnit) {
    ReuMachine m;
    const std::string help = m.help();
    // Only the backend's pointer is cleared; the machine still owns the unit.
    m.backend().reu = nullptr;
    // Arguments are parsed before the unit is looked for, so a bad number or value still gets its
    // own message here.
    expectOutputs(m, {
        {"reu", "REU not attached\n"},
        {"reu regs", "REU not attached\n"},
        {"reu dump 0", "REU not attached\n"},
        {"reu clear confirm", "REU not attached\n"},
        {"reu dump zz!", "Invalid address or count: 'zz!' is not a number\n" + help},
        {"reu poke 0 256", "Value must be 00-FF.\n"},
    });
}

}  // namespace

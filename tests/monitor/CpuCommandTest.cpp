/*
 * Drives the cpu command through the monitor and checks both what it prints and what it changes in
 * the processor. Reports are compared with the printer functions they come from, or with single
 * lines after real instructions have been stepped. The switches for the program counter, jam mode,
 * micro-ops and bus arbitration are run as a sequence, where later rows see the state that earlier
 * ones left. The last test takes the processor away from the backend and checks that the commands
 * say so and leave the real one alone.
 */
#include <gtest/gtest.h>

#include "cpu/CPU.h"
#include "monitor/CPUCommand.h"
#include "monitor/CpuReports.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// The cast is needed for jamHelp, which belongs to the concrete command type.
const CPUCommand& cpuCommand(MonitorMachine& m) {
    return *dynamic_cast<const CPUCommand*>(m.monitor().findCommand("cpu"));
}

TEST(CPUCommand, RegisterLineAndReportsAsPrinted) {
    MonitorMachine m;
    CPU& cpu = m.cpu();
    // This must run before any instruction does, while the branch record is still empty.
    EXPECT_EQ(m.run("cpu branch"), "Last Branch\n-----------\nNo branch has been recorded yet.\n");
    cpu.pc = 0xE5CF;
    cpu.a = 0x00;
    cpu.x = 0x00;
    cpu.y = 0x0A;
    cpu.sp = 0xF3;
    cpu.sr = 0x22;
    EXPECT_EQ(m.run("cpu regs"), "PC=$E5CF  A=$00  X=$00  Y=$0A  SP=$F3  P=$22  (NV-BDIZC=00-00010)\n");
    // $A3 is %10100011: N, the unused bit, Z and C are set. This report spells clear bits as dots,
    // where the register line above prints them as digits.
    cpu.sr = 0xA3;
    EXPECT_TRUE(hasLine(m.run("cpu irq"), "SR:              $A3  N.-...ZC"));

    // The table ties each word to its printer, with short and long words for the same report. Only
    // the dispatch is checked here, by comparing the command with a direct call.
    const std::vector<std::pair<const char*, std::string (*)(const CPU*)>> reports = {
        {"addr", printLastAddressing}, {"address", printLastAddressing}, {"br", printLastBranch},
        {"cycles", printCpuCycles},    {"intr", printLastInterrupt},     {"interrupt", printLastInterrupt},
        {"jmp", printLastJMP},         {"jsr", printLastJSR},            {"last", printLastInstruction},
        {"pha", printLastPHA},         {"php", printLastPHP},            {"pla", printLastPLA},
        {"plp", printLastPLP},         {"rti", printLastRTI},            {"rts", printLastRTS},
    };
    for (const auto& [word, print] : reports) EXPECT_EQ(m.run(std::string("cpu ") + word), print(&cpu)) << word;
}

TEST(CPUCommand, SteppedJsrAndIndirectJmp) {
    MonitorMachine m;
    m.poke(0xC000, {0x20, 0x00, 0xC1});  // JSR $C100
    m.poke(0xC100, {0x6C, 0xFF, 0x10});  // JMP ($10FF): high byte from $1000
    m.poke(0x10FF, {0x34});
    m.poke(0x1000, {0x12});
    EXPECT_EQ(m.run("cpu pc $C000"), "PC set to $C000\n");
    m.cpu().sp = 0xFD;
    // One t runs one instruction, so the reports are read between the steps.
    m.run("t");
    const std::string jsr = m.run("cpu jsr");
    // JSR pushes the address of its own last byte, $C000 + 2 = $C002, high byte first, and so SP
    // falls by two from $FD to $FB.
    EXPECT_TRUE(hasLine(jsr, "Pushed high/low:$C0 / $02")) << jsr;
    EXPECT_TRUE(hasLine(jsr, "SP before:      $FD"));
    EXPECT_TRUE(hasLine(jsr, "SP after:       $FB"));
    m.run("t");
    const std::string jmp = m.run("cpu jmp");
    // The pointer's high byte is fetched without a carry into the page, so $10FF is followed by
    // $1000 and not $1100. Low $34 and high $12 give $1234.
    EXPECT_TRUE(hasLine(jmp, "Page bug:       yes")) << jmp;
    EXPECT_TRUE(hasLine(jmp, "Final PC:       $1234"));
    EXPECT_EQ(m.cpu().pc, 0x1234);
}

TEST(CPUCommand, OneFrameFromReadyEntersTheKernalsInterrupt) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    // A PAL frame is 312 lines of 63 cycles, 19656 in all. The KERNAL's timer interrupt comes
    // about 60 times a second, so one falls within a frame of about a fiftieth.
    m.machine.session->runFrame();
    const std::string intr = m.run("cpu intr");
    EXPECT_TRUE(hasLine(intr, "Type:          IRQ")) << intr;
    EXPECT_TRUE(hasLine(intr, "Vector target: $EA53"));
    const std::string cycles = m.run("cpu cycles");
    EXPECT_NE(cycles.find(" / 19656\n"), std::string::npos) << cycles;
    EXPECT_TRUE(hasLine(cycles, "  Mode:             PAL"));
}

TEST(CPUCommand, ProgramCounterJamAndSwitches) {
    MonitorMachine m;
    CPU& cpu = m.cpu();
    const CPUCommand& command = cpuCommand(m);
    const std::string help = command.help();
    const std::string jamHelp = command.jamHelp();
    // The rows run in order on one machine. $12345 is cut to 16 bits and gives $2345, and the
    // refused addresses after it must leave that value in place, as the checks below confirm.
    // Likewise the refused mode kill must leave NopCompat set.
    expectOutputs(m, {
        {"cpu", help + "\n"},
        {"cpu help", "Usage:\n" + help + "\n"},
        {"cpu REGS", "Unknown cpu subcommand: REGS\n" + help + "\n"},
        {"cpu pc", "Usage: cpu pc <addr>\n"},
        {"cpu pc c000", "PC set to $C000\n"},
        {"cpu pc 4096", "PC set to $1000\n"},
        {"cpu pc $12345", "PC set to $2345\n"},
        {"cpu pc $XYZ", "Bad address: $XYZ\n"},
        {"cpu jam freeze", "Updated Jam mode to FreezePC\n"},
        {"cpu jam", "The current Jam mode is: FreezePC\n"},
        {"cpu jam halt", "Updated Jam mode to Halt.\n"},
        {"cpu jam nop", "Updated Jam mode to NopCompat\n"},
        {"cpu jam kill", "Invalid JAM mode: kill\n" + jamHelp},
        {"cpu jam ?", jamHelp},
        {"cpu micro maybe", help},
        {"cpu busarb maybe", help},
        {"cpu busarb off", "CPU BUS Arbitration disabled\n"},
        {"cpu busarb", "CPU BUS Arbitration disabled\n"},
        {"cpu busarb on", "CPU BUS Arbitration enabled\n"},
        {"cpu busarb status", "CPU BUS Arbitration enabled\n"},
        {"cpu micro off", "Micro Op disabled\n"},
        {"cpu micro on", "Micro Op enabled\n"},
        {"cpu stack abc", "Invalid count: abc. Usage: cpu stack [count]\n"},
        {"cpu stack 99999999999", "Invalid count: 99999999999. Usage: cpu stack [count]\n"},
        {"cpu stack 12abc", "Invalid count: 12abc. Usage: cpu stack [count]\n"},
        {"cpu pc 12G", "Bad address: 12G\n"},
    });
    EXPECT_EQ(cpu.pc, 0x2345);
    EXPECT_EQ(cpu.jamMode(), JamMode::NopCompat);
    EXPECT_TRUE(cpu.busStallChecks);
    EXPECT_TRUE(cpu.microOpMode);
    // Without a word, micro prints the engine's description, unlike busarb, which prints its on or
    // off state.
    EXPECT_EQ(m.run("cpu micro"), cpu.engine.describe(cpu));
    m.run("cpu micro off");
    EXPECT_FALSE(cpu.microOpMode);
}

TEST(CPUCommand, StackCounts) {
    MonitorMachine m;
    struct Case {
        const char* line;
        size_t rows;
    };
    // Zero and negative counts fall back to the default of 16, and 1000 is capped at 256, the size
    // of the stack page. The 7 is the title, its rule, three value lines, a blank line and the
    // column heads.
    for (const Case c : {Case{"cpu stack", 16}, Case{"cpu stack 0", 16}, Case{"cpu stack -5", 16},
                         Case{"cpu stack 1000", 256}, Case{"cpu stack 32", 32}}) {
        EXPECT_EQ(textLines(m.run(c.line)).size(), 7 + c.rows) << c.line;
    }
}

// Without a processor nothing claims success.
TEST(CPUCommand, WithoutAProcessor) {
    MonitorMachine m;
    const uint16_t pc = m.cpu().pc;
    const JamMode jam = m.cpu().jamMode();
    // Only the backend's pointer is cleared. The machine keeps its processor, so m.cpu() can still
    // be compared with the saved values below.
    m.backend().cpu = nullptr;
    // The register line has no error text and prints zeros instead. The address is parsed before
    // the processor is looked for, so $XYZ is still reported as a bad address.
    expectOutputs(m, {
        {"cpu regs", "PC=$0000  A=$00  X=$00  Y=$00  SP=$00  P=$00  (NV-BDIZC=00-00000)\n"},
        {"cpu irq", "CPU not attached.\n"},
        {"cpu stack", "CPU not attached.\n"},
        {"cpu pc $C000", "CPU not attached\n"},
        {"cpu pc $XYZ", "Bad address: $XYZ\n"},
        {"cpu jam", "CPU not attached\n"},
        {"cpu jam halt", "CPU not attached\n"},
        {"cpu micro", "CPU not attached\n"},
        {"cpu micro on", "CPU not attached\n"},
        {"cpu busarb off", "CPU not attached\n"},
    });
    EXPECT_EQ(m.cpu().pc, pc);
    EXPECT_EQ(m.cpu().jamMode(), jam);
}

}  // namespace

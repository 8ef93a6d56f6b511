#include <gtest/gtest.h>

#include "monitor/NextCommand.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "video/Vic.h"

namespace {

// Lets the run loop take over after "g": the controller notices the ended monitor, then frames run
// until the machine stops again (or the frames run out).
bool runUntilStopped(MonitorMachine& m, int frames = 10) {
    m.debug().pumpMonitor();
    for (int frame = 0; frame < frames; ++frame) {
        m.machine.session->runFrame();
        if (m.machine.computer->paused.load() != 0) return true;
    }
    return false;
}

TEST(ExecutionCommands, BreakpointAndWatchpointStopALoopAssembledInTheMonitor) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    m.debug().controller()->open();  // as F12 does
    ASSERT_EQ(m.machine.computer->paused.load(), 1);
    EXPECT_EQ(m.run("a $C000"), "Assembly started at $C000. Enter blank line or '.' to finish.\n");
    EXPECT_EQ(m.monitor().prompt(), "C000 > ");
    const std::vector<std::pair<const char*, const char*>> program = {
        {"LDX #$00", "C000: A2 00    LDX #$00\n"},     {"INX", "C002: E8    INX\n"},
        {"STX $C100", "C003: 8E 00 C1    STX $C100\n"}, {"CPX #$05", "C006: E0 05    CPX #$05\n"},
        {"BNE $C002", "C008: D0 F8    BNE $C002\n"},     {"JMP $C00A", "C00A: 4C 0A C0    JMP $C00A\n"},
    };
    for (const auto& [line, echo] : program) EXPECT_EQ(m.run(line), echo);
    EXPECT_EQ(m.monitor().prompt(), "C00D > ");
    EXPECT_EQ(m.run(""), "Assembly ended.\n");
    EXPECT_EQ(m.monitor().prompt(), "> ");

    EXPECT_EQ(m.run("bp $C006"), "Breakpoint set at $C006\n");
    EXPECT_EQ(m.run("g $C000"), "");
    ASSERT_TRUE(runUntilStopped(m));
    EXPECT_EQ(m.cpu().pc, 0xC006);
    EXPECT_EQ(m.cpu().x, 1);
    EXPECT_NE(m.consoleText().find(">>> Breakpoint hit at $C006\n"), std::string::npos);
    EXPECT_TRUE(m.monitor().active);

    // "g" again: the instruction at the breakpoint runs, and the loop stops there on its next pass.
    EXPECT_EQ(m.run("g"), "");
    ASSERT_TRUE(runUntilStopped(m));
    EXPECT_EQ(m.cpu().pc, 0xC006);
    EXPECT_EQ(m.cpu().x, 2);

    EXPECT_EQ(m.run("bp clear all"), "All breakpoints cleared.\n");
    EXPECT_EQ(m.run("e C100 0"), "Wrote $00 to $C100\n");
    EXPECT_EQ(m.run("watch $C100"), "Watchpoint set at $C100 (initial value = $00)\n");
    EXPECT_EQ(m.run("g $C000"), "");
    ASSERT_TRUE(runUntilStopped(m));
    EXPECT_EQ(m.cpu().pc, 0xC006);
    EXPECT_NE(m.consoleText().find(">>> Watchpoint hit at $c100: old=$00 new=$01\n"), std::string::npos);

    // Without stops the loop runs to its end.
    m.run("watch clear");
    m.run("g");
    EXPECT_FALSE(runUntilStopped(m, 3));
    EXPECT_EQ(m.cpu().pc & 0xFFF0, 0xC000);
    EXPECT_EQ(m.memory().read(0xC100), 5);
}

TEST(ExecutionCommands, StepFastForwardsARasterWait) {
    MonitorMachine m;
    // C000: LDA $D012 / CMP #$80 / BNE $C000
    m.poke(0xC000, {0xAD, 0x12, 0xD0, 0xC9, 0x80, 0xD0, 0xF9});
    m.vic().tick(1);
    ASSERT_NE(m.vic().rasterLine & 0xFF, 0x80);
    m.backend().setPC(0xC005);
    const std::string output = m.run("t");
    EXPECT_EQ(output.substr(0, output.find('\n') + 1),
              "[Monitor] Raster wait detected at $C005, fast-forwarding to line $80\n");
    EXPECT_NE(output.find("\nC005  D0 F9     BNE $C000\nPC=$"), std::string::npos) << output;
    EXPECT_EQ(m.vic().rasterLine, 0x80);

    // LDY #nn / CPY $D012 / BEQ: recognised too; a BPL is not a wait.
    m.poke(0x0800, {0xA0, 0x30, 0xCC, 0x12, 0xD0, 0xF0, 0xF9, 0x10});
    uint8_t line = 0;
    EXPECT_TRUE(m.monitor().detectRasterWait(0x0805, line));
    EXPECT_EQ(line, 0x30);
    EXPECT_FALSE(m.monitor().detectRasterWait(0x0807, line));
    m.backend().setPC(0x0805);
    EXPECT_EQ(m.run("t").substr(0, 68), "[Monitor] Raster wait detected at $805, fast-forwarding to line $30\n");
}

TEST(ExecutionCommands, StepLinesAndStepOverASubroutine) {
    MonitorMachine m;
    // C000: JSR $C010 / LDA #$01 ...  C010: LDA #$42 / STA $C100 / RTS
    m.poke(0xC000, {0x20, 0x10, 0xC0, 0xA9, 0x01});
    m.poke(0xC010, {0xA9, 0x42, 0x8D, 0x00, 0xC1, 0x60});
    m.poke(0xC100, {0x00});
    m.cpu().a = 0;
    m.cpu().x = 0;
    m.cpu().y = 0;
    m.cpu().sp = 0xFD;
    m.cpu().sr = 0x24;
    m.backend().setPC(0xC003);
    EXPECT_EQ(m.run("t"), "C003  A9 01     LDA #$01\nPC=$C005  A=$01  X=$00  Y=$00  SP=$FD  P=$24  (NV-BDIZC=00-00100)\n");

    m.run("bp $C003");
    m.backend().setPC(0xC000);
    const std::string output = m.run("n");
    EXPECT_EQ(output, "PC=$C003  A=$42  X=$00  Y=$00  SP=$FD  P=$24  (NV-BDIZC)\n");
    EXPECT_EQ(m.memory().read(0xC100), 0x42);
    EXPECT_EQ(m.run("bp list"), "Active breakpoints:\n[0]  $C003\n");

    // n on anything else steps like t, without the disassembly line.
    EXPECT_EQ(m.run("n"), "PC=$C005  A=$01  X=$00  Y=$00  SP=$FD  P=$24  (NV-BDIZC)\n");
}

TEST(ExecutionCommands, StepOverGivesUpOnASubroutineThatNeverReturns) {
    MonitorMachine m;
    m.poke(0xC000, {0x20, 0x10, 0xC0});
    m.poke(0xC010, {0x4C, 0x10, 0xC0});  // JMP $C010
    m.backend().setPC(0xC000);
    const std::string output = m.run("n");
    EXPECT_EQ(output.substr(0, output.find('\n') + 1),
              "Step over stopped after 10000000 cycles: the subroutine did not return to $C003\n");
    EXPECT_NE(output.find("\nPC=$C01"), std::string::npos) << output;
    EXPECT_EQ(m.cpu().pc & 0xFFF0, 0xC010);
}

TEST(ExecutionCommands, StepCompletesAnInstructionWhileTheVicHoldsBaLow) {
    MonitorMachine m;
    m.poke(0xC000, {0xAD, 0x34, 0x12});
    m.poke(0x1234, {0x77});
    m.backend().setPC(0xC000);
    // As the VIC leaves it when the monitor opens during a bad line or sprite fetch.
    m.cpu().baHigh = false;
    m.cpu().aecHigh = false;
    const std::string output = m.run("t");
    EXPECT_EQ(output.substr(0, output.find('\n') + 1), "C000  AD 34 12  LDA $1234\n");
    EXPECT_EQ(m.cpu().pc, 0xC003);
    EXPECT_EQ(m.cpu().a, 0x77);
    EXPECT_FALSE(m.cpu().engine.microOpActive);
    // The VIC's levels are back.
    EXPECT_FALSE(m.cpu().baHigh);
    EXPECT_FALSE(m.cpu().aecHigh);
}

}  // namespace

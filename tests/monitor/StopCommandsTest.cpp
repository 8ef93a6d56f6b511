/*
 * Checks the commands that stop, resume, reset and log the machine, and the backend calls beneath
 * them. Most tests feed a table of lines to one machine, in which each row sees the state left by
 * the rows before it, and then look at the debug manager, processor, VIC or interrupt line
 * directly. The backend tests skip the command text and cover interrupt masks, raster runs, step
 * limits and a backend with nothing attached.
 */
#include <gtest/gtest.h>

#include "cpu/IRQLine.h"
#include "monitor/BreakpointCommand.h"
#include "monitor/GoCommand.h"
#include "monitor/LogCommand.h"
#include "monitor/ResetCommand.h"
#include "monitor/WatchCommand.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "video/Vic.h"

namespace {

TEST(BreakpointCommand, SetClearList) {
    MonitorMachine m;
    const std::string help = BreakpointCommand().help();
    // The rows build on each other. C000 is read as hexadecimal because of its letter, while 1000
    // is decimal and becomes $03E8. Setting $C000 twice leaves one entry, and clearing $7777,
    // which was never set, gets the same answer as a real clear.
    expectOutputs(m, {
                         {"bp list", "No active breakpoints.\n"},
                         {"bp $C000", "Breakpoint set at $C000\n"},
                         {"bp C000", "Breakpoint set at $C000\n"},
                         {"bp 1000", "Breakpoint set at $03E8\n"},
                         {"bp set $1234", "Breakpoint set at $1234\n"},
                         {"bp set", "Usage: bp set <address>\n"},
                         {"bp set zz", "Error: invalid address: 'zz' is not a number\n"},
                         {"bp zz", "Error: invalid address: 'zz' is not a number\n" + help},
                         {"bp C00G", "Error: invalid address: 'C00G' is not a number\n" + help},
                         {"bp", help},
                         {"bp ?", help},
                         {"bp foo bar", "Invalid command.\n" + help},
                         {"bp clear", "Usage: bp clear <address>|all\n"},
                         {"bp clear $1234", "Breakpoint cleared at $1234\n"},
                         {"bp clear $7777", "Breakpoint cleared at $7777\n"},
                         {"bp clear zz", "Error: invalid address: 'zz' is not a number\n"},
                     });
    // What remains after the table is $C000 and $03E8, since $1234 was set and then cleared.
    EXPECT_TRUE(m.debug().hasBreakpoint(0xC000));
    EXPECT_TRUE(m.debug().hasBreakpoint(0x03E8));
    EXPECT_FALSE(m.debug().hasBreakpoint(0x1234));
    // The surplus word is ignored. The listing's order is not part of the contract, so both orders
    // are accepted.
    const std::string listed = m.run("bp list extra");
    EXPECT_TRUE(listed == "Active breakpoints:\n[0]  $C000\n[1]  $03E8\n" ||
                listed == "Active breakpoints:\n[0]  $03E8\n[1]  $C000\n")
        << listed;
    EXPECT_EQ(m.run("bp clear all"), "All breakpoints cleared.\n");
    EXPECT_FALSE(m.debug().hasBreakpoint(0xC000));
    EXPECT_EQ(m.run("bp list"), "No active breakpoints.\n");
}

TEST(WatchCommand, AddClearAndTable) {
    MonitorMachine m;
    const std::string help = WatchCommand().help();
    m.poke(0x0400, {0x11, 0x22, 0x33});
    // A reversed range such as $0402-$0400 is put in ascending order, and the initial values are
    // the bytes poked above. Read and write watches on one address are separate: $0401 gains a
    // read watch beside its write watch and is listed as RW. A clear that names no kind tries both
    // and gives one answer for each, so $0400-$0401 yields four lines.
    expectOutputs(m, {
                         {"watch", "(no watchpoints)\n"},
                         {"watch $0402-$0400",
                          "Watchpoint set at $0400 (initial value = $11)\nWatchpoint set at $0401 (initial value = "
                          "$22)\nWatchpoint set at $0402 (initial value = $33)\n"},
                         {"watch READ $DC00", "Read watchpoint set at $DC00\n"},
                         {"watch list", "$0400   -W\n$0401   -W\n$0402   -W\n$DC00   R-\n"},
                         {"watch w 0x0401", "Watchpoint set at $0401 (initial value = $22)\n"},
                         {"watch rw $0401", "Read watchpoint set at $0401\n"
                                            "Watchpoint set at $0401 (initial value = $22)\n"},
                         {"watch", "$0400   -W\n$0401   RW\n$0402   -W\n$DC00   R-\n"},
                         {"watch read", "Error: missing address\n" + help},
                         {"watch clear read", help},
                         {"watch clear $0400 extra", help},
                         {"watch 5-", "Error: invalid address or range: '5-' has no address on one side\n" + help},
                         {"watch -5", "Error: invalid address or range: '-5' has no address on one side\n" + help},
                         {"watch $0400-$04G0", "Error: invalid address or range: '$04G0' is not a number\n" + help},
                         {"watch clear zz", "Error: invalid address or range: 'zz' is not a number\n"},
                         {"watch clear write $0401", "Watchpoint cleared at $0401\n"},
                         {"watch clear $0400-$0401", "No read watchpoint found at $0400\nWatchpoint cleared at $0400\n"
                                                     "Read watchpoint cleared at $0401\nNo watchpoint found at $0401\n"},
                         {"watch", "$0402   -W\n$DC00   R-\n"},
                         {"watch help", help},
                     });
    // The watch on $0402 fires when the processor's bus changes the byte, and opens the monitor with
    // the message at once.
    m.memory().write(0x0402, 0x34);
    EXPECT_NE(m.consoleText().find(">>> Watchpoint hit at $0402: old=$33 new=$34\n"), std::string::npos);
    // A hit leaves the machine paused, just as an open monitor does.
    EXPECT_EQ(m.machine.computer->paused.load(), 1);
}

TEST(LogCommand, RecordsAndSwitchesComponentFlags) {
    MonitorMachine m;
    std::string allDisabled;
    // The names stand in the order in which "log status" must list them.
    for (const char* name :
         {"Cartridge", "Cassette", "CIA1", "CIA2", "CPU", "IO", "Joystick", "Keyboard", "Memory", "PLA", "VIC"})
        allDisabled += std::string(name) + " logging is DISABLED\n";
    const std::string help = LogCommand().help();
    // The help holds the single byte 0x92 here, not an ASCII apostrophe. The escape ends before
    // the "s" because that is no hexadecimal digit.
    EXPECT_NE(help.find("component\x92s state"), std::string::npos);
    // Component names are matched without regard to case, as "CPU" and "cpu" show, but actions are
    // not, so "ENABLE" is refused. "STATUS" in capitals is taken for a component name. Words after
    // the action are ignored.
    expectOutputs(m, {
                         {"log status", allDisabled},
                         {"log", help},
                         {"log help", help},
                         {"log CPU enable", "CPU logging ENABLED\n"},
                         {"log cpu status", "CPU logging is ENABLED\n"},
                         {"log cpu ENABLE", "Invalid action: ENABLE\n"},
                         {"log STATUS", "Unknown log type: STATUS\n"},
                         {"log sid enable", "Unknown log type: sid\n"},
                         {"log vic", "Missing action (enable|disable|status)\n"},
                         {"log Memory enable", "Memory logging ENABLED\n"},
                         {"log pla enable", "PLA logging ENABLED\n"},
                         {"log cassette enable", "Cassette logging ENABLED\n"},
                         {"log cartridge enable", "Cartridge logging ENABLED\n"},
                         {"log vic enable extra", "VIC logging ENABLED\n"},
                         {"log vic disable", "VIC logging DISABLED\n"},
                     });
    // The flags are read from the components themselves. The refused "ENABLE" must not have
    // disturbed the processor's flag, and the VIC's is off because its last row disabled it.
    EXPECT_TRUE(m.cpu().loggingEnabled);
    EXPECT_TRUE(m.memory().logEnabled);
    EXPECT_TRUE(m.parts().pla->loggingEnabled);
    EXPECT_TRUE(m.parts().cassette->loggingEnabled);
    EXPECT_TRUE(m.parts().cartridge->loggingEnabled);
    EXPECT_FALSE(m.vic().loggingEnabled);

    // Both joysticks get the flag and the log; no joystick, no effect.
    m.backend().setComponentLogging(6, true);
    // Attaching comes between two identical calls, since only the second one finds joysticks to
    // set.
    m.parts().inputManager->setJoystickAttached(1, true);
    m.parts().inputManager->setJoystickAttached(2, true);
    m.backend().setComponentLogging(6, true);
    for (auto& joystick : m.parts().inputManager->joysticks) {
        ASSERT_TRUE(joystick);
        EXPECT_TRUE(joystick->loggingEnabled);
        EXPECT_EQ(joystick->logger, m.parts().logger.get());
    }
    m.backend().setComponentLogging(11, true);  // no such component: nothing happens
}

TEST(GoCommand, ArgumentsForceAndTheMonitorSource) {
    MonitorMachine m;
    const char usage[] = "Usage: g [addr] [force|!]\n";
    const std::string warning =
        "WARNING: monitor IRQ source is still forced active.\nThis can cause an IRQ storm, fast cursor flashing, and "
        "slow BASIC input.\n\nUse:\n  irq clear\n  g\n\nOr run anyway with:\n  g force\n";
    // One "g" line with the state before and after it. The pc field is an int so that -1 can lie
    // outside the 16-bit addresses.
    struct Case {
        const char* line;
        std::string output;
        bool forced;   // monitor interrupt source raised beforehand
        bool closes;   // the monitor ends
        int pc;        // expected PC afterwards, -1 unchanged
    };
    // Refused lines and the warning leave both the monitor and the program counter as they were:
    // "g $C000" with the source raised must not move to $C000. With force the same line jumps
    // there, and with the source released no force is needed.
    const std::vector<Case> cases = {
        {"g ! force", std::string("Invalid argument: force specified more than once.\n") + usage, false, false, -1},
        {"g force force", std::string("Invalid argument: force specified more than once.\n") + usage, false, false,
         -1},
        {"g $C000 $D000", std::string("Invalid arguments.\n") + usage, false, false, -1},
        {"g 1 2 3", std::string("Invalid arguments.\n") + usage, false, false, -1},
        {"g zz", std::string("Invalid argument: zz\n") + usage, false, false, -1},
        {"g help", GoCommand().help(), false, false, -1},
        {"g", warning, true, false, -1},
        {"g $C000", warning, true, false, -1},
        {"g force", "", true, true, -1},
        {"g !", "", true, true, -1},
        {"g $C000 force", "", true, true, 0xC000},
        {"g $C123", "", false, true, 0xC123},
        {"g", "", false, true, -1},
    };
    for (const Case& c : cases) {
        // Each row starts afresh at $1000 with the monitor active, so an earlier jump or close
        // cannot affect it.
        m.backend().setPC(0x1000);
        m.monitor().active = true;
        if (c.forced)
            m.backend().forceMonitorIrq();
        else
            m.backend().releaseMonitorIrq();
        // Then three things are compared: the answer, whether the monitor has ended, and where the
        // processor will continue.
        EXPECT_EQ(m.run(c.line), c.output) << c.line;
        EXPECT_EQ(m.monitor().active, !c.closes) << c.line;
        EXPECT_EQ(m.cpu().pc, c.pc < 0 ? 0x1000 : c.pc) << c.line;
    }
    // Force does not release the monitor's source.
    EXPECT_EQ(m.parts().irqLine->sourceMask & uint8_t(IrqSource::Monitor), 0);
    // The table's last rows ran with the source released, so it is raised again here; the bit must
    // still be set after the forced run.
    m.backend().forceMonitorIrq();
    m.run("g force");
    EXPECT_NE(m.parts().irqLine->sourceMask & uint8_t(IrqSource::Monitor), 0);
}

TEST(ResetCommand, WarmColdAndUnknown) {
    MonitorMachine m;
    // The type is case-sensitive, and a bare "reset" is a warm one.
    expectOutputs(m, {
                         {"reset", "Warm reset performed.\n"},
                         {"reset warm", "Warm reset performed.\n"},
                         {"reset cold", "Cold reset performed.\n"},
                         {"reset soft", "Unknown reset type: soft\nUsage: reset [warm|cold]\n"},
                         {"reset WARM", "Unknown reset type: WARM\nUsage: reset [warm|cold]\n"},
                         {"reset ?", ResetCommand().help() + "\n"},
                     });
    // After a cold reset the processor starts at the KERNAL's reset vector.
    m.run("reset cold");
    // The vector is the 16-bit word at $FFFC, read through the processor's view of memory.
    EXPECT_EQ(m.cpu().pc, m.memory().read16(0xFFFC));
}

TEST(MonitorBackend, InterruptMasksAndRasterRun) {
    MonitorMachine m;
    MLMonitorBackend& b = m.backend();
    // Restoring before any snapshot changes nothing.
    m.parts().cia1->setInterruptMask(0x01);
    // With no snapshot taken, a restore that copied empty values would wipe the mask of $01 set
    // just above.
    b.restoreInterruptMasks();
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0x01);
    m.vic().setInterruptEnable(0x01);
    b.forceMonitorIrq();
    // This call saves the CIA and VIC masks before zeroing them, and also drops the monitor's own
    // interrupt source.
    b.disableInterruptSources();
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0);
    EXPECT_EQ(m.vic().interrupts.enabled(), 0);
    EXPECT_EQ(m.parts().irqLine->sourceMask & uint8_t(IrqSource::Monitor), 0);
    // The second restore must be harmless: it may not replace the masks just put back with zeros.
    b.restoreInterruptMasks();
    b.restoreInterruptMasks();
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0x01);
    EXPECT_EQ(m.vic().interrupts.enabled(), 0x01);

    // Asking for the line the raster is already on must not move it, not even by a whole frame.
    // The target is passed as eight bits, so these comparisons hold only while line + 5 is at most
    // 255.
    const uint16_t line = m.vic().rasterLine;
    b.runUntilRasterLine(uint8_t(line));
    EXPECT_EQ(m.vic().rasterLine, line);
    b.runUntilRasterLine(uint8_t(line + 5));
    EXPECT_EQ(m.vic().rasterLine, line + 5);

    // The words given to setJamMode differ from the names reported back, so each is checked
    // through jamModeName.
    b.setJamMode("nop");
    EXPECT_EQ(b.jamModeName(), "NopCompat");
    b.setJamMode("halt");
    EXPECT_EQ(b.jamModeName(), "Halt");
    b.setJamMode("HALT");
    b.setJamMode("freeze");
    EXPECT_EQ(b.jamModeName(), "FreezePC");
}

TEST(MonitorBackend, StepsAreBoundedAndSetPcAbandonsTheInstruction) {
    MonitorMachine m;
    CPU& cpu = m.cpu();
    // Two one-byte NOPs, so a completed step moves the program counter by exactly one.
    m.poke(0xC000, {0xEA, 0xEA});
    // Whatever the processor reports, a step is at most 129 ticks.
    cpu.microOpMode = false;
    m.backend().setPC(0xC000);
    cpu.cyclesLeft = 0;
    // The count is taken before the manual tick below, which is why 1 is subtracted later.
    const uint32_t before = cpu.totalCycles;
    cpu.tick();
    // With this many cycles pending the instruction never seems to finish, so only the step's own
    // limit can end it.
    cpu.cyclesLeft = 100000;
    m.backend().stepInstruction();
    // If the count was N before, it is now N + 130: one manual tick and 129 from the step.
    EXPECT_EQ(cpu.totalCycles - before - 1, 129u);
    // A new program counter mid-instruction starts afresh there.
    m.backend().setPC(0xC001);
    // Most of the 100000 cycles were still pending. Had setPC kept them, the next step would go on
    // counting them down instead of running the NOP at $C001.
    EXPECT_EQ(cpu.cyclesLeft, 0u);
    m.backend().stepInstruction();
    EXPECT_EQ(cpu.pc, 0xC002);
    cpu.microOpMode = true;

    // Running to line 0 from line 1 takes nearly a whole frame.
    m.backend().runUntilRasterLine(1);
    const uint32_t start = cpu.totalCycles;
    m.backend().runUntilRasterLine(0);
    EXPECT_EQ(m.vic().rasterLine, 0);
    EXPECT_GT(cpu.totalCycles - start, 311u * 63u - 63u);
}

TEST(MonitorBackend, MissingComponentsAreHarmless) {
    // This backend has no component set. The resets report an error, and the other calls must
    // simply return.
    MLMonitorBackend b;
    testing::internal::CaptureStderr();
    b.warmReset();
    b.coldReset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: No Computer attached, cannot perform reset!\nError: No Computer attached, cannot perform reset!\n");
    b.runUntilRasterLine(10);
    b.stepInstruction();
    b.setPC(0x1000);
    b.disableInterruptSources();
    b.restoreInterruptMasks();
    b.clearPendingInterrupts();
    // The range runs one past the last component type, so it takes in the unknown type 11 as well.
    for (int type = 0; type <= 11; ++type) b.setComponentLogging(type, true);
    // Queries fall back to fixed answers here, and a run to an address reports false.
    EXPECT_EQ(b.jamModeName(), "Unknown");
    EXPECT_FALSE(b.cartridgeFlag());
    EXPECT_FALSE(b.runProcessorTo(0x1000, 10));

    // A monitor that was never given a backend must answer each of these lines with the same
    // message, whatever its arguments.
    MLMonitor monitor;
    for (const char* line : {"m 0", "e 0 0", "ed 0 0", "d", "exportdisasm 0 1 x", "t", "n", "g", "reset", "a 0 NOP"})
        EXPECT_EQ(monitor.executeCommand(line), "Monitor backend is not attached.\n") << line;
}

}  // namespace

/*
 * Runs the monitor's "irq" command against an emulated machine and checks both the printed answer
 * and the chip state it leaves. An answer is usually a message followed by a five-line status
 * block, so the tests cut it at "VIC : " and compare the message alone. Order matters within a
 * test: "irq off" takes the snapshot that a later "irq restore" puts back, and the source forced
 * by "irq on" stays until it is cleared or restored.
 */
#include <gtest/gtest.h>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "video/Vic.h"

namespace {

const std::string kSummary = "irq       - Manipulate or inspect interrupt sources/line behavior";

std::string helpText(MonitorMachine& m) { return m.monitor().findCommand("irq")->help(); }

// The lines of an answer up to the status block (which begins "VIC : ").
std::string beforeStatus(const std::string& text) { return text.substr(0, text.find("VIC : ")); }

TEST(IRQCommand, StatusBlockAfterOff) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    EXPECT_EQ(m.run("irq off"), "Interrupt sources disabled and pending cleared.\n"
                                "VIC : IER=$00 IFR=$00 IRQ=clear\n"
                                "CIA1: IER=$00 IFR=$00 IRQ=clear\n"
                                "CIA2: IER=$00 IFR=$00 NMI=clear\n"
                                "IRQ : line=inactive\n"
                                "CPU : SR=$" + formatHex(m.cpu().sr, 2) + " I=" +
                                    ((m.cpu().sr & 0x04) ? "1 (disabled)\n" : "0 (enabled)\n"));
    // A bare "irq" adds the summary to the five status lines, hence six. The CPU line, l[4], is
    // left out because it varies.
    const auto l = textLines(m.run("irq"));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "VIC : IER=$00 IFR=$00 IRQ=clear");
    EXPECT_EQ(l[3], "IRQ : line=inactive");
    EXPECT_EQ(l[5], kSummary);
}

TEST(IRQCommand, MasksAndFlags) {
    MonitorMachine m;
    const std::string help = helpText(m);
    // The help text is compared below only with itself, so this length is the one independent
    // check on it.
    EXPECT_EQ(help.size(), 701u);
    // The VIC keeps four mask bits and a CIA five, so 1F becomes $0F and $FF becomes $1F. The
    // unprefixed 31 gives $1F, which is decimal 31; hex $31 cut to five bits would be $11.
    const struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"irq vic 1", "VIC  IER <= $01\n"},
        {"irq vic 1F", "VIC  IER <= $0F\n"},
        {"irq cia1 31", "CIA1 IER <= $1F\n"},
        {"irq cia1 $FF", "CIA1 IER <= $1F\n"},
        {"irq cia2 $03", "CIA2 IER <= $03\n"},
        {"irq clear", "Pending interrupts cleared.\n"},
        {"irq status", ""},
        {"irq sei", "CPU: SEI (I=1). Maskable IRQs disabled.\n"},
        {"irq cli", "CPU: CLI (I=0). Maskable IRQs enabled.\n"},
    };
    // The rows share one machine, so their effects add up and the checks after the loop depend on
    // the row order.
    for (const auto& c : cases) {
        const std::string text = m.run(c.line);
        EXPECT_EQ(beforeStatus(text), c.message) << c.line;
        EXPECT_EQ(textLines(text).size(), textLines(c.message).size() + 5) << c.line;
    }
    // Each mask is the one set by the last row for its chip. "irq clear" ran after them, so it
    // drops pending interrupts without touching the masks.
    EXPECT_EQ(m.vic().interrupts.enabled(), 0x0F);
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0x1F);
    EXPECT_EQ(m.parts().cia2->interruptMask(), 0x03);
    EXPECT_TRUE(m.cpu().irqSuppress) << "cli delays the next interrupt check as the instruction does";
    EXPECT_TRUE(hasLineStarting(m.run("irq cli"), "CPU : SR=$"));
    EXPECT_NE(m.run("irq sei").find(" I=1 (disabled)\n"), std::string::npos);

    expectOutputs(m, {
        {"irq cia2", "Missing <mask>. Usage: " + kSummary + "\n"},
        {"irq vic xyz", "Bad mask: xyz\n"},
        {"irq STATUS", help + "\n"},
        {"irq help", help},
    });
}

TEST(IRQCommand, ForcedSourceAndRestore) {
    MonitorMachine m;
    const std::string on = m.run("irq on");
    EXPECT_EQ(beforeStatus(on), "Monitor IRQ source forced active.\n"
                                "WARNING: This will cause an IRQ storm if you resume execution.\n"
                                "Use 'irq clear' or 'irq restore' before returning to BASIC.\n");
    EXPECT_TRUE(hasLine(on, "IRQ : line=active"));
    // This must come before "irq clear", since the warning depends on the source still being
    // forced.
    EXPECT_NE(m.run("g").find("WARNING"), std::string::npos) << "g warns of the forced source";
    m.run("irq clear");
    EXPECT_FALSE(m.parts().irqLine->active);
}

// Restore before any "irq off" has no masks to put back: it says so, leaves the masks as they are and
// still releases the forced source (as "irq on" advises).
TEST(IRQCommand, RestoreWithoutSnapshotReleasesTheForcedSourceOnly) {
    MonitorMachine m;
    // Non-zero masks let the test tell "left alone" from "reset to zero".
    m.vic().setInterruptEnable(0x01);
    m.parts().cia1->setInterruptMask(0x01);
    m.run("irq on");
    ASSERT_TRUE(m.parts().irqLine->active);
    const std::string text = m.run("irq restore");
    EXPECT_EQ(beforeStatus(text),
              "No IRQ mask snapshot to restore (use 'irq off' first); monitor IRQ source released.\n");
    // Only the monitor's own bit is tested, because the mask also has room for other sources.
    EXPECT_EQ(m.parts().irqLine->sourceMask & uint8_t(IrqSource::Monitor), 0);
    EXPECT_EQ(m.vic().interrupts.enabled(), 0x01);
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0x01);
    // After "irq off" the same word restores.
    m.run("irq off");
    EXPECT_EQ(beforeStatus(m.run("irq restore")), "IRQ masks restored from snapshot.\n");
    EXPECT_EQ(m.vic().interrupts.enabled(), 0x01);
    EXPECT_EQ(m.parts().cia1->interruptMask(), 0x01);
}

// Without the chip the mask is not claimed to be set.
TEST(IRQCommand, MissingChipsAreNamed) {
    MonitorMachine m;
    m.backend().vic = nullptr;
    m.backend().cia1 = nullptr;
    m.backend().cia2 = nullptr;
    EXPECT_EQ(beforeStatus(m.run("irq vic 1")), "VIC not attached\n");
    EXPECT_EQ(beforeStatus(m.run("irq cia1 1")), "CIA1 not attached\n");
    EXPECT_EQ(beforeStatus(m.run("irq cia2 1")), "CIA2 not attached\n");
    EXPECT_TRUE(hasLine(m.run("irq"), "CIA2: IER=$00 IFR=$00 NMI=clear"));
}

// The character under the cursor blinks from the KERNAL's interrupt: masked, it stays; restored, it
// blinks again.
TEST(IRQCommand, MaskingStopsTheCursorBlinkAndRestoreBringsItBack) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    const int row = m.machine.readyRow() + 1;
    // Pumps first so that the controller notices the ended monitor, then returns at the first
    // frame whose character differs from the starting one.
    const auto blinksWithin = [&](int frames) {
        const uint8_t first = m.machine.screenCode(0, row);
        m.debug().pumpMonitor();
        for (int i = 0; i < frames; ++i) {
            m.machine.session->runFrame();
            if (m.machine.screenCode(0, row) != first) return true;
        }
        return false;
    };
    m.debug().controller()->open();
    m.run("irq off");
    m.run("g");
    // The KERNAL toggles the cursor about three times a second, so 100 frames, roughly two
    // seconds, would show several changes.
    EXPECT_FALSE(blinksWithin(100));
    // "g" ended the previous monitor session, so it is opened again; the snapshot has to outlast
    // that.
    m.debug().controller()->open();
    m.run("irq restore");
    m.run("g");
    EXPECT_TRUE(blinksWithin(100));
}

}  // namespace

/*
 * Pins down the answers and side effects of the monitor's trace command by running command lines
 * and comparing the text exactly. Several tests also look at the TraceManager behind the command,
 * whose category mask, detail mask, memory ranges and log show what a line really changed. Within
 * a test the lines share one machine, so later ones build on the state that earlier ones left and
 * their order matters. The final tests step a JSR with stack tracing on and follow its records
 * into the trace file and the buffer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "diagnostics/TraceManager.h"
#include "monitor/MLMonitor.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// Follows the answer to an enabling line while the global switch is off, because the chosen
// category or detail would produce no output yet.
constexpr const char* kOffWarning = "Tracing is not turned on. Run: trace on\n";
// The counterpart for a disabling line while the global switch is on: one source has gone quiet,
// but tracing as a whole goes on.
constexpr const char* kOnWarning = "Tracing is still enabled globally. To disable it, run: trace off\n";
// Bit positions in detailMask. Both CIAs use the same timer bit, while the iec bit is reached
// through the cia2 words only.
constexpr uint64_t kCiaTimer = uint64_t(1) << 15;
constexpr uint64_t kCiaIec = uint64_t(1) << 18;

const std::string kMemUsage =
    "Usage: trace mem enable|disable\n"
    "       trace mem all enable|disable\n"
    "       trace mem <cpu|io|cart|port> enable|disable\n"
    "       trace mem add <lo>-<hi>\n"
    "       trace mem list\n"
    "       trace mem clear\n";
const std::string kCpuUsage =
    "Usage: trace cpu enable|disable\n"
    "       trace cpu all enable|disable\n"
    "       trace cpu <exec|irq|nmi|stack|branch|flags|ba|jam> enable|disable\n";

// Dereferences the pointer unchecked, so it suits a MonitorMachine only; a bare MLMonitor has no
// manager to return.
TraceManager& traceManager(MonitorMachine& m) { return *m.debug().traceManager(); }

std::string helpText(MonitorMachine& m) { return m.monitor().findCommand("trace")->help(); }

TEST(TraceCommand, WithoutATraceManagerEveryLineSaysSo) {
    // A monitor with nothing attached. Even "trace help" gets the refusal, so the check for a
    // manager comes before the subcommand is looked at.
    MLMonitor monitor;
    for (const char* line : {"trace", "trace help", "trace on", "trace cpu enable"}) {
        EXPECT_EQ(monitor.executeCommand(line), "Trace manager not available.\n") << line;
    }
}

TEST(TraceCommand, AnswersOfTheGrammar) {
    MonitorMachine m;
    const std::string help = helpText(m);
    // rfind with start position 0 can match at index 0 only, which makes it a prefix test. The
    // help is checked here once because the table below reuses it as an expected value.
    ASSERT_EQ(help.rfind("Trace - control tracing output and categories\n", 0), 0u);
    // The global switch stays off throughout, so enabling lines carry the off warning and
    // disabling lines carry none. A missing last word and a wrong one can differ: "trace cpu all"
    // prints the whole CPU usage, "trace cpu all maybe" only the line for that form. Words are
    // case-sensitive, so "trace ON" and "trace Cpu" fall through to the help, while "on" and "off"
    // pass as synonyms of enable and disable after a chip word.
    expectOutputs(m, {
        {"trace", "Trace OFF\n"},
        {"trace cpu irq enable", std::string("Enabled CPU irq tracing.\n") + kOffWarning},
        {"trace cpu disable", "Disabled CPU tracing.\n"},
        {"trace cpu all disable", "Disabled all CPU trace details.\n"},
        {"trace cart bank enable", std::string("Enabled Cartridge bank tracing.\n") + kOffWarning},
        {"trace cia2 iec disable", "Disabled CIA2 iec tracing.\n"},
        {"trace vic", "Usage: trace vic enable|disable\n"
                      "       trace vic all enable|disable\n"
                      "       trace vic <raster|irq|reg|badline|sprite|bus|event> enable|disable\n"},
        {"trace cpu all", kCpuUsage},
        {"trace cpu all maybe", "Usage: trace cpu all enable|disable\n"},
        {"trace cpu exec maybe", "Usage: trace cpu <exec|irq|nmi|stack|branch|flags|ba|jam> enable|disable\n"},
        {"trace cia1 iec enable", "Usage: trace cia1 <timer|irq|cnt> enable|disable\n"},
        {"trace pla all on", std::string("Enabled all PLA trace details.\n") + kOffWarning},
        {"trace mem", kMemUsage},
        {"trace mem cpu", kMemUsage},
        {"trace mem cpu maybe", kMemUsage},
        {"trace mem all maybe", "Usage: trace mem all enable|disable\n"},
        {"trace mem io on", std::string("Enabled Memory io tracing.\n") + kOffWarning},
        {"trace sid", "Usage: trace sid enable|disable\n"},
        {"trace sid all enable", "Usage: trace sid enable|disable\n"},
        {"trace sid off", "Disabled SID tracing.\n"},
        {"trace all", "Usage: trace all enable|disable\n"},
        {"trace all maybe", "Usage: trace all enable|disable\n"},
        {"trace file", "Usage: trace file <path>\n"},
        {"trace clear", "Trace buffer cleared.\n"},
        {"trace dump", ""},
        {"trace bogus", help},
        {"trace ON", help},
        {"trace Cpu", help},
        {"trace ?", help},
    });
}

TEST(TraceCommand, ChipWordsChangeTheirOwnBitsOnly) {
    MonitorMachine m;
    TraceManager& t = traceManager(m);
    // Enabling a single detail also switches on its category: category bit 0 for the CPU and
    // detail bit 1 for irq.
    m.run("trace cpu irq enable");
    EXPECT_EQ(t.categoryMask, 0x01u);
    EXPECT_EQ(t.detailMask, uint64_t(1) << 1);
    m.run("trace cpu disable");
    EXPECT_EQ(t.categoryMask, 0u);
    EXPECT_EQ(t.detailMask, uint64_t(1) << 1) << "a category switch leaves the details";
    // Sets the category again as well as the details, which is why the category is still 0x01
    // after the all-disable that follows.
    m.run("trace cpu all enable");
    m.run("trace cpu all disable");
    EXPECT_EQ(t.categoryMask, 0x01u) << "an all-disable leaves the category";
    EXPECT_EQ(t.detailMask, 0u);

    m.run("trace cia1 all enable");
    // Masking with both bits and comparing with one proves two things at once: the timer bit is
    // set and the iec bit is clear.
    EXPECT_EQ(t.detailMask & (kCiaTimer | kCiaIec), kCiaTimer) << "CIA1's all has no iec";
    m.run("trace cia2 all enable");
    EXPECT_NE(t.detailMask & kCiaIec, 0u);
    // The bit was set through cia1 and cia2 alike; one disable through cia1 clears it for both.
    m.run("trace cia1 timer disable");
    EXPECT_EQ(t.detailMask & kCiaTimer, 0u) << "the two CIAs share their detail bits";
    // CPU, CIA1 and CIA2 remain on, since switching off a detail leaves its category alone.
    EXPECT_EQ(t.categoryMask, 0x01u | 0x04u | 0x08u);

    EXPECT_EQ(m.run("trace all enable"), std::string("Enabled all trace categories and details.\n") + kOffWarning);
    EXPECT_EQ(t.categoryMask, 0xFFu);
    // Bits 0 to 29 set, thus 30 details in all. The shift is done in 64 bits to match the width of
    // the mask.
    EXPECT_EQ(t.detailMask, (uint64_t(1) << 30) - 1);
    EXPECT_EQ(m.run("trace all off"), "Disabled all trace categories and details.\n");
    EXPECT_EQ(t.categoryMask, 0u);
    EXPECT_EQ(t.detailMask, 0u);
}

// The warnings swap sides once the global switch is on: enabling raster is answered plainly, and
// disabling it brings the reminder that tracing goes on.
TEST(TraceCommand, WarningsFollowTheGlobalSwitch) {
    MonitorMachine m;
    EXPECT_EQ(m.run("trace on"), "Tracing enabled.\n");
    EXPECT_EQ(m.run("trace"), "Trace ON\n");
    EXPECT_EQ(m.run("trace vic raster enable"), "Enabled VIC raster tracing.\n");
    EXPECT_EQ(m.run("trace vic raster disable"), std::string("Disabled VIC raster tracing.\n") + kOnWarning);
    EXPECT_EQ(m.run("trace cart off"), std::string("Disabled Cartridge tracing.\n") + kOnWarning);
    EXPECT_EQ(m.run("trace off"), "Tracing disabled.\n");
}

TEST(TraceCommand, StatusAtStartIsAllOff) {
    MonitorMachine m;
    const std::string status = m.run("trace status");
    EXPECT_EQ(status.rfind("Trace OFF\nTrace OFF  mask=0x00000000\n", 0), 0u) << status;
    EXPECT_EQ(status.find("=on"), std::string::npos);
    EXPECT_NE(status.find("Details mask=0x0000000000000000\n"), std::string::npos);
    // The status is its own first line followed by the exact output of the two narrower reports,
    // so a change to either must show up here too.
    EXPECT_EQ(status, "Trace OFF\n" + m.run("trace cats") + m.run("trace details"));
}

TEST(TraceCommand, MemoryRanges) {
    MonitorMachine m;
    TraceManager& t = traceManager(m);
    // Each bound takes up to four hex digits in either case with at most one leading $, and is
    // printed back as $ and four capitals: 800-fff becomes $0800-$0FFF. A reversed pair, a fifth
    // digit, a missing bound or trailing letters are refused with the argument quoted as typed.
    // The closing list shows that the refused lines added nothing.
    expectOutputs(m, {
        {"trace mem list", "No memory trace ranges.\n"},
        {"trace mem add", "Usage: trace mem add <lo>-<hi>\n"},
        {"trace mem add 800-fff", "Added memory trace range $0800-$0FFF\n"},
        {"trace mem add $D000-$d3ff", "Added memory trace range $D000-$D3FF\n"},
        {"trace mem add $0FFF-$0800", "Invalid range: $0FFF-$0800. Use $HHHH-$HHHH\n"},
        {"trace mem add $12345-$FFFF", "Invalid range: $12345-$FFFF. Use $HHHH-$HHHH\n"},
        {"trace mem add $0800", "Invalid range: $0800. Use $HHHH-$HHHH\n"},
        {"trace mem add -$0800", "Invalid range: -$0800. Use $HHHH-$HHHH\n"},
        {"trace mem add $08G0-$0900", "Invalid range: $08G0-$0900. Use $HHHH-$HHHH\n"},
        {"trace mem add $$800-900", "Invalid range: $$800-900. Use $HHHH-$HHHH\n"},
        {"trace mem add $0800-$09FFx", "Invalid range: $0800-$09FFx. Use $HHHH-$HHHH\n"},
        {"trace mem list", "Lo=$0800 Hi=$0FFF, Lo=$D000 Hi=$D3FF\n"},
    });
    EXPECT_EQ(t.categoryMask, 0u) << "adding a range switches nothing on";
    EXPECT_EQ(t.detailMask, 0u);
    EXPECT_EQ(m.run("trace mem clear"), "Cleared memory trace ranges.\n");
    EXPECT_TRUE(t.memoryRanges().empty());
}

TEST(TraceCommand, TraceFileOpensOrSaysItCannot) {
    MonitorMachine m;
    ScratchDir dir;
    // The parent directory does not exist, so opening the file for writing must fail.
    const std::string missing = dir.file("no-such-dir") + "/traces.txt";
    EXPECT_EQ(m.run("trace file " + missing), "Unable to open trace file: " + missing + "\n");
    EXPECT_FALSE(traceManager(m).log().isFileOpen());

    // The blank belongs to the path: the command has to take the rest of the line, not just the
    // next word.
    const std::string spaced = dir.file("my traces.txt");
    EXPECT_EQ(m.run("trace file " + spaced), "Trace file set to " + spaced + "\n");
    EXPECT_TRUE(traceManager(m).log().isFileOpen());
    EXPECT_TRUE(std::ifstream(spaced).good());
}

// Traces a stepped JSR's stack records into the file at the path.
void traceSteppedJsr(MonitorMachine& m, const std::string& path) {
    // JSR is a convenient instruction to trace, because it pushes the two bytes of its return
    // address, here $C002.
    m.poke(0xC000, {0x20, 0x00, 0xC1});  // JSR $C100
    m.backend().setPC(0xC000);
    m.run("trace file " + path);
    m.run("trace on");
    // The answer without a warning confirms that "trace on" took effect before the step.
    EXPECT_EQ(m.run("trace cpu stack enable"), "Enabled CPU stack tracing.\n");
    m.run("t");
}

// Opens its own reader on each call, so it sees only what has already left the writer's buffer. A
// file that cannot be opened yields an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    return written.str();
}

// Stack records of a stepped JSR reach both the file and the buffer; "trace off" prints the buffer
// before its own line.
TEST(TraceCommand, SteppedJsrWritesStackRecords) {
    MonitorMachine m;
    ScratchDir dir;
    const std::string path = dir.file("stack.txt");
    traceSteppedJsr(m, path);
    m.run("trace file " + dir.file("next.txt"));  // closes, and so completes, the first file
    EXPECT_NE(fileText(path).find("[CPU:STACK] "), std::string::npos) << fileText(path);

    const std::string off = m.run("trace off");
    EXPECT_NE(off.find("[CPU:STACK] "), std::string::npos) << off;
    // Guards the subtraction below, which would wrap around for a shorter answer. 18 is the length
    // of "Tracing disabled." with its newline.
    ASSERT_GE(off.size(), 18u);
    EXPECT_EQ(off.substr(off.size() - 18), "Tracing disabled.\n");
    EXPECT_EQ(m.run("trace dump"), "") << "the buffer was emptied";
}

// The run loop's pass hands the file's lines to the system: another reader sees them while the trace
// file is still open (as after a crash).
TEST(TraceCommand, OpenTraceFileHoldsItsLinesAfterAPass) {
    MonitorMachine m;
    ScratchDir dir;
    const std::string path = dir.file("live.txt");
    traceSteppedJsr(m, path);
    // Without this pass the record could still sit in the stream's buffer.
    m.debug().pumpMonitor();
    // Shows that the text read next got there by the pass and not by closing the file.
    ASSERT_TRUE(traceManager(m).log().isFileOpen());
    EXPECT_NE(fileText(path).find("[CPU:STACK] "), std::string::npos) << fileText(path);
}

}  // namespace

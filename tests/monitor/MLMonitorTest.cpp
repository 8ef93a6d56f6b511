/*
 * Exercises MLMonitor on its own, with no machine attached: a line goes into executeCommand, which
 * hands back what the command wrote to std::cout. The tests cover word lookup, the help listing,
 * error reports, the output file, and the stores for breakpoints and watchpoints. Two small
 * commands defined here are registered beside the built-in ones to provoke failures and to check
 * placement and replacement. Since std::cout and the working directory belong to the whole
 * process, the tests check or restore them so that nothing leaks into later tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "diagnostics/ScratchDir.h"
#include "monitor/MLMonitor.h"

namespace {

// Fails on purpose after it has already printed and changed the stream, so a test can see that the
// partial output is kept and the format is undone.
class ThrowingCommand : public MonitorCommand {
public:
    std::string name() const override { return "boom"; }
    std::string category() const override { return "Test"; }
    std::string summary() const override { return "boom - fails"; }
    std::string help() const override { return "boom help"; }
    // args[0] is the command word itself, so "boom" has size 1 and throws a std::runtime_error,
    // while "boom int" has size 2 and throws an int. An int has no what(), which leads to the
    // "unknown exception" message. Hex mode and the '*' fill are both left set: 255 prints as
    // "ff".
    void execute(MLMonitor&, const std::vector<std::string>& args) override {
        std::cout << "partial " << std::hex << 255 << "\n";
        std::cout.fill('*');
        if (args.size() > 1) throw 42;
        throw std::runtime_error("exploded");
    }
};

// A command whose word and category are chosen by the test, used to see where a late registration
// lands in the listing. Its help ends in a newline, unlike that of ThrowingCommand.
class NamedCommand : public MonitorCommand {
public:
    // The parameters hide members of the same name: inside the initialisers "word" and "category"
    // mean the arguments, which are moved into the fields.
    NamedCommand(std::string word, std::string category) : word(std::move(word)), group(std::move(category)) {}
    std::string name() const override { return word; }
    std::string category() const override { return group; }
    std::string summary() const override { return word + " - added later"; }
    std::string help() const override { return word + " help\n"; }
    void execute(MLMonitor&, const std::vector<std::string>&) override { std::cout << word << " ran\n"; }
    std::string word;
    std::string group;
};

// Compared character by character, so spelling and padding count, including "Chip/PlA". Categories
// are sorted, but the words inside a block keep a fixed order of their own: trace, n, cpu, g, t is
// not alphabetical. A new built-in command needs its line here at the right place.
const char kListing[] =
    "Available commands:\n"
    "  CPU/Execution:\n"
    "    trace     - Enable or control component tracing\n"
    "    n         - Step over subroutine\n"
    "    cpu       - CPU commands (regs, irq, cycles, stack, jam, micro, busarb)\n"
    "    g [addr] [force|!] - Start execution\n"
    "    t         - Step one CPU instruction\n"
    "  Cartridge:\n"
    "    cart      - Cartridge commands (info, banks, map, switch, unload)\n"
    "  Chip/CIA:\n"
    "    cia <1|2> <subcmd> - Inspect CIA1/CIA2 (all, regs, ports, timers, tod, icr, serial, mode/vic/iec)\n"
    "  Chip/PlA:\n"
    "    pla       - Show PLA mode or decode address\n"
    "  Chip/SID:\n"
    "    sid       - Show SID registers, voices, filter, cutoff, or audio state\n"
    "  Chip/VIC-II:\n"
    "    vic       - VIC-II operations (use 'vic help')\n"
    "  Debugging:\n"
    "    watch [read|write|both] [addr|start-end] - Manage watchpoints\n"
    "    a <addr> [mnemonic] - Assemble 6502 instruction(s) into memory\n"
    "    d [addr] [count] - Disassemble instructions from PC, last address, or address\n"
    "    bp        - Manage breakpoints (set / clear / list)\n"
    "    log <type> <enable|disable|status> - control or query per-component logging\n"
    "    exportdisasm <addr> <count|endaddr> <file> - Export disassembly to file\n"
    "  Drives and IEC Bus:\n"
    "    drive     - Drive status and control\n"
    "    iec       - IEC bus lines & protocol\n"
    "  Hardware/Datasette:\n"
    "    tape [count] - Show current tape position and upcoming pulses\n"
    "  Hardware/Interrupts:\n"
    "    irq       - Manipulate or inspect interrupt sources/line behavior\n"
    "  Hardware/REU:\n"
    "    reu       - REU status, registers, and RAM dump\n"
    "  Memory:\n"
    "    ed <addr> <byte> - Direct RAM edit bypassing bus/PLA\n"
    "    e <addr> <value> - Edit memory\n"
    "    m <addr> [count] - Hex dump memory\n"
    "  System:\n"
    "    reset [warm|cold] - Reset the computer\n";

TEST(MLMonitorLines, WordsBuiltInsAndErrors) {
    MLMonitor monitor;
    monitor.registerCommand(std::make_unique<ThrowingCommand>());
    // "Test" sorts after "System", so the extra block can simply be appended to the listing.
    const std::string listing = std::string(kListing) + "  Test:\n    boom - fails\n";
    struct Case {
        const char* line;
        std::string output;
        bool activeAfter;
    };
    // The command word is matched without regard to case and reported in lower case, so "FOO"
    // comes back as "foo". "help out" is unknown because "out" is handled by the monitor itself
    // and is not a registered command. Surplus words, as in "q extra", are ignored.
    const std::vector<Case> cases = {
        {"", "", true},
        {"   \t ", "", true},
        {"HELP", listing, true},
        {"?", listing, true},
        {"h", listing, true},
        {"help out", "Unknown command: out\n", true},
        {"help BP extra words", monitor.findCommand("bp")->help(), true},
        {"help t", monitor.findCommand("t")->help() + "\n", true},  // its help has no final newline
        {"help zz", "Unknown command: zz\n", true},
        {"FOO bar", "Unknown command: foo\n", true},
        {"boom", "partial ff\nError executing command: exploded\n", true},
        {"boom int", "partial ff\nError executing command: unknown exception\n", true},
        {"out", "Usage:\n  out on <file>\n  out off\n  out status\n", true},
        {"capture STATUS", "Monitor output file is OFF\n", true},
        {"out sideways", "Unknown out command: sideways\n", true},
        {"q extra", "", false},
        {"Exit", "", false},
        {"quit", "", false},
    };
    // Taken before the first line runs, so each later comparison is with the state the test
    // started from and not with what an earlier row left.
    std::streambuf* const original = std::cout.rdbuf();
    const std::ios::fmtflags flags = std::cout.flags();
    for (const Case& c : cases) {
        // Set again for each row, because the quitting words clear it and the next row would
        // otherwise start inactive.
        monitor.active = true;
        EXPECT_EQ(monitor.executeCommand(c.line), c.output) << c.line;
        EXPECT_EQ(monitor.active, c.activeAfter) << c.line;
        // Capture and any format a command set end with the line, also when it failed.
        EXPECT_EQ(std::cout.rdbuf(), original) << c.line;
        EXPECT_EQ(std::cout.flags(), flags) << c.line;
        EXPECT_EQ(std::cout.fill(), ' ') << c.line;
    }
}

TEST(MLMonitorLines, CommandsAddedLaterJoinTheListingInPlace) {
    MLMonitor monitor;
    monitor.registerCommand(std::make_unique<NamedCommand>("cpu", "CPU/Execution"));
    monitor.registerCommand(std::make_unique<NamedCommand>("cart", "Cartridge"));
    monitor.registerCommand(std::make_unique<NamedCommand>("zzz", "Debugging"));
    const std::string listing = monitor.executeCommand("help");
    // The replaced "cpu" still stands between "n" and "g": its place follows from the word, not
    // from the time of registration.
    EXPECT_NE(listing.find("    n         - Step over subroutine\n    cpu - added later\n    g [addr]"),
              std::string::npos)
        << listing;
    // "CPU/Execution" sorts before "Cartridge" (byte order), and an unlisted word goes last in its block.
    EXPECT_LT(listing.find("  CPU/Execution:"), listing.find("  Cartridge:"));
    EXPECT_NE(listing.find("exportdisasm <addr> <count|endaddr> <file> - Export disassembly to file\n    zzz"),
              std::string::npos);
    EXPECT_EQ(monitor.executeCommand("CPU"), "cpu ran\n");
    // Registering a word again replaces the command.
    monitor.registerCommand(std::make_unique<NamedCommand>("cpu", "Other"));
    EXPECT_EQ(monitor.executeCommand("help cpu"), "cpu help\n");
    // The category comes from the new command, so the word moves to a block of its own.
    EXPECT_NE(monitor.executeCommand("help").find("  Other:\n    cpu - added later\n"), std::string::npos);
}

TEST(MLMonitorCapture, FileRecordsEachExchangeAndAppendsAcrossRuns) {
    ScratchDir scratch;
    // "out on" without a name opens a relative path, so the test moves into the scratch directory
    // to keep the file there. The old directory is put back before the scratch directory goes out
    // of scope; a failed EXPECT does not leave the test, so that line is still reached.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    // Each pass uses a new monitor on the same file, which shows that enabling the output appends
    // and does not truncate.
    for (int run = 0; run < 2; ++run) {
        MLMonitor monitor;
        EXPECT_EQ(monitor.executeCommand("out on"), "Monitor output file enabled: mlmonitor_output.txt\n");
        EXPECT_EQ(monitor.executeCommand("out status"), "Monitor output file is ON: mlmonitor_output.txt\n");
        EXPECT_EQ(monitor.executeCommand("help nothing"), "Unknown command: nothing\n");
        EXPECT_EQ(monitor.executeCommand(""), "");
        EXPECT_EQ(monitor.executeCommand("help t"), monitor.findCommand("t")->help() + "\n");
        EXPECT_EQ(monitor.executeCommand("out off"), "Monitor output file disabled: mlmonitor_output.txt\n");
        // Runs after "out off", so it must not appear in the file.
        EXPECT_EQ(monitor.executeCommand("help nothing"), "Unknown command: nothing\n");
    }
    std::filesystem::current_path(previous);
    // The temporary monitor lives until the end of this statement, and help() returns a string by
    // value, so the text outlives it.
    const std::string helpT = MLMonitor().findCommand("t")->help();
    // An exchange is recorded as "> ", the line, its output and a blank line. "out on" is already
    // recorded, "out off" no longer is, and an empty line leaves only its prompt and the blank
    // line. The help of "t" lacks a final newline, so one is added before the blank line, giving
    // two after helpT.
    const std::string oneRun = "> out on\nMonitor output file enabled: mlmonitor_output.txt\n\n"
                               "> out status\nMonitor output file is ON: mlmonitor_output.txt\n\n"
                               "> help nothing\nUnknown command: nothing\n\n"
                               "> \n\n"
                               "> help t\n" + helpT + "\n\n";
    EXPECT_EQ(readWholeFile(scratch.file("mlmonitor_output.txt")), oneRun + oneRun);
}

TEST(MLMonitorCapture, UnopenablePathIsReportedAndCaptureStaysOff) {
    ScratchDir scratch;
    MLMonitor monitor;
    // The parent directories do not exist, and the monitor is expected not to create them, so
    // opening fails.
    const std::string path = scratch.file("missing/dir/out.txt");
    EXPECT_EQ(monitor.executeCommand("out on " + path), "Unable to open output file: " + path + "\n");
    EXPECT_FALSE(monitor.outputEnabled);
    EXPECT_EQ(monitor.executeCommand("out status"), "Monitor output file is OFF\n");
    // With no file open the message carries no name, unlike the one after a successful "out on".
    EXPECT_EQ(monitor.executeCommand("out off"), "Monitor output file disabled\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MLMonitorStores, WatchTestsAndMessages) {
    MLMonitor monitor;
    EXPECT_TRUE(monitor.takeMessages().empty());
    // The second argument is the value to compare with. Writing $0E again is no hit; $02 differs,
    // so it hits and becomes the new value, which is why the second $02 passes quietly.
    monitor.setWriteWatch(0xD020, 0x0E);
    EXPECT_FALSE(monitor.checkWriteWatch(0xD020, 0x0E));
    EXPECT_TRUE(monitor.checkWriteWatch(0xD020, 0x02));
    EXPECT_FALSE(monitor.checkWriteWatch(0xD020, 0x02));
    EXPECT_FALSE(monitor.checkWriteWatch(0xD021, 0x02));
    EXPECT_EQ(monitor.executeCommand("watch read $00AB"), "Read watchpoint set at $00AB\n");
    // A read watch compares no values: the same read hits twice and leaves two messages.
    EXPECT_TRUE(monitor.checkReadWatch(0x00AB, 0x5C));
    EXPECT_TRUE(monitor.checkReadWatch(0x00AB, 0x5C));
    EXPECT_FALSE(monitor.checkReadWatch(0x00AC, 0x5C));
    const std::vector<std::string> expected = {">>> Watchpoint hit at $d020: old=$0e new=$02",
                                               ">>> Read watchpoint hit at $00ab (value=$5c)",
                                               ">>> Read watchpoint hit at $00ab (value=$5c)"};
    // Taking the messages empties the queue, so the next call finds none. They come in the order
    // of the hits.
    EXPECT_EQ(monitor.takeMessages(), expected);
    EXPECT_TRUE(monitor.takeMessages().empty());

    // Removing an entry also clears its bit: no hit afterwards.
    EXPECT_EQ(monitor.executeCommand("watch clear $00AB"),
              "Read watchpoint cleared at $00AB\nNo watchpoint found at $00AB\n");
    EXPECT_FALSE(monitor.checkReadWatch(0x00AB, 0));
    // Without an address both kinds are cleared, and each write watch removed gets a line of its
    // own. The $D020 line is therefore gone when the command is repeated below.
    EXPECT_EQ(monitor.executeCommand("watch clear"), "All read watchpoints cleared.\n"
                                                     "Watchpoint cleared at $D020\nAll writeWatches cleared.\n");
    // $07 differs from the last value seen, $02, so this would hit if the watch were still set.
    EXPECT_FALSE(monitor.checkWriteWatch(0xD020, 0x07));
    EXPECT_EQ(monitor.executeCommand("watch clear"), "All read watchpoints cleared.\nAll writeWatches cleared.\n");

    // The two ends of the address space are where an index error or a wrap from $FFFF to $0000
    // would show.
    monitor.addBreakpoint(0xFFFF);
    monitor.addBreakpoint(0x0000);
    EXPECT_TRUE(monitor.hasBreakpoint(0xFFFF));
    EXPECT_FALSE(monitor.hasBreakpoint(0xFFFE));
    monitor.removeBreakpoint(0xFFFF);
    EXPECT_FALSE(monitor.hasBreakpoint(0xFFFF));
    // Removing one breakpoint must leave the other in place.
    EXPECT_TRUE(monitor.hasBreakpoint(0x0000));
    monitor.clearBreakpoints();
    EXPECT_FALSE(monitor.hasBreakpoint(0x0000));
    EXPECT_FALSE(monitor.hasAnyBreakpoint());
}

}  // namespace

/*
 * Feeds command lines to the machine-language monitor as a user would type them and compares the
 * printed text exactly, then looks at memory, the program counter or attached devices for the
 * effect. Usage and error expectations are built from the help text the command itself stores,
 * whose sizes and openings one test pins separately. Every test builds its own machine, but within
 * a test the lines share it, so their order matters: a plain d continues from an earlier start,
 * and banking set through the port lasts until it is set back. Exports and cartridge images go to
 * a scratch directory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/Cassette.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cpu/IRQLine.h"
#include "machine/MediaManager.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/FifoGuard.h"
#include "sound/SID.h"
#include "sound/SIDReports.h"
#include "monitor/AssembleCommand.h"
#include "monitor/MLMonitor.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// The result of the lookup is used directly, so the word must name a registered command.
std::string helpOf(MonitorMachine& m, const std::string& word) { return m.monitor().findCommand(word)->help(); }

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends untranslated for exact comparison. A file that cannot be opened
    // yields an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory under the system's temporary one, removed again at the end of the test.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory() {
        // The test name in the path keeps the tests of one run out of each other's files.
        path = std::filesystem::temp_directory_path() /
               ("brinvale-early-monitor-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an interrupted run left under the same name, so a test cannot read an
        // old export.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        // The overload taking an error code is used because a destructor must not throw; a failed
        // removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// The listing's headings in print order and the summary lines under each.
std::map<std::string, std::vector<std::string>> listingGroups(const std::string& listing,
                                                               std::vector<std::string>& headings) {
    // The map sorts its keys, so print order survives only in the separate headings vector.
    std::map<std::string, std::vector<std::string>> groups;
    std::istringstream in(listing);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        // The four-space test has to come first, because a summary line also starts with two
        // spaces and would otherwise be taken for a heading. Unindented lines, such as the title,
        // are skipped.
        if (line.rfind("    ", 0) == 0) {
            groups[current].push_back(line.substr(4));
        } else if (line.rfind("  ", 0) == 0) {
            // Drops the two leading spaces and the closing character. For "Memory" the line is 9
            // long, and the 6 characters from index 2 remain.
            current = line.substr(2, line.size() - 3);
            headings.push_back(current);
        }
    }
    return groups;
}

TEST(EarlyMonitorListing, ThirteenHeadingsAndTheEarlierSummaries) {
    MonitorMachine m;
    const std::string listing = m.run("help");
    ASSERT_EQ(listing.rfind("Available commands:\n", 0), 0u);
    std::vector<std::string> headings;
    const auto groups = listingGroups(listing, headings);
    const std::vector<std::string> expectedHeadings = {
        "CPU/Execution", "Cartridge",          "Chip/CIA",           "Chip/PlA",           "Chip/SID",
        "Chip/VIC-II",   "Debugging",          "Drives and IEC Bus", "Hardware/Datasette", "Hardware/Interrupts",
        "Hardware/REU",  "Memory",             "System"};
    // Comparing vectors checks the order of the headings as well as their names.
    EXPECT_EQ(headings, expectedHeadings);
    size_t summaries = 0;
    for (const auto& [heading, lines] : groups) summaries += lines.size();
    // The total catches a command added or lost under any heading, which the chosen summaries
    // below would miss.
    EXPECT_EQ(summaries, 25u);

    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"Debugging", "a         - Assemble mnemonic and operand into memory"},
        {"Debugging", "d <addr> [count] - Disassemble instructions starting at address"},
        {"Debugging", "exportdisasm <addr> <count|endaddr> <file> - Export disassembly to file"},
        {"CPU/Execution", "g [addr|force] - Start execution"},
        {"Memory", "m         - Hex dump memory"},
        {"Memory", "e         - Edit memory"},
        {"Memory", "ed        - Direct RAM edit (bypass bus/PLA; no I/O side effects)"},
        {"System", "reset     - Reset the computer (warm or cold)"},
        {"CPU/Execution", "cpu       - CPU commands (regs, irq, cycles, stack, jam)"},
        {"Hardware/Datasette", "tape      - Show current tape position and upcoming pulses"},
        {"Chip/SID", "sid       - Show SID registers, voices, or filter state"},
        {"Cartridge", "cart      - Cartridge commands (info, banks, map, switch)"},
    };
    for (const auto& [heading, summary] : earlier) {
        // at() throws if the heading is absent, so a misplaced command fails the test here instead
        // of being looked up in an empty list.
        const auto& lines = groups.at(heading);
        EXPECT_NE(std::find(lines.begin(), lines.end(), summary), lines.end()) << summary;
    }
    // Every spelling of the word lists alike.
    for (const char* word : {"HELP", "Help", "H", "?"}) EXPECT_EQ(m.run(word), listing) << word;
}

TEST(EarlyMonitorListing, HelpTextsAsStoredWithTheirSizes) {
    MonitorMachine m;
    struct HelpSize {
        const char* word;
        size_t size;
        bool endsWithLineFeed;
    };
    // Sizes are in bytes and pin the whole text cheaply: an edit anywhere that changes the length
    // shows up here, and the openings are compared further down.
    const std::vector<HelpSize> sizes = {{"a", 999, false},          {"d", 630, true},     {"exportdisasm", 629, true},
                                         {"g", 222, true},           {"ed", 385, true},    {"reset", 247, true},
                                         {"m", 63, false},           {"e", 41, false},
                                         {"cpu", 1366, true},        {"tape", 137, true},
                                         {"sid", 1122, true},        {"cart", 641, true}};
    for (const HelpSize& h : sizes) {
        const std::string text = helpOf(m, h.word);
        EXPECT_EQ(text.size(), h.size) << h.word;
        // The empty check guards back(), which is undefined on an empty string.
        EXPECT_EQ(!text.empty() && text.back() == '\n', h.endsWithLineFeed) << h.word;
        // The dispatcher adds a line feed only where the text lacks one; the word is lower-cased first.
        std::string upper = h.word;
        // The cast matters because toupper is undefined for a negative char value.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(m.run(std::string("help ") + upper), text + (h.endsWithLineFeed ? "" : "\n")) << h.word;
    }
    EXPECT_EQ(helpOf(m, "m"), "m <addr> [count]   - hex dump memory at $addr for [count] bytes");
    EXPECT_EQ(helpOf(m, "e"), "e <addr> [value]   - Edit memory at $addr");
    EXPECT_EQ(helpOf(m, "a").substr(0, 34), "a <address> <mnemonic> [operand]\n\n");
    EXPECT_EQ(helpOf(m, "g").substr(0, 35), "g                - Start execution\n");
}

TEST(EarlyMonitorCommands, AssembleLines) {
    MonitorMachine m;
    // A word is parsed as a whole: C00G is refused outright and not read as C00 with a stray
    // letter. The bad address is reported before the instruction is looked at.
    expectOutputs(m, {{"a", helpOf(m, "a") + "\n"},
                      {"a ?", helpOf(m, "a") + "\n"},
                      {"a zz", "Error executing command: 'zz' is not a number\n"},
                      {"a C00G LDA #$01", "Error executing command: 'C00G' is not a number\n"}});
    // An address without an instruction prints nothing and switches to assembly mode, which shows
    // as the address in the prompt.
    EXPECT_EQ(m.run("a C000"), "");
    EXPECT_EQ(m.monitor().prompt(), "C000 > ");
    // While assembling, even "exit" is assembler input.
    m.run("exit");
    EXPECT_TRUE(m.monitor().prompt() == "C000 > ");
    // A lone full stop is what leaves assembly mode and brings back the ordinary prompt.
    m.run(".");
    EXPECT_EQ(m.monitor().prompt(), "> ");
    // With the instruction on the same line, one command assembles it: LDA #$01 becomes A9 01 at
    // $C100.
    m.run("a C100 LDA #$01");
    EXPECT_EQ(m.memory().read(0xC100), 0xA9);
    EXPECT_EQ(m.memory().read(0xC101), 0x01);
    EXPECT_EQ(m.run("a C100 XYZ").rfind("Assembly error: ", 0), 0u);
}

TEST(EarlyMonitorCommands, DisassembleLines) {
    MonitorMachine m;
    // LDA #$01, STA $D020 and NOP, so the first listed instruction takes two bytes.
    m.poke(0xC000, {0xA9, 0x01, 0x8D, 0x20, 0xD0, 0xEA});
    // A count of 0 still lists one instruction, while a negative count lists none and prints just
    // the closing line feed.
    EXPECT_EQ(m.run("d C000 0"), "C000  A9 01     LDA #$01\n\n");
    EXPECT_EQ(m.run("d C000 -10"), "\n");
    // Nothing listed leaves the start for a plain d.
    EXPECT_EQ(m.run("d").substr(0, 24), "C000  A9 01     LDA #$01");
    const std::string failed = m.run("d zz");
    // Builds the full refusal around its reason, so the cases below differ only in why the word
    // was rejected.
    const auto refused = [&m](const std::string& why) {
        return "Error: Invalid address or value: " + why + ". Usage: " + helpOf(m, "d") + "\n";
    };
    EXPECT_EQ(failed, refused("'zz' is not a number"));
    const std::string notCount = " is not a count (decimal, 0x hexadecimal or 0 octal)";
    EXPECT_EQ(m.run("d C000 x"), refused("'x'" + notCount));
    EXPECT_EQ(m.run("d C000 2x"), refused("'2x'" + notCount)) << "not a count of 2";
    // Overflow has its own message; the number is not wrapped or clipped to a usable count.
    EXPECT_EQ(m.run("d C000 99999999999"), refused("'99999999999' is too large"));
    EXPECT_EQ(m.run("d 0x0C00x"), refused("'0x0C00x' is not a number"));
    // Past $FFFF the listing stops at the top of memory.
    const std::string top = m.run("d FFF0 100");
    EXPECT_NE(top.find("\nFFF"), std::string::npos);
    EXPECT_EQ(top.find("\n0000"), std::string::npos);
}

TEST(EarlyMonitorCommands, ExportDisassemblyLines) {
    MonitorMachine m;
    ScratchDirectory dir;
    const std::string out = dir.file("out.txt");
    const std::string help = helpOf(m, "exportdisasm");
    // Succeeds with an empty file. A count reserves three bytes per instruction, as the $C096
    // check below shows, so 2000 gives $F000 + 6000 = $10770, which wraps to $0770, below the
    // start.
    EXPECT_EQ(m.run("exportdisasm $F000 2000 " + out), "Disassembly exported to " + out + "\n");
    EXPECT_EQ(readFile(out), "");
    // A bare hexadecimal word is a count, which C200 cannot be.
    EXPECT_EQ(m.run("exportdisasm C000 C200 " + out),
              "Error: Invalid arguments: 'C200' is not a count (decimal, 0x hexadecimal or 0 octal). Usage:\n" + help + "\n");
    // The dollar sign marks the word as an end address, so the refusal speaks of a number and not
    // of a count.
    EXPECT_EQ(m.run("exportdisasm C000 $C2G0 " + out),
              "Error: Invalid arguments: '$C2G0' is not a number. Usage:\n" + help + "\n");
    EXPECT_EQ(m.run("exportdisasm"), "Error: Missing arguments.\n" + help + "\n");
    // A start and a count are not enough: without a file name this is refused like the bare
    // command.
    EXPECT_EQ(m.run("exportdisasm $C000 50"), "Error: Missing arguments.\n" + help + "\n");
    EXPECT_EQ(m.run("exportdisasm help"), help + "\n");

    // NOP is one byte long, so in this range every address gets its own line and the end of a
    // listing can be read off exactly.
    for (uint16_t a = 0xC000; a < 0xC100; ++a) m.memory().pokeRam(a, 0xEA);
    EXPECT_EQ(m.run("exportdisasm $C000 50 " + out), "Disassembly exported to " + out + "\n");
    const std::string listing = readFile(out);
    EXPECT_EQ(listing.rfind("C000  EA", 0), 0u);
    // A count of 50 becomes the inclusive end $C000 + 50 * 3 = $C096, so 151 NOPs are listed and
    // not 50. The count is an allowance of three bytes each, the longest 6502 instruction.
    EXPECT_NE(listing.find("\nC096  EA"), std::string::npos);
    EXPECT_EQ(listing.find("\nC097"), std::string::npos);
    EXPECT_EQ(m.run("exportdisasm $C000 $C003 " + out), "Disassembly exported to " + out + "\n");
    const std::string shortListing = readFile(out);
    // The end address is included, so $C000 to $C003 gives four lines. That there are no more also
    // shows the longer export was overwritten, not appended to.
    EXPECT_EQ(std::count(shortListing.begin(), shortListing.end(), '\n'), 4);
    // An end address past $FFFF wraps modulo 65536 as every monitor address does.
    EXPECT_EQ(m.run("exportdisasm $C000 $1C003 " + out), "Disassembly exported to " + out + "\n");
    EXPECT_EQ(readFile(out), shortListing);
}

TEST(EarlyMonitorCommands, ExportDisassemblyFailuresAreReported) {
    MonitorMachine m;
    ScratchDirectory dir;
    // The parent directory does not exist, and the export must report that without creating it or
    // the file.
    const std::string missing = dir.file("nowhere/out.txt");
    EXPECT_EQ(m.run("exportdisasm $C000 50 " + missing),
              "Error: Could not open file " + missing + " for writing.\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // On Linux this device opens normally but fails writes for lack of space, so the error shows
    // up only once data is written out. Systems without it skip the case.
    if (std::filesystem::exists("/dev/full")) {
        const std::string text = m.run("exportdisasm $C000 50 /dev/full");
        EXPECT_EQ(text, "Error: Could not write file /dev/full.\n");
        EXPECT_EQ(text.find("Disassembly exported to"), std::string::npos);
    }
    // A directory or a FIFO is refused before it is opened (a FIFO would hold the monitor).
    const std::string folder = dir.file("folder.txt");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(m.run("exportdisasm $C000 50 " + folder), "Error: Disassembly file " + folder + " is a directory\n");
    FifoGuard fifo(dir.file("fifo.txt"));
    // The inner expectation checks the message, the outer one that the export did not open the
    // FIFO.
    EXPECT_FALSE(fifo.opened(FifoGuard::Step::Writes, [&] {
        EXPECT_EQ(m.run("exportdisasm $C000 50 " + fifo.path()),
                  "Error: Disassembly file " + fifo.path() + " is not a regular file (a FIFO)\n");
    }));
}

TEST(EarlyMonitorCommands, GoLines) {
    MonitorMachine m;
    const std::string help = helpOf(m, "g");
    const std::string warning =
        "WARNING: monitor IRQ source is still forced active.\n"
        "This can cause an IRQ storm, fast cursor flashing, and slow BASIC input.\n\n"
        "Use:\n  irq clear\n  g\n\nOr run anyway with:\n  g force\n";
    // Set by hand so the refused lines can be seen to leave the monitor active and the program
    // counter alone.
    m.monitor().active = true;
    const uint16_t pc = m.cpu().pc;
    expectOutputs(m, {{"g C000 D000", "Usage:\n" + help},
                      {"g help", "Usage:\n" + help},
                      {"g 1 2 3", "Usage:\n" + help},
                      {"g zz", "Invalid argument: zz\nUsage:\n" + help}});
    EXPECT_TRUE(m.monitor().active);
    EXPECT_EQ(m.cpu().pc, pc);

    // While the monitor's own interrupt source is raised, g only warns. An address on the line is
    // not taken over either, which the unchanged program counter shows.
    m.parts().irqLine->raise(IrqSource::Monitor);
    EXPECT_EQ(m.run("g"), warning);
    EXPECT_EQ(m.run("g C000"), warning);
    EXPECT_TRUE(m.monitor().active);
    EXPECT_EQ(m.cpu().pc, pc);
    for (const char* line : {"g force", "g !", "g force force"}) {
        // A successful g clears the flag, so it is set again for each spelling; otherwise the
        // later ones would pass without doing anything.
        m.monitor().active = true;
        EXPECT_EQ(m.run(line), "") << line;
        EXPECT_FALSE(m.monitor().active) << line;
    }
    m.monitor().active = true;
    // The force mark also works after an address, and then the program counter does move.
    EXPECT_EQ(m.run("g C000 !"), "");
    EXPECT_FALSE(m.monitor().active);
    EXPECT_EQ(m.cpu().pc, 0xC000);

    // With the source cleared, an address alone is enough again and needs no force word.
    m.parts().irqLine->clear(IrqSource::Monitor);
    m.monitor().active = true;
    EXPECT_EQ(m.run("g $C123"), "");
    EXPECT_FALSE(m.monitor().active);
    EXPECT_EQ(m.cpu().pc, 0xC123);
}

TEST(EarlyMonitorCommands, MemoryDumpLines) {
    MonitorMachine m;
    for (int i = 0; i < 32; ++i) m.memory().pokeRam(uint16_t(0xC000 + i), uint8_t(0x41 + i));
    // Placed at $0008 because the second row of the dump from $FFF8 reads there after wrapping.
    for (int i = 0; i < 8; ++i) m.memory().pokeRam(uint16_t(0x0008 + i), uint8_t(0xAA + i));
    const std::string help = helpOf(m, "m");
    EXPECT_EQ(m.run("m C000"),
              "c000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n");
    // The count is decimal: 20 bytes make a full row of 16 and a row of 4. The 36 spaces stand for
    // the 12 missing cells of three characters, keeping the text column aligned.
    EXPECT_EQ(m.run("m C000 20"),
              "c000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
              "c010: 51 52 53 54 " + std::string(36, ' ') + " QRST\n");
    const std::string wrapped = m.run("m FFF8 32");
    const size_t second = wrapped.find('\n') + 1;
    // The row label keeps counting to 10008 although the bytes come from $0008, so the label is
    // five digits wide here.
    EXPECT_EQ(wrapped.substr(second, 30), "10008: aa ab ac ad ae af b0 b1");
    // Zero and negative counts print nothing at all, whereas a count above 65536 is refused with a
    // message of its own.
    expectOutputs(m, {{"m C000 0", ""},
                      {"m C000 -1", ""},
                      {"m", "Usage: " + help + "\n"},
                      {"m ?", "Usage: " + help + "\n"},
                      {"m zz", "Error: Invalid address or count: 'zz' is not a number. Usage: " + help + "\n"},
                      {"m 0x04zz 16", "Error: Invalid address or count: '0x04zz' is not a number. Usage: " + help + "\n"},
                      {"m C000 x", "Error: Invalid address or count: 'x' is not a decimal number. Usage: " + help + "\n"},
                      {"m C000 16x", "Error: Invalid address or count: '16x' is not a decimal number. Usage: " + help + "\n"},
                      {"m 0 2000000000", "Invalid count. Maximum supported count is 65536.\n"},
                      {"m 0 65537", "Invalid count. Maximum supported count is 65536.\n"}});
    // The largest accepted count covers the whole address space: 65536 / 16 = 4096 rows.
    const std::string full = m.run("m 0 65536");
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 4096);
}

TEST(EarlyMonitorCommands, EditLines) {
    MonitorMachine m;
    const std::string eHelp = helpOf(m, "e");
    const std::string edHelp = helpOf(m, "ed");
    expectOutputs(m, {{"e C000 300", ""},
                      {"e C001 10", ""},
                      {"e C002 1F", ""},
                      {"e C000", "Usage: " + eHelp + "\n"},
                      {"e ? 1", "Usage: " + eHelp + "\n"},
                      {"e zz 1", "Error: Invalid address or value: 'zz' is not a number. Usage: " + eHelp + "\n"},
                      {"e C003 1G", "Error: Invalid address or value: '1G' is not a number. Usage: " + eHelp + "\n"},
                      {"ed C000", "Usage: " + edHelp + "\n"},
                      {"ed C000 zz", "Error: Invalid address or value: 'zz' is not a number. Usage: " + edHelp + "\n"}});
    // Values made of digits alone are decimal and only the low byte is stored: 300 is $12C, which
    // leaves $2C. By the same rule 10 gives $0A, while 1F can only be hexadecimal.
    EXPECT_EQ(m.memory().read(0xC000), 0x2C);
    EXPECT_EQ(m.memory().read(0xC001), 0x0A);
    EXPECT_EQ(m.memory().read(0xC002), 0x1F);

    // With I/O banked in, e reaches the border register; ed reaches it whatever the banking.
    EXPECT_EQ(m.run("e D020 1"), "");
    // The border colour has four bits, so the upper ones are masked off before comparing.
    EXPECT_EQ(m.memory().read(0xD020) & 0x0F, 1);
    m.memory().write(0x0001, 0x34);  // all RAM: the processor no longer sees I/O
    EXPECT_EQ(m.run("ed D020 5"), "");
    // I/O has to be banked in again before the read, or it would return the RAM beneath and not
    // the register ed changed.
    m.memory().write(0x0001, 0x37);
    EXPECT_EQ(m.memory().read(0xD020) & 0x0F, 5);

    const uint8_t basic = m.memory().read(0xA000);
    // The byte goes into the RAM under BASIC, so a read through the bus still returns the ROM's
    // value.
    EXPECT_EQ(m.run("ed A000 1"), "");
    EXPECT_EQ(m.memory().ram[0xA000], 1);
    EXPECT_EQ(m.memory().read(0xA000), basic);
}

TEST(EarlyMonitorCommands, ResetLinesAreSilentAndOnlyExactColdIsCold) {
    MonitorMachine m;
    ASSERT_FALSE(m.memory().basicRom.empty());
    const uint8_t original = m.memory().basicRom[0];
    // A cold reset loads the ROMs again; a warm one leaves them alone.
    for (const char* line : {"reset", "reset warm", "reset foo", "reset COLD"}) {
        // The flipped byte is a marker that always differs from the original, so its survival
        // proves the ROM was not loaded again.
        m.memory().basicRom[0] = uint8_t(original ^ 0xFF);
        EXPECT_EQ(m.run(line), "") << line;
        EXPECT_EQ(m.memory().basicRom[0], uint8_t(original ^ 0xFF)) << line;
        // Matching the vector at $FFFC shows that a reset did take place, since the line prints
        // nothing.
        EXPECT_EQ(m.cpu().pc, m.memory().read16(0xFFFC)) << line;
    }
    EXPECT_EQ(m.run("reset cold"), "");
    EXPECT_EQ(m.memory().basicRom[0], original);
    // The command word is accepted in capitals, unlike the argument: COLD above counted as warm.
    EXPECT_EQ(m.run("RESET ?"), helpOf(m, "reset") + "\n");
}

TEST(EarlyMonitorCommands, CpuLinesWithTheEarlierTexts) {
    MonitorMachine m;
    const std::string help = helpOf(m, "cpu");
    ASSERT_EQ(help.rfind("CPU commands\n Usage:\n  cpu addr ", 0), 0u);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 22);
    EXPECT_NE(help.find("  cpu micro [status|on|off]     - Show or change experimental CPU micro-op execution\n"),
              std::string::npos);
    // The stored help already ends in a line feed, so most of these replies finish with a blank
    // line. A wrong word after micro or busarb prints the help without that extra one.
    expectOutputs(m, {{"cpu", help + "\n"},
                      {"cpu help", "Usage:\n" + help + "\n"},
                      {"cpu foo", "Unknown cpu subcommand: foo\n" + help + "\n"},
                      {"cpu micro bogus", help},
                      {"cpu busarb bogus", help},
                      {"cpu pc", "Usage: cpu pc <addr>\n"},
                      {"cpu pc $C000", "PC set to $C000\n"},
                      {"cpu stack x", "Invalid count: x. Usage: cpu stack [count]\n"}});
    EXPECT_EQ(m.cpu().pc, 0xC000);
}

TEST(EarlyMonitorCommands, TapeLinesWithoutLimitsOrHelpWord) {
    MonitorMachine m;
    const Cassette* cassette = m.backend().cassette;
    ASSERT_NE(cassette, nullptr);
    // Everything after tape is read as a number, so even help is refused. 4294967296 is 2^32 and
    // counts as too large, while a negative count lifts the limit, as INT_MAX does.
    expectOutputs(m, {{"tape help", "Invalid argument: 'help' is not a number\n"},
                      {"tape ?", "Invalid argument: '?' is not a number\n"},
                      {"tape 4294967296", "Invalid argument: '4294967296' is too large\n"},
                      {"tape", cassette->describe(8)},
                      {"tape 0", cassette->describe(0)},
                      {"tape 3x", "Invalid argument: '3x' is not a number\n"},
                      {"tape -1", cassette->describe(INT_MAX)}});
    // Clears only the monitor's pointer; the command has to check it each time and report the
    // missing device.
    m.backend().cassette = nullptr;
    EXPECT_EQ(m.run("tape"), "CASSETTE not attached\n");
}

TEST(EarlyMonitorCommands, SidLinesShowHelpForUnknownWords) {
    MonitorMachine m;
    SID* sid = m.backend().sid;
    ASSERT_NE(sid, nullptr);
    const std::string help = helpOf(m, "sid");
    // The expected reports are taken from the SID before any of the lines run, so the reset comes
    // last, where it cannot change statistics still to be compared.
    expectOutputs(m, {{"sid", help},
                      {"sid help", help},
                      {"sid ? x", help},
                      {"sid bogus", help},
                      {"sid ALL", help},
                      {"sid all", SIDReports::describeFilter(*sid, "all")},
                      {"sid voice2", SIDReports::describeFilter(*sid, "voice2")},
                      {"sid cutoff", SIDReports::describeCutoffTable(*sid)},
                      {"sid audio", SIDReports::describeAudio(*sid)},
                      {"sid audio bogus", SIDReports::describeAudio(*sid)},
                      {"sid audio reset", "SID audio stats reset.\n"}});
    // Without a SID the reports are refused, but the audio reset still answers and an unknown word
    // still shows the help.
    m.backend().sid = nullptr;
    expectOutputs(m, {{"sid filter", "SID not attached\n"},
                      {"sid audio", "SID not attached\n"},
                      {"sid audio reset", "SID audio stats reset.\n"},
                      {"sid nothing", help}});
}

void plugCartridge(MonitorMachine& m, const std::string& path, const CrtWriter& writer) {
    writer.writeTo(path);
    MediaManager& media = *m.parts().mediaManager;
    // The path must be set first, because attachCartridge takes no argument.
    media.cartridgePath = path;
    media.attachCartridge();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(media.cartridgeAttached);
}

TEST(EarlyMonitorCommands, CartLinesOnSixteenKilobytes) {
    MonitorMachine m;
    ScratchDirectory dir;
    const std::string help = helpOf(m, "cart");
    // Help is available without a cartridge, while a subcommand that needs one reports the lack.
    expectOutputs(m, {{"cart info", "Error: No cartridge loaded.\n"}, {"cart", help + "\n"}});
    // Two 8 KB chips with both lines low give 16K wiring. They share bank number 0, which is why
    // one bank is counted below while two chips are listed, both active.
    plugCartridge(m, dir.file("sixteen.crt"),
                  CrtWriter().lines(0, 0).chip(0, 0x8000, CrtWriter::pattern(8192, 0x44))
                      .chip(0, 0xA000, CrtWriter::pattern(8192, 0x55)));
    // Subcommands are case-sensitive, and an unknown one prints nothing, unlike the bare word,
    // which shows the help. A 0x prefix with no digits after it is not a bank number.
    expectOutputs(m, {{"cart", help + "\n"},
                      {"cart ?", help + "\n"},
                      {"cart foo", ""},
                      {"cart INFO", ""},
                      {"cart info", "Cartridge: Generic 8K/16K (16 KB)\nWiring mode:   Cartridge wiring mode: 16K\n"
                                    "GAME=0 EXROM=0 Current bank=0\n"},
                      {"cart banks", "Banks found: 1\n"
                                     "  Bank 0 | LoadAddr=$8000 | Size=8 KB  <-- Active\n"
                                     "  Bank 0 | LoadAddr=$a000 | Size=8 KB  <-- Active\n"},
                      {"cart map", "Cartridge memory map:\n"
                                   "  $8000-$9FFF -> Cartridge LO (bank 0)\n"
                                   "  $A000-$BFFF -> Cartridge HI (bank 0)\n"},
                      {"cart switch", "Usage: cart switch <bank>\n"},
                      {"cart switch x", "Error: invalid bank number 'x'.\n"},
                      {"cart switch 0x", "Error: invalid bank number '0x'.\n"}});
    // Unloading drops every attachment flag, so the mapper no longer answers; the object stays.
    EXPECT_EQ(m.run("cart unload"), "Cartridge unloaded.\n");
    EXPECT_FALSE(m.parts().mediaManager->cartridgeAttached);
    EXPECT_FALSE(m.parts().pla->cartridgeAttached);
    EXPECT_EQ(m.run("cart banks"), "Error: No cartridge loaded.\n");
}

TEST(EarlyMonitorCommands, CartSwitchTakesTheLowByteAndEchoesTheNumber) {
    MonitorMachine m;
    ScratchDirectory dir;
    CrtWriter writer = CrtWriter().hardwareType(19).lines(0, 1);
    // Banks 0 to 3 each get a chip at the same address, so the bank reached by the switch below
    // really exists.
    for (uint16_t bank = 0; bank < 4; ++bank) writer.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(0x10 + bank)));
    plugCartridge(m, dir.file("banks.crt"), writer);
    // 259 is $103, whose low byte selects bank 3, while the message repeats the number as typed.
    EXPECT_EQ(m.run("cart switch 259"), "Switched to bank 259.\n");
    EXPECT_EQ(m.parts().cartridge->currentBank, 3);
}

}  // namespace

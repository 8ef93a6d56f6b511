/*
 * Runs the monitor's d, exportdisasm and a commands as typed lines and compares their printed
 * text, the files they write and the memory they change. Each test keeps one machine throughout,
 * so the order of its lines matters: d continues where the last listing stopped, and interactive
 * assembly moves on from the address the previous line left. Refused lines are mixed in with good
 * ones to show that they leave this state, the memory and the files alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "diagnostics/ScratchDir.h"
#include "monitor/AssembleCommand.h"
#include "monitor/DisassembleCommand.h"
#include "monitor/ExportDisassemblyCommand.h"
#include "monitor/OpcodeTable.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A NOP is one byte long, so in a filled area the number of listed lines equals the number of
// bytes covered, and the expected counts below can be worked out from addresses.
void fillNops(MonitorMachine& m, uint16_t start, int count) {
    for (int i = 0; i < count; ++i) m.memory().pokeRam(uint16_t(start + i), 0xEA);
}

TEST(DisassembleCommand, ListsContinuesAndCounts) {
    MonitorMachine m;
    m.poke(0xC000, {0xA9, 0x01, 0x8D, 0x20, 0xD0});
    fillNops(m, 0xC005, 0x100);
    m.backend().setPC(0xC002);
    // The first plain d lists from the program counter, 60 bytes.
    std::vector<std::string> lines = linesOf(m.run("d"));
    // The span is added to the start and the end is inclusive: $C002 + 60 = $C03E is the last
    // address listed, and the next plain d begins at $C03F.
    EXPECT_EQ(lines.front(), "C002  8D 20 D0  STA $D020");
    // The output ends with an empty line, so the last instruction is the line before it.
    EXPECT_EQ(lines[lines.size() - 2], "C03E  EA        NOP ");
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(linesOf(m.run("d")).front(), "C03F  EA        NOP ");

    // A count stands for three bytes each. Count 1 from $C000 reaches $C003, which is inside the
    // STA at $C002, so two instructions are listed.
    EXPECT_EQ(m.run("d C000 1"), "C000  A9 01     LDA #$01\nC002  8D 20 D0  STA $D020\n\n");
    EXPECT_EQ(m.run("d C000 0"), "Invalid count. Count must be greater than 0.\n");
    const std::string usage = "\nUsage: d [address] [count]\n";
    const std::string notCount = "' is not a count (decimal, 0x hexadecimal or 0 octal)";
    EXPECT_EQ(m.run("d C000 zz"), "Error: invalid address or count: 'zz" + notCount + usage);
    // A word is read whole or refused, and a refused line lists nothing and keeps the continuation.
    EXPECT_EQ(m.run("d C000 2x"), "Error: invalid address or count: '2x" + notCount + usage);
    EXPECT_EQ(m.run("d 0x0C0G"), "Error: invalid address or count: '0x0C0G' is not a number" + usage);
    // The listing of d C000 1 ended after $C004, and the refused lines since then have not moved
    // the continuation from $C005.
    EXPECT_EQ(linesOf(m.run("d")).front(), "C005  EA        NOP ");
    EXPECT_EQ(linesOf(m.run("d C005 0x10")).size(), 49u + 1);  // a 48-byte span of NOPs, then the empty line
    // The leading zero makes 010 octal, so the count is 8, the span 24 bytes, and 25 NOPs are
    // listed because the end is inclusive.
    EXPECT_EQ(linesOf(m.run("d C005 010")).size(), 25u + 1);
    EXPECT_EQ(m.run("d help"), DisassembleCommand().help() + "\n");

    // At the top of memory the listing ends with the instruction that reaches $FFFF.
    lines = linesOf(m.run("d $FFF0"));
    ASSERT_GE(lines.size(), 2u);
    const std::string& last = lines[lines.size() - 2];
    const uint16_t lastAddress = uint16_t(std::stoul(last.substr(0, 4), nullptr, 16));
    // The bytes here come from the machine's memory and not from the test, so the last line's
    // length is looked up by its opcode instead of being written down as a fixed text.
    const int length = opcodeTable()[m.memory().read(lastAddress)].length;
    EXPECT_GE(lastAddress + length - 1, 0xFFFF) << last;
}

TEST(ExportDisassemblyCommand, WritesListingsAndRefusesBadRequests) {
    MonitorMachine m;
    ScratchDir scratch;
    fillNops(m, 0xC000, 0x300);
    const std::string file = scratch.file("out.txt");
    const std::string usage = "Usage: exportdisasm <address> <count|endaddr> <file>\n";
    const std::string missing = "Error: missing arguments.\n" + usage;

    // A count of 50 covers 150 bytes, and $C000 + 150 = $C096 is included. Unlike d, the export
    // adds no empty line at the end.
    EXPECT_EQ(m.run("exportdisasm $C000 50 " + file), "Disassembly exported to " + file + "\n");
    std::vector<std::string> lines = linesOf(readWholeFile(file));
    EXPECT_EQ(lines.size(), 151u);  // the NOPs starting in $C000-$C096
    EXPECT_EQ(lines.back(), "C096  EA        NOP ");
    // Four digits without a prefix are read as a hexadecimal end address, as C200 is here and 1000
    // in the refusals below, while 50 is a decimal count.
    for (const char* request : {"$C000 $C200", "C000 C200", "$C000 0xC200"}) {
        EXPECT_EQ(m.run(std::string("exportdisasm ") + request + " " + file), "Disassembly exported to " + file + "\n");
        lines = linesOf(readWholeFile(file));  // replaced, not appended to
        EXPECT_EQ(lines.size(), 0x201u) << request;
        EXPECT_EQ(lines.back(), "C200  EA        NOP ") << request;
    }

    // An end address past $FFFF is taken modulo 65536, as `d` takes its address.
    EXPECT_EQ(m.run("exportdisasm $C000 $1C100 " + file), "Disassembly exported to " + file + "\n");
    lines = linesOf(readWholeFile(file));
    EXPECT_EQ(lines.size(), 0x101u);
    EXPECT_EQ(lines.back(), "C100  EA        NOP ");
    EXPECT_EQ(m.run("d $1C000 1").substr(0, 4), "C000");

    struct Refusal {
        std::string line;
        std::string output;
    };
    // Shared by the refusals that name a usable file, so that one check after the loop shows none
    // of them created it.
    const std::string other = scratch.file("never.txt");
    // $1C000 is reduced to $C000 before the comparison, which puts it below the start $C100. FF
    // has no prefix and only two digits, so it is taken for a count and refused.
    const std::vector<Refusal> refusals = {
        {"exportdisasm $C000 1000 " + other, "Error: end address is before start address.\n"},
        {"exportdisasm $C100 $1C000 " + other, "Error: end address is before start address.\n"},
        {"exportdisasm $C000 FF " + other,
         "Error: invalid arguments: 'FF' is not a count (decimal, 0x hexadecimal or 0 octal)\n" + usage},
        {"exportdisasm zz 10 " + other, "Error: invalid arguments: 'zz' is not a number\n" + usage},
        {"exportdisasm $C000 $C2G0 " + other, "Error: invalid arguments: '$C2G0' is not a number\n" + usage},
        {"exportdisasm $C000 5x " + other,
         "Error: invalid arguments: '5x' is not a count (decimal, 0x hexadecimal or 0 octal)\n" + usage},
        {"exportdisasm $C000 0 " + other, "Error: count must be greater than 0.\n"},
        {"exportdisasm $C000 10", missing},
        {"exportdisasm", missing},
        {"exportdisasm ?", ExportDisassemblyCommand().help() + "\n"},
        {"exportdisasm $C000 10 " + scratch.file("no/such/dir.txt"),
         "Error: could not open file " + scratch.file("no/such/dir.txt") + " for writing.\n"},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(m.run(r.line), r.output) << r.line;
    EXPECT_FALSE(std::filesystem::exists(other));

    // A device that takes the open but not the bytes: the failure is reported, and the device stays.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(m.run("exportdisasm $C000 $C200 /dev/full"), "Error: could not write file /dev/full\n");
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

TEST(AssembleCommand, DirectAndInteractiveAssembly) {
    MonitorMachine m;
    m.poke(0xC000, {0x00, 0x00, 0x00});
    EXPECT_EQ(m.run("a $C000 LDA #$01"), "C000: A9 01    LDA #$01\n");
    EXPECT_EQ(m.memory().read(0xC000), 0xA9);
    EXPECT_EQ(m.memory().read(0xC001), 0x01);
    // Assembling a single line leaves the normal prompt; only a with an address alone starts the
    // interactive mode.
    EXPECT_EQ(m.monitor().prompt(), "> ");

    EXPECT_EQ(m.run("a $C000 LDA #10"),
              "Assembly error: Error parsing line 'LDA #10': Unsupported operand format: #10\n");
    EXPECT_EQ(m.run("a $C000 lda $1234,x"), "C000: BD 34 12    lda $1234,x\n");
    // The offset would be $C082 - $C002 = $80, one more than a relative branch can reach.
    EXPECT_EQ(m.run("a $C000 BNE $C082"), "Assembly error: Branch target out of range:  $C082\n");
    EXPECT_EQ(m.memory().read(0xC000), 0xBD);  // the failed lines wrote nothing
    EXPECT_EQ(m.run("a zz LDA #$01"), "Invalid address: zz\nUsage: a <address> [mnemonic] [operand]\n");
    EXPECT_EQ(m.run("a"), AssembleCommand().help() + "\n");
    // Kept because the next line's operand byte wraps to $0000 and overwrites the port's direction
    // register. It is written back before the $A000 check, which depends on the memory mapping.
    const uint8_t direction = m.memory().port.direction;
    EXPECT_EQ(m.run("a $FFFF LDA #$01"), "FFFF: A9 01    LDA #$01\n");
    EXPECT_EQ(m.memory().ram[0xFFFF], 0xA9);  // beneath the KERNAL
    EXPECT_EQ(m.memory().port.direction, 0x01);  // the operand went to the processor port at $0000
    m.memory().write(0x0000, direction);
    // NOP assembles to $FA, not $EA, because the opcode lookup keeps the highest opcode of a
    // shared mnemonic and mode.
    EXPECT_EQ(m.run("a $A000 NOP"), "A000: FA    NOP\n");
    EXPECT_EQ(m.memory().ram[0xA000], 0xFA);
    // Reading still gives the BASIC ROM, so the assembled byte went to the RAM beneath it.
    EXPECT_EQ(m.memory().read(0xA000), m.memory().basicRom[0]);

    struct Step {
        const char* line;
        std::string output;
        const char* promptAfter;
    };
    // The steps build on one another. A failed line leaves the address where it was, and q and
    // help are taken for mnemonics instead of monitor commands while assembling. For the branch at
    // $C102 the offset is $C100 - $C104 = -4, or $FC.
    const std::vector<Step> steps = {
        {"a $C100", "Assembly started at $C100. Enter blank line or '.' to finish.\n", "C100 > "},
        {"lda #$01", "C100: A9 01    lda #$01\n", "C102 > "},
        {"XYZ", "Assembly error: Unsupported mnemonic/mode: XYZ (0)\n", "C102 > "},
        {"q", "Assembly error: Unsupported mnemonic/mode: Q (0)\n", "C102 > "},
        {"help", "Assembly error: Unsupported mnemonic/mode: HELP (0)\n", "C102 > "},
        {"  BNE $C100  ", "C102: D0 FC    BNE $C100\n", "C104 > "},
        {" . ", "Assembly ended.\n", "> "},
    };
    for (const Step& s : steps) {
        // Set before each line so that the check after it shows that the line, q included, did not
        // end the monitor.
        m.monitor().active = true;
        EXPECT_EQ(m.run(s.line), s.output) << s.line;
        EXPECT_EQ(m.monitor().prompt(), s.promptAfter) << s.line;
        EXPECT_TRUE(m.monitor().active) << s.line;
    }
    EXPECT_EQ(m.memory().read(0xC103), 0xFC);
}

}  // namespace

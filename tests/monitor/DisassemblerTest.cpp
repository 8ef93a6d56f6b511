/*
 * Checks that the monitor's disassembler prints listings which acme assembles back to the same
 * bytes, and pins the line layout, the behaviour at the top of memory and the opcode tables. In
 * the round trip, acme's image is poked into a machine, exported as a listing, translated to
 * acme's syntax and assembled again, and the two images are compared. The translation cuts the
 * printed line at fixed columns, so a change of layout breaks the round trip as well as the column
 * test. The remaining tests call the disassembler and its tables directly, without acme.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "monitor/Disassembler.h"
#include "monitor/OpcodeTable.h"
#include "tests/monitor/AcmeSupport.h"
#include "tests/monitor/InstructionForms.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// acme's 6510 names where they differ from the monitor's.
const std::map<std::string, std::string>& acmeToMonitorNames() {
    // No value appears twice, which lets acmeLineFromListing search the map backwards, from the
    // monitor's name to acme's.
    static const std::map<std::string, std::string> names = {
        {"asr", "ALR"}, {"sbx", "AXS"}, {"sha", "AHX"}, {"ane", "XAA"}, {"lxa", "LAX"}, {"jam", "KIL"}};
    return names;
}

// Names outside the map only change case, so lda gives LDA. Both lax and lxa come out as LAX,
// which is why the way back needs the operand to tell them apart.
std::string monitorName(const std::string& acmeName) {
    const auto found = acmeToMonitorNames().find(acmeName);
    if (found != acmeToMonitorNames().end()) return found->second;
    std::string upper = acmeName;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// One listing line turned back into acme's syntax: the mnemonic in acme's spelling (LAX # is lxa),
// the operand as printed, without the "A" of the accumulator forms.
std::string acmeLineFromListing(const std::string& line) {
    // The mnemonic starts at column 16: four address digits, two spaces, eight columns for up to
    // three bytes, two spaces. The operand starts at column 20. An implied instruction's line ends
    // with the blank after the mnemonic and is exactly 20 characters long, so its operand is
    // empty.
    const std::string mnemonic = line.substr(16, 3);
    std::string operand = line.size() > 20 ? line.substr(20) : "";
    std::string name;
    for (const auto& [acme, ours] : acmeToMonitorNames()) {
        // LAX turns into lxa only in front of a # operand. For LAX $3C the condition fails, name
        // stays empty and the mnemonic is lower-cased to lax below.
        if (ours == mnemonic && !(ours == "LAX" && operand.rfind("#", 0) != 0)) name = acme;
    }
    if (name.empty()) {
        for (char c : mnemonic) name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (operand == "A") operand.clear();
    return name + " " + operand;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One form can list several mnemonics that share an addressing mode, and each of them gets a line
// of its own.
SlotProgram formsProgram(const std::vector<InstructionForm>& forms) {
    SlotProgram program;
    for (const InstructionForm& form : forms) {
        for (const std::string& mnemonic : splitWords(form.mnemonics)) {
            char target[8];
            // The target is worked out before add() takes the slot it refers to. A distance of $40
            // suits a relative branch: counted from the end of the two-byte instruction it is $3E,
            // and the limit is $7F.
            std::snprintf(target, sizeof target, "%04X", unsigned(program.nextSlot() + 0x40));
            const std::string operand = operandFor(form.mode, "3C", "12F0", target);
            program.add(operand.empty() ? mnemonic : mnemonic + " " + operand);
        }
    }
    return program;
}

// acme assembles the forms into slots at $C000 of a machine; "exportdisasm" writes their listing,
// which fed back to acme gives the same bytes, and each slot's line names the mnemonic the source used.
void expectListingRoundTrips(const std::vector<InstructionForm>& forms) {
    ScratchDir scratch;
    const SlotProgram program = formsProgram(forms);
    const std::vector<uint8_t> image = acmeAssemble(scratch, program.source);
    // An empty image has to end the check here, because image.size() - 1 below would wrap round.
    ASSERT_FALSE(image.empty());
    MonitorMachine m;
    for (size_t i = 0; i < image.size(); ++i) m.memory().pokeRam(uint16_t(SlotProgram::base + i), image[i]);

    const std::string file = scratch.file("listing.txt");
    // The end address is inclusive, so an image of 8 bytes at $C000 ends at $C007.
    const std::string end = Disassembler::hexWord(unsigned(SlotProgram::base + image.size() - 1));
    ASSERT_EQ(m.run("exportdisasm $C000 $" + end + " " + file), "Disassembly exported to " + file + "\n");
    const std::string listing = readWholeFile(file);

    std::map<uint16_t, std::string> lineAt;
    std::string source = "* = $c000\n";
    for (const std::string& line : linesOf(listing)) {
        lineAt[uint16_t(std::stoul(line.substr(0, 4), nullptr, 16))] = line;
        source += acmeLineFromListing(line) + "\n";
    }
    for (size_t slot = 0; slot < program.lines.size(); ++slot) {
        // Slots are four bytes apart, so slot 3 is looked up at $C00C. A wrong instruction length
        // can carry the listing past the start of the next slot, and the lookup then finds no line
        // there.
        const uint16_t address = uint16_t(SlotProgram::base + 4 * slot);
        ASSERT_TRUE(lineAt.count(address)) << program.lines[slot];
        const std::string expected = monitorName(splitWords(program.lines[slot])[0]);
        EXPECT_EQ(lineAt[address].substr(16, 3), expected) << lineAt[address];
    }
    // The whole image is compared, so the bytes between an instruction and the next slot have to
    // survive the trip too.
    EXPECT_EQ(acmeAssemble(scratch, source), image) << listing;
}

TEST(Disassembler, DocumentedInstructionsRoundTripThroughAcme) {
    expectListingRoundTrips(documentedForms());
}

TEST(Disassembler, UndocumentedInstructionsRoundTripUnderAcmeNames) {
    expectListingRoundTrips(undocumentedForms());
}

// Opcodes acme never produces: each shares mnemonic, mode and length with the row acme does produce.
TEST(Disassembler, DuplicateRowsMatchTheirCanonicalRow) {
    struct Duplicates {
        uint8_t canonical;
        std::vector<uint8_t> others;
    };
    const std::vector<Duplicates> table = {
        {0xEA, {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}},
        {0x80, {0x82, 0x89, 0xC2, 0xE2}},
        {0x04, {0x44, 0x64}},
        {0x14, {0x34, 0x54, 0x74, 0xD4, 0xF4}},
        {0x1C, {0x3C, 0x5C, 0x7C, 0xDC, 0xFC}},
        {0x02, {0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}},
        {0xE9, {0xEB}},
        {0x0B, {0x2B}},
    };
    const auto& rows = opcodeTable();
    for (const Duplicates& group : table) {
        for (uint8_t opcode : group.others) {
            const OpcodeInfo& row = rows[opcode];
            const OpcodeInfo& canonical = rows[group.canonical];
            EXPECT_STREQ(row.mnemonic, canonical.mnemonic) << int(opcode);
            EXPECT_EQ(row.mode, canonical.mode) << int(opcode);
            EXPECT_EQ(row.length, canonical.length) << int(opcode);
        }
    }
    // The table is indexed by opcode, so a row out of place would describe another instruction.
    for (int opcode = 0; opcode < 256; ++opcode) EXPECT_EQ(rows[opcode].opcode, opcode);
}

TEST(Disassembler, LinesHaveFixedColumns) {
    struct Case {
        uint16_t pc;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // Branch targets count from the byte after the instruction: at $1000, $7F gives $1002 + $7F =
    // $1081 and $FE (-2) gives $1000 itself. At $0000, $80 (-128) wraps below zero to $FF82.
    const std::vector<Case> cases = {
        {0xC000, {0xA9, 0x01}, "C000  A9 01     LDA #$01"},
        {0xC002, {0xEA}, "C002  EA        NOP "},
        {0x1000, {0xD0, 0xFE}, "1000  D0 FE     BNE $1000"},
        {0x1000, {0xD0, 0x7F}, "1000  D0 7F     BNE $1081"},
        {0x0000, {0x10, 0x80}, "0000  10 80     BPL $FF82"},
        {0x2000, {0x6C, 0x34, 0x12}, "2000  6C 34 12  JMP ($1234)"},
        {0x2000, {0xA1, 0xFB}, "2000  A1 FB     LDA ($FB,X)"},
        {0x2000, {0xB1, 0xFB}, "2000  B1 FB     LDA ($FB),Y"},
        {0x2000, {0x0A}, "2000  0A        ASL A"},
        {0x2000, {0x02}, "2000  02        KIL "},
        {0x2000, {0xBE, 0x00, 0x01}, "2000  BE 00 01  LDX $0100,Y"},
        {0x2000, {0x96, 0x05}, "2000  96 05     STX $05,Y"},
        {0xFFFF, {0xAD, 0x34, 0x12}, "FFFF  AD 34 12  LDA $1234"},  // operand bytes wrap to $0000
    };
    for (const Case& c : cases) {
        RamBus bus;
        for (size_t i = 0; i < c.bytes.size(); ++i) bus.ram[uint16_t(c.pc + i)] = c.bytes[i];
        EXPECT_EQ(Disassembler::disassembleInstruction(c.pc, bus), c.line);
    }
    EXPECT_EQ(Disassembler::hexByte(5), "05");
    EXPECT_EQ(Disassembler::hexByte(0x1AB), "AB");
    EXPECT_EQ(Disassembler::hexWord(0xABC), "0ABC");
}

TEST(Disassembler, RangeListsWholeInstructionsAndStopsAtTheTopOfMemory) {
    RamBus bus;
    bus.load(0xC000, {0xA9, 0x01, 0x8D, 0x20, 0xD0});
    uint16_t next = 0;
    // The end address $C003 falls inside the STA at $C002, which is still listed whole, so next is
    // $C005 and not $C004.
    EXPECT_EQ(Disassembler::disassembleRange(0xC000, 0xC003, next, bus),
              "C000  A9 01     LDA #$01\nC002  8D 20 D0  STA $D020\n");
    EXPECT_EQ(next, 0xC005);

    bus.load(0xFFFE, {0xAD});
    EXPECT_EQ(Disassembler::disassembleRange(0xFFFE, 0xFFFF, next, bus), "FFFE  AD 00 00  LDA $0000\n");
    // Stepping over the last instruction would wrap past $FFFF, so next stays on that
    // instruction's own address.
    EXPECT_EQ(next, 0xFFFE);

    // An instruction ending exactly at $FFFF also ends the listing.
    bus.load(0xFFFD, {0xEA, 0xA9, 0x01});
    EXPECT_EQ(Disassembler::disassembleRange(0xFFFD, 0xFFFF, next, bus),
              "FFFD  EA        NOP \nFFFE  A9 01     LDA #$01\n");
    EXPECT_EQ(next, 0xFFFE);
}

TEST(OpcodeLookup, HighestOpcodeOfASharedKeyWins) {
    initOpcodeLookup();
    const OpcodeLookup& lookup = opcodeLookup();
    // The 256 opcodes less the 35 duplicates listed in the test above leave 221 distinct pairs of
    // mnemonic and mode.
    EXPECT_EQ(lookup.size(), 221u);
    struct Case {
        const char* mnemonic;
        AddressingMode mode;
        uint8_t opcode;
    };
    const std::vector<Case> cases = {
        {"NOP", AddressingMode::Implied, 0xFA},  {"NOP", AddressingMode::Immediate, 0xE2},
        {"NOP", AddressingMode::ZeroPage, 0x64}, {"NOP", AddressingMode::ZeroPageX, 0xF4},
        {"NOP", AddressingMode::AbsoluteX, 0xFC}, {"KIL", AddressingMode::Implied, 0xF2},
        {"SBC", AddressingMode::Immediate, 0xEB}, {"ANC", AddressingMode::Immediate, 0x2B},
        {"LDA", AddressingMode::Immediate, 0xA9},
    };
    for (const Case& c : cases) {
        const auto found = lookup.find(OpcodeKey{c.mnemonic, c.mode});
        ASSERT_NE(found, lookup.end()) << c.mnemonic;
        EXPECT_EQ(found->second, c.opcode) << c.mnemonic;
    }
}

}  // namespace

/*
 * Checks the monitor's assembler against two kinds of reference. For the documented forms, one
 * slot program is built as source text and assembled by acme, then the same lines go one at a time
 * through the monitor's "a" command and the two memory images are compared. The remaining tests
 * call the assembler directly with single lines and compare bytes, following addresses and exact
 * error texts with tables written by hand. Operand sizes, branch reach and wrap-around at $FFFF
 * are tested at their limits.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "monitor/Assembler.h"
#include "tests/monitor/AcmeSupport.h"
#include "tests/monitor/InstructionForms.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "monitor/Disassembler.h"

namespace {

std::string upperCase(std::string text) {
    // std::toupper is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every documented form, written once with zero-page operands at the top of the zero page and
// absolute ones at $0100 (the lowest address that is not zero page), once the other way round.
SlotProgram documentedProgram(const char* zp, const char* abs) {
    SlotProgram program;
    for (const InstructionForm& form : documentedForms()) {
        for (const std::string& mnemonic : splitWords(form.mnemonics)) {
            char target[8];
            // The slot is read before add() fills it, so it is the address of this very
            // instruction. A target $50 below it stays within a branch's reach: from $C000 it is
            // $BFB0, which is -$52 from the next instruction at $C002.
            std::snprintf(target, sizeof target, "%04X", unsigned(program.nextSlot() - 0x50));
            const std::string operand = operandFor(form.mode, zp, abs, target);
            // No trailing space when there is no operand: the test compares whole lines such as
            // "nop" and expects the monitor to echo them exactly.
            program.add(operand.empty() ? mnemonic : mnemonic + " " + operand);
        }
    }
    return program;
}

// "a $addr <line>" for every documented form writes acme's bytes.
TEST(Assembler, DocumentedFormsGiveAcmesBytesExceptTheLookupChoices) {
    struct Operands {
        const char* zp;
        const char* abs;
    };
    MonitorMachine m;
    // The two pairs meet at both edges: $FF is the last zero-page address and $0100 the first
    // beyond it, while $00 and $FFFF are the ends of memory.
    for (const Operands operands : {Operands{"FF", "0100"}, Operands{"00", "FFFF"}}) {
        ScratchDir scratch;
        const SlotProgram program = documentedProgram(operands.zp, operands.abs);
        std::vector<uint8_t> expected = acmeAssemble(scratch, program.source);
        ASSERT_FALSE(expected.empty());
        for (bool upper : {false, true}) {
            // The machine is shared by all passes, so the range is zeroed first. Bytes left by the
            // lower-case pass could otherwise hide a failure in the upper-case one, and the unused
            // bytes of a slot must be 0 as in acme's output.
            for (size_t i = 0; i < expected.size(); ++i) m.memory().pokeRam(uint16_t(SlotProgram::base + i), 0);
            for (size_t slot = 0; slot < program.lines.size(); ++slot) {
                const uint16_t address = uint16_t(SlotProgram::base + 4 * slot);
                std::string line = program.lines[slot];
                // acme writes the accumulator forms without the "A" the monitor asks for.
                if (line == "asl" || line == "lsr" || line == "rol" || line == "ror") line += " a";
                // Done after the " a" is appended, so the operand changes case as well: "asl"
                // becomes "ASL A".
                if (upper) line = upperCase(line);
                const std::string output = m.run("a $" + Disassembler::hexWord(address) + " " + line);
                EXPECT_EQ(output.substr(0, 6), Disassembler::hexWord(address) + ": ") << output;
                // The last line.size() + 4 characters are three spaces, the line and the newline,
                // so the echo must keep the case that was typed.
                EXPECT_EQ(output.substr(output.size() - line.size() - 4), "   " + line + "\n") << output;
            }
            std::vector<uint8_t> image(expected.size());
            for (size_t i = 0; i < image.size(); ++i) image[i] = m.memory().ram[SlotProgram::base + i];
            // The reverse map keeps the highest opcode: NOP is $FA, SBC # is $EB.
            for (size_t slot = 0; slot < program.lines.size(); ++slot) {
                const std::string& line = program.lines[slot];
                if (line == "nop" || line.rfind("sbc #", 0) == 0) {
                    EXPECT_EQ(image[4 * slot], line == "nop" ? 0xFA : 0xEB);
                    // Once the opcode has been checked, acme's takes its place so that the rest of
                    // the image can be compared whole. The operand byte of SBC # is left alone and
                    // still has to match.
                    image[4 * slot] = expected[4 * slot];
                }
            }
            EXPECT_EQ(image, expected) << "upper case: " << upper;
        }
    }
}

TEST(Assembler, ResultRecordsAddressesAndOpcode) {
    const AssembledInstruction result = Assembler().assembleLine("STA $D020", 0xC000);
    EXPECT_EQ(result.address, 0xC000);
    EXPECT_EQ(result.nextAddress, 0xC003);
    EXPECT_EQ(result.opcode, 0x8D);
    EXPECT_EQ(result.bytes, (std::vector<uint8_t>{0x8D, 0x20, 0xD0}));
}

TEST(Assembler, LinesAndTheirBytes) {
    struct Case {
        const char* line;
        uint16_t address;
        std::vector<uint8_t> bytes;
    };
    // Branch offsets count from the address after the two-byte instruction: $C010 - $C002 = $0E,
    // and $BF82 and $C081 are the furthest targets, at -128 and +127. From $FFF0 the count starts
    // at $FFF2, and $10 more wraps to $0002. An immediate value over $FF keeps its low byte, so
    // #$1234 gives $34.
    const std::vector<Case> cases = {
        {"LDA #$01", 0xC000, {0xA9, 0x01}},
        {"LDA #$1234", 0xC000, {0xA9, 0x34}},
        {"LDA $0012", 0xC000, {0xA5, 0x12}},  // the value decides, not the digits
        {"LDA $1234", 0xC000, {0xAD, 0x34, 0x12}},
        {"lda $1234,x", 0xC000, {0xBD, 0x34, 0x12}},
        {"LDA $12,x", 0xC000, {0xB5, 0x12}},
        {"LDX $12,y", 0xC000, {0xB6, 0x12}},
        {"STA ($FB),Y", 0xC000, {0x91, 0xFB}},
        {"sta ($fb),y", 0xC000, {0x91, 0xFB}},
        {"LDA ($FB,X)", 0xC000, {0xA1, 0xFB}},
        {"lda ($fb,x)", 0xC000, {0xA1, 0xFB}},
        {"LDA ( $FB ) , Y", 0xC000, {0xB1, 0xFB}},
        {"JMP ($1000)", 0xC000, {0x6C, 0x00, 0x10}},
        {"ASL A", 0xC000, {0x0A}},
        {"asl a", 0xC000, {0x0A}},
        {"LDA $5", 0xC000, {0xA5, 0x05}},
        {"NOP", 0xC000, {0xFA}},
        {"SBC #$10", 0xC000, {0xEB, 0x10}},
        {"BNE $C010", 0xC000, {0xD0, 0x0E}},
        {"BNE $C000", 0xC000, {0xD0, 0xFE}},
        {"BNE $BF82", 0xC000, {0xD0, 0x80}},
        {"BNE $C081", 0xC000, {0xD0, 0x7F}},
        {"BEQ $0010", 0x0000, {0xF0, 0x0E}},  // a target in the zero page is still a target
        {"BPL $0002", 0xFFF0, {0x10, 0x10}},  // forward across the top of memory
    };
    for (const Case& c : cases) {
        const AssembledInstruction result = Assembler().assembleLine(c.line, c.address);
        EXPECT_EQ(result.bytes, c.bytes) << c.line;
        EXPECT_EQ(result.nextAddress, uint16_t(c.address + c.bytes.size())) << c.line;
    }
    // The following address wraps at 16 bits: $FFFF + 2 is $0001.
    EXPECT_EQ(Assembler().assembleLine("LDA #$01", 0xFFFF).nextAddress, 0x0001);
}

TEST(Assembler, BadLinesRaiseTheirMessages) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Operand errors carry the "Error parsing line" prefix; a failed opcode lookup and a branch
    // out of reach do not. LDA $12,Y fails because LDA has no zero-page,Y form and the operand is
    // not widened to absolute. $C082 and $BF81 lie at +128 and -129 from $C002, one step past the
    // furthest targets accepted above.
    const std::vector<Case> cases = {
        {"LDA #10", "Error parsing line 'LDA #10': Unsupported operand format: #10"},
        {"LDA 10,X", "Error parsing line 'LDA 10,X': Unsupported operand format: 10,X"},
        {"LDA 1234", "Error parsing line 'LDA 1234': Unsupported operand format: 1234"},
        {"LDA #", "Error parsing line 'LDA #': Unsupported operand format: #"},
        {"LDA Q", "Error parsing line 'LDA Q': Unsupported operand format: Q"},
        {"LDA $G", "Error parsing line 'LDA $G': Unsupported operand format: $G"},
        {"LDA $", "Error parsing line 'LDA $': '' is not a hexadecimal number"},
        {"LDA #$", "Error parsing line 'LDA #$': '' is not a hexadecimal number"},
        {"LDA $123456789,X", "Error parsing line 'LDA $123456789,X': '123456789' is too large"},
        // An operand is read whole: never the number its first digits make.
        {"LDA #$1G", "Error parsing line 'LDA #$1G': '1G' is not a hexadecimal number"},
        {"LDA $C0GG", "Error parsing line 'LDA $C0GG': 'C0GG' is not a hexadecimal number"},
        {"LDA $12345", "Error parsing line 'LDA $12345': '12345' is too large"},
        {"LDA $-1", "Error parsing line 'LDA $-1': '-1' is not a hexadecimal number"},
        {"LDA $0x10", "Error parsing line 'LDA $0x10': '0x10' is not a hexadecimal number"},
        {"LDA ($1Z),Y", "Error parsing line 'LDA ($1Z),Y': '1Z' is not a hexadecimal number"},
        {"JMP ($10)", "Error parsing line 'JMP ($10)': Invalid absolute indirect operand: ($10)"},
        {"JMP (1000)", "Error parsing line 'JMP (1000)': Invalid indirect operand: (1000)"},
        {"LDA ($100),Y", "Error parsing line 'LDA ($100),Y': (zp),Y operand out of range: ($100),Y"},
        {"LDA ($100,X)", "Error parsing line 'LDA ($100,X)': (zp,X) operand out of range: ($100,X)"},
        {"LDA (FB),Y", "Error parsing line 'LDA (FB),Y': Invalid (zp),Y operand: (FB),Y"},
        {"LDA (FB,X)", "Error parsing line 'LDA (FB,X)': Invalid (zp,X) operand: (FB,X)"},
        {"ASL", "Unsupported mnemonic/mode: ASL (0)"},
        {"LDA $12,Y", "Unsupported mnemonic/mode: LDA (4)"},
        {"XYZ", "Unsupported mnemonic/mode: XYZ (0)"},
        {"", "Unsupported mnemonic/mode:  (0)"},
        {"BNE $C082", "Branch target out of range:  $C082"},
        {"BNE $BF81", "Branch target out of range:  $BF81"},
    };
    for (const Case& c : cases) {
        try {
            Assembler().assembleLine(c.line, 0xC000);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the other lines are still tried.
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace

/*
 * Holds the instruction set as text data and offers it in both directions: by opcode through an
 * array, and by mnemonic and addressing mode through a hash map. The array is a compile-time
 * constant, ready before any code runs. The map is derived from it on first use and kept for the
 * rest of the program, so a row changed in the array changes both views. Callers get const
 * references to the shared data, not copies.
 */
#include "monitor/OpcodeTable.h"

namespace {

using M = AddressingMode;

// Rows of sixteen opcodes $x0-$xF, four to a line.
constexpr std::array<OpcodeInfo, 256> kTable = {{
    {"BRK", M::Implied, 1, 0x00}, {"ORA", M::IndexedIndirectX, 2, 0x01}, {"KIL", M::Implied, 1, 0x02}, {"SLO", M::IndexedIndirectX, 2, 0x03},
    {"NOP", M::ZeroPage, 2, 0x04}, {"ORA", M::ZeroPage, 2, 0x05}, {"ASL", M::ZeroPage, 2, 0x06}, {"SLO", M::ZeroPage, 2, 0x07},
    {"PHP", M::Implied, 1, 0x08}, {"ORA", M::Immediate, 2, 0x09}, {"ASL", M::Accumulator, 1, 0x0A}, {"ANC", M::Immediate, 2, 0x0B},
    {"NOP", M::Absolute, 3, 0x0C}, {"ORA", M::Absolute, 3, 0x0D}, {"ASL", M::Absolute, 3, 0x0E}, {"SLO", M::Absolute, 3, 0x0F},
    {"BPL", M::Relative, 2, 0x10}, {"ORA", M::IndirectIndexedY, 2, 0x11}, {"KIL", M::Implied, 1, 0x12}, {"SLO", M::IndirectIndexedY, 2, 0x13},
    {"NOP", M::ZeroPageX, 2, 0x14}, {"ORA", M::ZeroPageX, 2, 0x15}, {"ASL", M::ZeroPageX, 2, 0x16}, {"SLO", M::ZeroPageX, 2, 0x17},
    {"CLC", M::Implied, 1, 0x18}, {"ORA", M::AbsoluteY, 3, 0x19}, {"NOP", M::Implied, 1, 0x1A}, {"SLO", M::AbsoluteY, 3, 0x1B},
    {"NOP", M::AbsoluteX, 3, 0x1C}, {"ORA", M::AbsoluteX, 3, 0x1D}, {"ASL", M::AbsoluteX, 3, 0x1E}, {"SLO", M::AbsoluteX, 3, 0x1F},
    {"JSR", M::Absolute, 3, 0x20}, {"AND", M::IndexedIndirectX, 2, 0x21}, {"KIL", M::Implied, 1, 0x22}, {"RLA", M::IndexedIndirectX, 2, 0x23},
    {"BIT", M::ZeroPage, 2, 0x24}, {"AND", M::ZeroPage, 2, 0x25}, {"ROL", M::ZeroPage, 2, 0x26}, {"RLA", M::ZeroPage, 2, 0x27},
    {"PLP", M::Implied, 1, 0x28}, {"AND", M::Immediate, 2, 0x29}, {"ROL", M::Accumulator, 1, 0x2A}, {"ANC", M::Immediate, 2, 0x2B},
    {"BIT", M::Absolute, 3, 0x2C}, {"AND", M::Absolute, 3, 0x2D}, {"ROL", M::Absolute, 3, 0x2E}, {"RLA", M::Absolute, 3, 0x2F},
    {"BMI", M::Relative, 2, 0x30}, {"AND", M::IndirectIndexedY, 2, 0x31}, {"KIL", M::Implied, 1, 0x32}, {"RLA", M::IndirectIndexedY, 2, 0x33},
    {"NOP", M::ZeroPageX, 2, 0x34}, {"AND", M::ZeroPageX, 2, 0x35}, {"ROL", M::ZeroPageX, 2, 0x36}, {"RLA", M::ZeroPageX, 2, 0x37},
    {"SEC", M::Implied, 1, 0x38}, {"AND", M::AbsoluteY, 3, 0x39}, {"NOP", M::Implied, 1, 0x3A}, {"RLA", M::AbsoluteY, 3, 0x3B},
    {"NOP", M::AbsoluteX, 3, 0x3C}, {"AND", M::AbsoluteX, 3, 0x3D}, {"ROL", M::AbsoluteX, 3, 0x3E}, {"RLA", M::AbsoluteX, 3, 0x3F},
    {"RTI", M::Implied, 1, 0x40}, {"EOR", M::IndexedIndirectX, 2, 0x41}, {"KIL", M::Implied, 1, 0x42}, {"SRE", M::IndexedIndirectX, 2, 0x43},
    {"NOP", M::ZeroPage, 2, 0x44}, {"EOR", M::ZeroPage, 2, 0x45}, {"LSR", M::ZeroPage, 2, 0x46}, {"SRE", M::ZeroPage, 2, 0x47},
    {"PHA", M::Implied, 1, 0x48}, {"EOR", M::Immediate, 2, 0x49}, {"LSR", M::Accumulator, 1, 0x4A}, {"ALR", M::Immediate, 2, 0x4B},
    {"JMP", M::Absolute, 3, 0x4C}, {"EOR", M::Absolute, 3, 0x4D}, {"LSR", M::Absolute, 3, 0x4E}, {"SRE", M::Absolute, 3, 0x4F},
    {"BVC", M::Relative, 2, 0x50}, {"EOR", M::IndirectIndexedY, 2, 0x51}, {"KIL", M::Implied, 1, 0x52}, {"SRE", M::IndirectIndexedY, 2, 0x53},
    {"NOP", M::ZeroPageX, 2, 0x54}, {"EOR", M::ZeroPageX, 2, 0x55}, {"LSR", M::ZeroPageX, 2, 0x56}, {"SRE", M::ZeroPageX, 2, 0x57},
    {"CLI", M::Implied, 1, 0x58}, {"EOR", M::AbsoluteY, 3, 0x59}, {"NOP", M::Implied, 1, 0x5A}, {"SRE", M::AbsoluteY, 3, 0x5B},
    {"NOP", M::AbsoluteX, 3, 0x5C}, {"EOR", M::AbsoluteX, 3, 0x5D}, {"LSR", M::AbsoluteX, 3, 0x5E}, {"SRE", M::AbsoluteX, 3, 0x5F},
    {"RTS", M::Implied, 1, 0x60}, {"ADC", M::IndexedIndirectX, 2, 0x61}, {"KIL", M::Implied, 1, 0x62}, {"RRA", M::IndexedIndirectX, 2, 0x63},
    {"NOP", M::ZeroPage, 2, 0x64}, {"ADC", M::ZeroPage, 2, 0x65}, {"ROR", M::ZeroPage, 2, 0x66}, {"RRA", M::ZeroPage, 2, 0x67},
    {"PLA", M::Implied, 1, 0x68}, {"ADC", M::Immediate, 2, 0x69}, {"ROR", M::Accumulator, 1, 0x6A}, {"ARR", M::Immediate, 2, 0x6B},
    {"JMP", M::Indirect, 3, 0x6C}, {"ADC", M::Absolute, 3, 0x6D}, {"ROR", M::Absolute, 3, 0x6E}, {"RRA", M::Absolute, 3, 0x6F},
    {"BVS", M::Relative, 2, 0x70}, {"ADC", M::IndirectIndexedY, 2, 0x71}, {"KIL", M::Implied, 1, 0x72}, {"RRA", M::IndirectIndexedY, 2, 0x73},
    {"NOP", M::ZeroPageX, 2, 0x74}, {"ADC", M::ZeroPageX, 2, 0x75}, {"ROR", M::ZeroPageX, 2, 0x76}, {"RRA", M::ZeroPageX, 2, 0x77},
    {"SEI", M::Implied, 1, 0x78}, {"ADC", M::AbsoluteY, 3, 0x79}, {"NOP", M::Implied, 1, 0x7A}, {"RRA", M::AbsoluteY, 3, 0x7B},
    {"NOP", M::AbsoluteX, 3, 0x7C}, {"ADC", M::AbsoluteX, 3, 0x7D}, {"ROR", M::AbsoluteX, 3, 0x7E}, {"RRA", M::AbsoluteX, 3, 0x7F},
    {"NOP", M::Immediate, 2, 0x80}, {"STA", M::IndexedIndirectX, 2, 0x81}, {"NOP", M::Immediate, 2, 0x82}, {"SAX", M::IndexedIndirectX, 2, 0x83},
    {"STY", M::ZeroPage, 2, 0x84}, {"STA", M::ZeroPage, 2, 0x85}, {"STX", M::ZeroPage, 2, 0x86}, {"SAX", M::ZeroPage, 2, 0x87},
    {"DEY", M::Implied, 1, 0x88}, {"NOP", M::Immediate, 2, 0x89}, {"TXA", M::Implied, 1, 0x8A}, {"XAA", M::Immediate, 2, 0x8B},
    {"STY", M::Absolute, 3, 0x8C}, {"STA", M::Absolute, 3, 0x8D}, {"STX", M::Absolute, 3, 0x8E}, {"SAX", M::Absolute, 3, 0x8F},
    {"BCC", M::Relative, 2, 0x90}, {"STA", M::IndirectIndexedY, 2, 0x91}, {"KIL", M::Implied, 1, 0x92}, {"AHX", M::IndirectIndexedY, 2, 0x93},
    {"STY", M::ZeroPageX, 2, 0x94}, {"STA", M::ZeroPageX, 2, 0x95}, {"STX", M::ZeroPageY, 2, 0x96}, {"SAX", M::ZeroPageY, 2, 0x97},
    {"TYA", M::Implied, 1, 0x98}, {"STA", M::AbsoluteY, 3, 0x99}, {"TXS", M::Implied, 1, 0x9A}, {"TAS", M::AbsoluteY, 3, 0x9B},
    {"SHY", M::AbsoluteX, 3, 0x9C}, {"STA", M::AbsoluteX, 3, 0x9D}, {"SHX", M::AbsoluteY, 3, 0x9E}, {"AHX", M::AbsoluteY, 3, 0x9F},
    {"LDY", M::Immediate, 2, 0xA0}, {"LDA", M::IndexedIndirectX, 2, 0xA1}, {"LDX", M::Immediate, 2, 0xA2}, {"LAX", M::IndexedIndirectX, 2, 0xA3},
    {"LDY", M::ZeroPage, 2, 0xA4}, {"LDA", M::ZeroPage, 2, 0xA5}, {"LDX", M::ZeroPage, 2, 0xA6}, {"LAX", M::ZeroPage, 2, 0xA7},
    {"TAY", M::Implied, 1, 0xA8}, {"LDA", M::Immediate, 2, 0xA9}, {"TAX", M::Implied, 1, 0xAA}, {"LAX", M::Immediate, 2, 0xAB},
    {"LDY", M::Absolute, 3, 0xAC}, {"LDA", M::Absolute, 3, 0xAD}, {"LDX", M::Absolute, 3, 0xAE}, {"LAX", M::Absolute, 3, 0xAF},
    {"BCS", M::Relative, 2, 0xB0}, {"LDA", M::IndirectIndexedY, 2, 0xB1}, {"KIL", M::Implied, 1, 0xB2}, {"LAX", M::IndirectIndexedY, 2, 0xB3},
    {"LDY", M::ZeroPageX, 2, 0xB4}, {"LDA", M::ZeroPageX, 2, 0xB5}, {"LDX", M::ZeroPageY, 2, 0xB6}, {"LAX", M::ZeroPageY, 2, 0xB7},
    {"CLV", M::Implied, 1, 0xB8}, {"LDA", M::AbsoluteY, 3, 0xB9}, {"TSX", M::Implied, 1, 0xBA}, {"LAS", M::AbsoluteY, 3, 0xBB},
    {"LDY", M::AbsoluteX, 3, 0xBC}, {"LDA", M::AbsoluteX, 3, 0xBD}, {"LDX", M::AbsoluteY, 3, 0xBE}, {"LAX", M::AbsoluteY, 3, 0xBF},
    {"CPY", M::Immediate, 2, 0xC0}, {"CMP", M::IndexedIndirectX, 2, 0xC1}, {"NOP", M::Immediate, 2, 0xC2}, {"DCP", M::IndexedIndirectX, 2, 0xC3},
    {"CPY", M::ZeroPage, 2, 0xC4}, {"CMP", M::ZeroPage, 2, 0xC5}, {"DEC", M::ZeroPage, 2, 0xC6}, {"DCP", M::ZeroPage, 2, 0xC7},
    {"INY", M::Implied, 1, 0xC8}, {"CMP", M::Immediate, 2, 0xC9}, {"DEX", M::Implied, 1, 0xCA}, {"AXS", M::Immediate, 2, 0xCB},
    {"CPY", M::Absolute, 3, 0xCC}, {"CMP", M::Absolute, 3, 0xCD}, {"DEC", M::Absolute, 3, 0xCE}, {"DCP", M::Absolute, 3, 0xCF},
    {"BNE", M::Relative, 2, 0xD0}, {"CMP", M::IndirectIndexedY, 2, 0xD1}, {"KIL", M::Implied, 1, 0xD2}, {"DCP", M::IndirectIndexedY, 2, 0xD3},
    {"NOP", M::ZeroPageX, 2, 0xD4}, {"CMP", M::ZeroPageX, 2, 0xD5}, {"DEC", M::ZeroPageX, 2, 0xD6}, {"DCP", M::ZeroPageX, 2, 0xD7},
    {"CLD", M::Implied, 1, 0xD8}, {"CMP", M::AbsoluteY, 3, 0xD9}, {"NOP", M::Implied, 1, 0xDA}, {"DCP", M::AbsoluteY, 3, 0xDB},
    {"NOP", M::AbsoluteX, 3, 0xDC}, {"CMP", M::AbsoluteX, 3, 0xDD}, {"DEC", M::AbsoluteX, 3, 0xDE}, {"DCP", M::AbsoluteX, 3, 0xDF},
    {"CPX", M::Immediate, 2, 0xE0}, {"SBC", M::IndexedIndirectX, 2, 0xE1}, {"NOP", M::Immediate, 2, 0xE2}, {"ISC", M::IndexedIndirectX, 2, 0xE3},
    {"CPX", M::ZeroPage, 2, 0xE4}, {"SBC", M::ZeroPage, 2, 0xE5}, {"INC", M::ZeroPage, 2, 0xE6}, {"ISC", M::ZeroPage, 2, 0xE7},
    {"INX", M::Implied, 1, 0xE8}, {"SBC", M::Immediate, 2, 0xE9}, {"NOP", M::Implied, 1, 0xEA}, {"SBC", M::Immediate, 2, 0xEB},
    {"CPX", M::Absolute, 3, 0xEC}, {"SBC", M::Absolute, 3, 0xED}, {"INC", M::Absolute, 3, 0xEE}, {"ISC", M::Absolute, 3, 0xEF},
    {"BEQ", M::Relative, 2, 0xF0}, {"SBC", M::IndirectIndexedY, 2, 0xF1}, {"KIL", M::Implied, 1, 0xF2}, {"ISC", M::IndirectIndexedY, 2, 0xF3},
    {"NOP", M::ZeroPageX, 2, 0xF4}, {"SBC", M::ZeroPageX, 2, 0xF5}, {"INC", M::ZeroPageX, 2, 0xF6}, {"ISC", M::ZeroPageX, 2, 0xF7},
    {"SED", M::Implied, 1, 0xF8}, {"SBC", M::AbsoluteY, 3, 0xF9}, {"NOP", M::Implied, 1, 0xFA}, {"ISC", M::AbsoluteY, 3, 0xFB},
    {"NOP", M::AbsoluteX, 3, 0xFC}, {"SBC", M::AbsoluteX, 3, 0xFD}, {"INC", M::AbsoluteX, 3, 0xFE}, {"ISC", M::AbsoluteX, 3, 0xFF},
}};

// Turns the table round by walking it from $00 to $FF and filing each opcode under its mnemonic
// and mode. The mode has to be part of the key because one mnemonic can have several encodings:
// JMP is $4C as Absolute and $6C as Indirect. The length is left out because it follows from the
// mode: one byte for Implied and Accumulator, three for Indirect and the Absolute modes, two for
// the others.
OpcodeLookup buildLookup() {
    OpcodeLookup lookup;
    // Assignment through operator[] overwrites, so a later row replaces an earlier one with the
    // same key. ANC Immediate is first stored as $0B and ends as $2B; KIL Implied starts as $02
    // and ends as $F2. Inserting with emplace would keep the first row instead, so this assignment
    // and the row order together decide which byte a mnemonic yields. The text of a duplicated
    // opcode therefore does not always lead back to the same byte.
    for (const OpcodeInfo& row : kTable) lookup[OpcodeKey{row.mnemonic, row.mode}] = row.opcode;
    // A combination without a row has no entry: STX is found with ZeroPageY ($96) but not with
    // ZeroPageX. Branches are filed only under Relative, and the one-byte forms of ASL, LSR, ROL
    // and ROR only under Accumulator, not Implied, so a caller has to ask with the mode the table
    // uses.
    return lookup;
}

}  // namespace

// Index it with the opcode byte itself: entry $A9 is LDA Immediate, two bytes long. Position
// carries the meaning, so rows must not be sorted, dropped or inserted. An initializer with too
// few rows would still compile and leave zeroed rows at the end, whose null mnemonic buildLookup
// could not turn into a string.
const std::array<OpcodeInfo, 256>& opcodeTable() { return kTable; }

// Keys compare by the text of the mnemonic, which is upper case throughout the table: "LDA" with
// Immediate finds $A9, "lda" finds nothing. The returned reference stays valid until static
// objects are destroyed at program exit.
const OpcodeLookup& opcodeLookup() {
    // A function-local static is built once, on the first call, and C++ makes other threads wait
    // while that happens. Static initializers elsewhere may call this too, since kTable needs no
    // construction at run time.
    static const OpcodeLookup lookup = buildLookup();
    return lookup;
}

// Only the side effect of the first call is wanted, so the reference is dropped on purpose.
void initOpcodeLookup() { (void)opcodeLookup(); }

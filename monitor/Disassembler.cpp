/*
 * Looks up each opcode's row for its length, mnemonic and mode, and builds the text from bytes
 * read over the bus. A range is listed by stepping from one instruction to the next by those
 * lengths, so a start in the middle of an instruction decodes operand bytes as opcodes.
 */
#include "monitor/Disassembler.h"

#include "cpu/CPUBus.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string Disassembler::hexByte(unsigned value) {
    // The masks drop higher bits, so hexWord can pass its whole value for the low half.
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

std::string Disassembler::hexWord(unsigned value) { return hexByte(value >> 8) + hexByte(value); }

std::string Disassembler::formatOperand(const OpcodeInfo& row, uint16_t pc, CPUBus& memory) {
    // Read for every mode, even those without an operand.
    const uint8_t low = memory.read(uint16_t(pc + 1));
    // A lambda, so the third byte is read only by the modes that use it.
    auto word = [&]() { return hexWord(unsigned(low) | unsigned(memory.read(uint16_t(pc + 2))) << 8); };
    switch (row.mode) {
        case AddressingMode::Implied: return {};
        case AddressingMode::Immediate: return "#$" + hexByte(low);
        case AddressingMode::ZeroPage: return "$" + hexByte(low);
        case AddressingMode::ZeroPageX: return "$" + hexByte(low) + ",X";
        case AddressingMode::ZeroPageY: return "$" + hexByte(low) + ",Y";
        case AddressingMode::Absolute: return "$" + word();
        case AddressingMode::AbsoluteX: return "$" + word() + ",X";
        case AddressingMode::AbsoluteY: return "$" + word() + ",Y";
        case AddressingMode::Indirect: return "($" + word() + ")";
        case AddressingMode::IndexedIndirectX: return "($" + hexByte(low) + ",X)";
        case AddressingMode::IndirectIndexedY: return "($" + hexByte(low) + "),Y";
        // The signed offset counts from the following instruction: $FE at $C000 gives $C000 + 2 -
        // 2, a branch to itself.
        case AddressingMode::Relative: return "$" + hexWord(uint16_t(pc + 2 + int8_t(low)));
        case AddressingMode::Accumulator: return "A";
    }
    return "???";
}

std::string Disassembler::disassembleInstruction(uint16_t pc, CPUBus& memory) {
    const OpcodeInfo& row = opcodeTable()[memory.read(pc)];
    std::string line = hexWord(pc) + "  ";
    for (int i = 0; i < row.length; ++i) line += hexByte(memory.read(uint16_t(pc + i))) + " ";
    // Fills the missing byte columns, six blanks for a one-byte instruction. A length above 3
    // would turn into a huge size_t.
    line.append(size_t(3 - row.length) * 3, ' ');
    line += " ";
    line += row.mnemonic;
    line += " ";
    line += formatOperand(row, pc, memory);
    return line;
}

std::string Disassembler::disassembleRange(uint16_t start, uint16_t end, uint16_t& outNext, CPUBus& memory) {
    std::string text;
    uint16_t address = start;
    while (address <= end) {
        text += disassembleInstruction(address, memory);
        text += '\n';
        const uint16_t next = uint16_t(address + opcodeTable()[memory.read(address)].length);
        // Ends the loop when the address wraps, as no 16-bit address exceeds an end of $FFFF.
        // Three bytes at $FFFE lead to $0001, and outNext stays $FFFE.
        if (next <= address) break;
        address = next;
    }
    outNext = address;
    return text;
}

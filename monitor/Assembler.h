#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/OpcodeTable.h"

// One assembled instruction: where it starts, where the next one goes, and its bytes (opcode first,
// then the operand's low and high byte as the instruction's length asks).
struct AssembledInstruction {
    uint16_t address = 0;
    uint16_t nextAddress = 0;
    uint8_t opcode = 0;
    std::vector<uint8_t> bytes;
};

// Turns one line of 6510 assembly ("LDA ($FB),Y") into the bytes of one instruction. Numbers are
// hexadecimal with a "$"; the addressing mode follows from the operand's form and value. Every
// failure raises std::runtime_error (or a conversion error wrapped in one) and yields no bytes.
class Assembler {
public:
    AssembledInstruction assembleLine(const std::string& line, uint16_t address);
    AddressingMode parseOperand(const std::string& operandText, uint16_t& outValue);
    uint8_t lookupOpcode(const std::string& mnemonic, AddressingMode mode);
};

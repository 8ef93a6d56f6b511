#pragma once

#include <cstdint>
#include <string>

#include "monitor/OpcodeTable.h"

class CPUBus;

// 6510 code as text. Memory is read only through the bus's one-byte read, so the C64's memory and a
// drive's memory map serve alike; every read has the side effects of the processor's own (I/O
// registers react, the monitor's read watches fire). Holds no state.
class Disassembler {
public:
    static std::string hexByte(unsigned value);
    static std::string hexWord(unsigned value);
    // The operand of the instruction at pc in the syntax of the row's mode.
    static std::string formatOperand(const OpcodeInfo& row, uint16_t pc, CPUBus& memory);
    // "C000  A9 01     LDA #$01": address, up to three byte columns, mnemonic, operand; no line end.
    static std::string disassembleInstruction(uint16_t pc, CPUBus& memory);
    // Every instruction that starts in [start, end], one line each; outNext receives the address after
    // the last one (the last start itself when the address space wrapped).
    static std::string disassembleRange(uint16_t start, uint16_t end, uint16_t& outNext, CPUBus& memory);
};

#pragma once

#include <cstdint>

#include "cpu/MicroOp.h"

// The micro-op programs of the 244 opcodes that have one (all but the twelve JAM opcodes) and of the
// IRQ and NMI entry sequences. The table is built at compile time; every program gives the NMOS
// 6510's own cycle count and bus access per cycle, dummy reads and writes included.
class MicroOpPrograms {
public:
    static const MicroOpProgram& forOpcode(uint8_t opcode) { return table[opcode]; }
    static const MicroOpProgram& irqEntry() { return table[irqIndex]; }
    static const MicroOpProgram& nmiEntry() { return table[nmiIndex]; }
    // True for every opcode except the twelve JAM opcodes.
    static bool hasProgram(uint8_t opcode) { return table[opcode].count != 0; }

    static constexpr int irqIndex = 256;
    static constexpr int nmiIndex = 257;
    static constexpr int programCount = 258;

private:
    // The opcodes' programs at their opcode, then the IRQ and the NMI entry.
    static const MicroOpProgram* const table;
};

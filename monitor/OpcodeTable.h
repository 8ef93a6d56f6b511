#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

// How an instruction names its operand; the numbers are the ones the assembler's errors print.
enum class AddressingMode : int32_t {
    Implied = 0,
    Immediate = 1,
    ZeroPage = 2,
    ZeroPageX = 3,
    ZeroPageY = 4,
    Absolute = 5,
    AbsoluteX = 6,
    AbsoluteY = 7,
    Indirect = 8,
    IndexedIndirectX = 9,
    IndirectIndexedY = 10,
    Relative = 11,
    Accumulator = 12,
};

// One row of the 6510 text table: what the monitor prints and parses for an opcode. The processor
// core executes from its own table; this one serves only text.
struct OpcodeInfo {
    const char* mnemonic;
    AddressingMode mode;
    int32_t length;
    uint8_t opcode;
};

// All 256 opcodes, row i holding opcode i.
const std::array<OpcodeInfo, 256>& opcodeTable();

struct OpcodeKey {
    std::string mnemonic;
    AddressingMode mode;
    bool operator==(const OpcodeKey& other) const { return mode == other.mode && mnemonic == other.mnemonic; }
};

struct OpcodeKeyHash {
    size_t operator()(const OpcodeKey& key) const {
        return std::hash<std::string>()(key.mnemonic) * 31u + size_t(key.mode);
    }
};

using OpcodeLookup = std::unordered_map<OpcodeKey, uint8_t, OpcodeKeyHash>;

// The assembler's reverse map (mnemonic, mode) -> opcode. Rows are stored in opcode order, so where
// several opcodes share a key the highest one is kept (NOP is $FA, SBC # is $EB).
const OpcodeLookup& opcodeLookup();
// Builds the map; the program calls it once at start, later calls find it built.
void initOpcodeLookup();

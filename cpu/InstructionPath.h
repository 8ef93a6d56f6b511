#pragma once

#include <cstdint>

class CPU;
enum class InterruptKind : uint8_t;

// The instruction path: an instruction makes all its bus accesses on its first cycle, and the
// processor then only counts the rest of its cycles down. The drives run on it, and so does the C64
// whenever the per-cycle (micro-op) path is off. It keeps no state of its own: every step works on
// the processor it is given.
class InstructionPath {
public:
    using Handler = void (*)(CPU&);
    // The handler of an opcode (the JAM opcodes included), specialised for it.
    static Handler handler(uint8_t opcode);
    // An IRQ or NMI entry sequence made whole at an instruction boundary; it adds its seven cycles
    // to the countdown.
    static void enterInterrupt(CPU& cpu, InterruptKind kind);

    // The register effect of the stack and jump instructions once their bytes are read, with their
    // records. The per-cycle path makes them through these too, so that both paths leave the same
    // registers and records.
    static void applyPlp(CPU& cpu, uint16_t opcodePC, uint8_t pulled, uint8_t spBefore);
    static void applyRti(CPU& cpu, uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high, uint8_t spBefore);
    static void applyRts(CPU& cpu, uint16_t opcodePC, uint8_t low, uint8_t high, uint8_t spBefore);
    static void applyJsr(CPU& cpu, uint16_t opcodePC, uint8_t low, uint8_t high, uint16_t returnAddress,
                         uint8_t spBefore);
    static void applyJmpAbsolute(CPU& cpu, uint16_t opcodePC, uint8_t low, uint8_t high);
    static void applyJmpIndirect(CPU& cpu, uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high);
};

#pragma once

#include <cstdint>
#include <string>

#include "cpu/BusAccess.h"
#include "cpu/InterruptKind.h"
#include "cpu/MicroOp.h"

class CPU;

// The per-cycle path of the processor: each tick runs one step of the current micro-op program,
// which makes exactly one bus access, so that the VIC can hold the processor mid-instruction. With
// bus-stall checks on, a read step (the opcode fetch and the first cycles of an IRQ or NMI entry
// included) waits while BA is low, as the 6510's RDY input makes the chip wait, and write steps go
// on. The engine owns the running program and its temporaries; the registers, the interrupt inputs
// and the records it works on are the processor's, which every step is given.
class MicroOpEngine {
public:
    // One clock cycle (CPU::tick while the processor's microOpMode is on). The steps are functions of
    // the processor alone and reach the engine through it (cpu.engine): passing the engine beside the
    // processor would keep a second base register live across every bus call of the per-cycle path.
    static void tick(CPU& cpu);
    static bool isCapable(uint8_t opcode);
    MicroOpView view(const CPU& cpu) const;
    std::string describe(const CPU& cpu) const;
    // Ends any program at once and clears the engine's state and its report of the last opcode.
    void clear();

    // The running program: its steps in the built-once program table (null between programs).
    const MicroOp* microOps = nullptr;
    uint8_t microOpCount = 0;
    uint8_t microOpIndex = 0;
    bool microOpActive = false;
    bool microOpExecuting = false;
    uint8_t activeOpcode = 0xEA;
    uint16_t activeOpcodePC = 0;
    bool opcodeFetchPending = false;
    uint16_t pendingOpcodePC = 0;
    // The report of the last opcode, which the instruction path fills as well.
    bool usedMicroOps = false;
    bool microOpCapable = false;
    uint8_t lastMicroOpCount = 0;
    uint8_t lastMicroOpEndIndex = 0;

    // Temporaries of the running program.
    uint16_t microAddress = 0;
    uint16_t microBaseAddress = 0;
    bool microPageCrossed = false;
    uint8_t microTemp = 0;
    uint8_t microPointer = 0;
    uint8_t microZeroPageOperand = 0;
    uint8_t microPointerLow = 0;
    uint8_t microPointerHigh = 0;
    uint16_t microIndirectPointer = 0;
    uint8_t microIndirectLow = 0;
    uint8_t microIndirectHigh = 0;
    int8_t microBranchOffset = 0;
    bool microBranchTaken = false;
    uint16_t microBranchBase = 0;
    uint16_t microReturnAddress = 0;
    uint8_t microPulledLow = 0;
    uint8_t microPulledHigh = 0;
    uint8_t microVectorLow = 0;
    uint8_t microVectorHigh = 0;
    uint8_t microModifyOld = 0;
    uint8_t microModifyNew = 0;
    uint8_t microPushedStatus = 0;
    uint8_t microSpBefore = 0;           // SP when the program started, for the records
    uint32_t microStartCycle = 0;        // totalCycles of the program's first cycle
    InterruptKind microInterrupt = InterruptKind::None;  // the program is an IRQ or NMI entry
    bool microNmiHijack = false;         // an NMI took over this BRK or IRQ entry's vector
    bool microHeldBeforeStore = false;   // BA held the cycle before the program's last (store) cycle
    bool microHeldLastStep = false;      // BA held the program's last cycle

    // The IRQ level as the cycle began: the processor's sample of a cycle does not yet see what that
    // cycle's own access does to the line (an ICR read or a $D019 write that acknowledges). Only a
    // call into the bus can move the line, so the engine notes the level there (busAccessThisCycle)
    // and otherwise takes the line as it stands.
    bool irqBeforeAccess = false;
    bool busAccessThisCycle = false;

private:
    static bool irqLevelBeforeAccess(CPU& c);
    static uint8_t stepRead(CPU& c, uint16_t address, BusAccessType type, bool inStep = true);
    static void stepWrite(CPU& c, uint16_t address, uint8_t value, BusAccessType type);
    static uint8_t busCycleRead(CPU& c, uint16_t address, BusAccessType type, bool inStep);
    static void busCycleWrite(CPU& c, uint16_t address, uint8_t value, BusAccessType type);
    static bool executeMicroOp(CPU& c);
    static void startMicroProgram(CPU& c, const MicroOpProgram& program);
    static bool holdMicroStep(CPU& c, const MicroOp& step);
    static void sampleHeldLastStep(CPU& c);
    static void holdOpcodeFetch(CPU& c);
    static bool startInterruptEntry(CPU& c);
    static void runJamOpcode(CPU& c, uint16_t fetchPC, uint8_t fetched);
    static void finishMicroProgram(CPU& c);
    static void runMicroOpBoundary(CPU& c);
    static void runMicroStep(CPU& c, const MicroOp& step);
    static void runFullMicroStep(CPU& c, const MicroOp& step);
    static void takeVectorForNmi(CPU& c);
    static void applyMicroOperation(CPU& c, MicroOperation operation);
    static void applyJumpOperation(CPU& c, MicroOperation operation);
    static uint8_t microModifyValue(CPU& c, MicroOperation operation, uint8_t value);
    static uint8_t microStoreValue(CPU& c, MicroOperation operation);
    static uint8_t microPushValue(CPU& c, MicroOperation operation);
    static void microPulled(CPU& c, MicroOperation operation, uint8_t value);
    static void microBranchCondition(CPU& c, MicroOperation operation);
    static void recordMicroInstruction(CPU& c);
    static void traceMicroBa(CPU& c, const char* text);
};

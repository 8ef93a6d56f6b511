#pragma once

#include <cstdint>

#include "cpu/InterruptKind.h"

class CPU;

// Kind of the last indirect addressing (IndirectAddressRecord::mode).
enum class IndirectMode : uint8_t { None = 0, IndexedIndirect = 1, IndirectIndexed = 2, IndirectIndexedRead = 3 };

// What the monitor shows of the last instructions of each kind. Each record is filled from the
// processor as it stands after the instruction (or the interrupt entry), on either execution path.
struct InterruptEntryRecord {
    uint8_t kind = 0; // InterruptKind
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint16_t acceptedPC = 0;
    uint16_t pushedReturn = 0;
    uint8_t pushedSR = 0;
    uint16_t vectorAddress = 0;
    uint16_t vectorTarget = 0;
    uint32_t totalCycles = 0;
};

struct JmpRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t opcode = 0;
    bool indirect = false;
    uint16_t operandAddress = 0;
    uint16_t pointerAddress = 0;
    uint16_t lowReadAddress = 0;
    uint16_t highReadAddress = 0;
    uint8_t targetLow = 0;
    uint8_t targetHigh = 0;
    bool pageBug = false;
    uint16_t finalPC = 0;
    uint32_t totalCycles = 0;
};

struct JsrRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint16_t target = 0;
    uint16_t pushedReturn = 0;
    uint8_t pushedHigh = 0;
    uint8_t pushedLow = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint32_t totalCycles = 0;
};

struct RtsRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint16_t pulledReturn = 0;
    uint16_t finalPC = 0;
    uint8_t pulledLow = 0;
    uint8_t pulledHigh = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint32_t totalCycles = 0;
};

struct RtiRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t pulledSR = 0;
    uint8_t finalSR = 0;
    uint8_t pulledLow = 0;
    uint8_t pulledHigh = 0;
    uint16_t returnPC = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    bool oldI = false;
    bool newI = false;
    bool irqSuppress = false;
    uint32_t totalCycles = 0;
};

struct PhaRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t pushedA = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint32_t totalCycles = 0;
};

struct PhpRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t internalSR = 0;
    uint8_t pushedSR = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint32_t totalCycles = 0;
};

struct PlaRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t pulledA = 0;
    uint8_t finalA = 0;
    bool zFlag = false;
    bool nFlag = false;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    uint32_t totalCycles = 0;
};

struct PlpRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t pulledSR = 0;
    uint8_t finalSR = 0;
    uint8_t spBefore = 0;
    uint8_t spAfter = 0;
    bool oldI = false;
    bool newI = false;
    bool irqSuppress = false;
    uint32_t totalCycles = 0;
};

struct IndirectAddressRecord {
    bool valid = false;
    uint8_t mode = 0; // IndirectMode
    uint16_t operandPC = 0;
    uint8_t zpOperand = 0;
    uint8_t indexValue = 0;
    uint8_t indexedZP = 0;
    uint8_t pointerLowAddress = 0;
    uint8_t pointerHighAddress = 0;
    uint8_t pointerLow = 0;
    uint8_t pointerHigh = 0;
    uint16_t baseAddress = 0;
    uint16_t effectiveAddress = 0;
    bool pageCrossed = false;
    bool dummyRead = false;
    uint16_t dummyAddress = 0;
    uint8_t valueRead = 0;
    uint32_t totalCycles = 0;
};

struct BranchRecord {
    bool valid = false;
    uint16_t opcodePC = 0;
    uint8_t opcode = 0;
    const char* mnemonic = nullptr;
    bool condition = false;
    bool taken = false;
    int8_t offset = 0;
    uint16_t operandPC = 0;
    uint16_t oldPC = 0;
    uint16_t newPC = 0;
    bool pageCrossed = false;
    uint16_t takenDummyAddress = 0;
    uint16_t pageDummyAddress = 0;
    uint8_t extraCycles = 0;
    uint32_t totalCycles = 0;
};

// The processor's last-instruction records and the trace and log lines that go with them. Both
// execution paths report here after the instruction's register effect, naming the processor, so
// that a record holds the registers as they stand then. A processor nobody inspects turns its
// keepRecords off, and only lastInterrupt is kept (the interrupt logic reads it); the lines cost a
// test of the trace switch while it is off.
class CpuRecords {
public:
    IndirectAddressRecord lastIndirect;
    InterruptEntryRecord lastInterrupt;
    JmpRecord lastJmp;
    JsrRecord lastJsr;
    RtsRecord lastRts;
    RtiRecord lastRti;
    PhaRecord lastPha;
    PhpRecord lastPhp;
    PlaRecord lastPla;
    PlpRecord lastPlp;
    // A branch, the commonest recorded instruction, only notes what it did; its record is derived
    // from the note when someone asks for it.
    const BranchRecord& lastBranch() const {
        if (branchNoted) settleBranchRecord();
        return branchRecord;
    }
    BranchRecord& lastBranch() {
        if (branchNoted) settleBranchRecord();
        return branchRecord;
    }
    void noteBranch(bool keep, uint16_t opcodePC, uint8_t branchOpcode, const char* mnemonic, bool taken,
                    int8_t offset, uint32_t startCycle) {
        if (!keep) return;
        branchNote = BranchNote{mnemonic, startCycle, opcodePC, branchOpcode, taken, offset};
        branchNoted = true;
    }
    // Forgets every record (a reset of the cycle state).
    void clear();

    void recordIndirect(const CPU& c, IndirectMode mode, uint16_t operandPC, uint8_t zpOperand, uint8_t indexValue,
                        uint8_t pointerLow, uint8_t pointerHigh, uint8_t valueRead);
    void recordInterruptEntry(const CPU& c, InterruptKind kind, uint16_t acceptedPC, uint16_t pushedReturn,
                              uint8_t pushedSR, uint16_t vectorAddress, uint8_t spBefore);
    void recordPha(const CPU& c, uint16_t opcodePC, uint8_t spBefore);
    void recordPhp(const CPU& c, uint16_t opcodePC, uint8_t pushedSR, uint8_t spBefore);
    void recordPla(const CPU& c, uint16_t opcodePC, uint8_t spBefore);
    void recordPlp(const CPU& c, uint16_t opcodePC, uint8_t pulled, uint8_t spBefore, bool oldI, bool newI,
                   bool suppress);
    void recordRti(const CPU& c, uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high, uint8_t spBefore,
                   bool oldI, bool newI);
    void recordRts(const CPU& c, uint16_t opcodePC, uint16_t pulledReturn, uint8_t low, uint8_t high,
                   uint8_t spBefore);
    void recordJsr(const CPU& c, uint16_t opcodePC, uint16_t returnAddress, uint8_t spBefore);
    void recordJmpAbsolute(const CPU& c, uint16_t opcodePC, uint8_t low, uint8_t high);
    void recordJmpIndirect(const CPU& c, uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high);

    // Lines with no record of their own.
    void logInstruction(const CPU& c, uint16_t fetchPC, uint8_t fetchedOpcode);
    void traceExecuted(const CPU& c, uint16_t fetchPC, uint8_t fetchedOpcode);
    void tracePush(const CPU& c, uint16_t address, uint8_t value, uint8_t spBeforeDecrement);
    void tracePull(const CPU& c, uint16_t address, uint8_t value);
    void traceInterruptAccepted(const CPU& c, InterruptKind kind, uint16_t returnAddress, uint8_t spBefore);
    void traceInterruptPushed(const CPU& c, InterruptKind kind, uint16_t returnAddress, uint8_t pushedSR);

private:
    // What a branch leaves for its record (see noteBranch).
    struct BranchNote {
        const char* mnemonic = nullptr;
        uint32_t startCycle = 0;
        uint16_t opcodePC = 0;
        uint8_t opcode = 0;
        bool taken = false;
        int8_t offset = 0;
    };
    BranchNote branchNote;
    mutable bool branchNoted = false;
    mutable BranchRecord branchRecord;
    void settleBranchRecord() const;
};

#include <cstdio>
#include <array>
#include <string>

#include "cpu/CPU.h"
#include "cpu/MicroOpPrograms.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"

// The per-cycle path. Each tick runs one step of the current program, which makes exactly one bus
// access; with bus-stall checks on, a read step (the opcode fetch and the first cycles of an IRQ or
// NMI entry included) waits while BA is low, as the 6510's RDY input makes the chip wait, and write
// steps go on.
// One of the four sources of the one CPU class (see CPU.cpp for why they call one another).

static constexpr uint8_t kIndexX = 1;
static constexpr uint8_t kIndexY = 2;

// Reads are the accesses RDY can hold: OpcodeFetch, Read, DummyRead, StackRead.
static constexpr unsigned kReadAccessMask = (1u << static_cast<unsigned>(BusAccessType::OpcodeFetch)) |
                                            (1u << static_cast<unsigned>(BusAccessType::Read)) |
                                            (1u << static_cast<unsigned>(BusAccessType::DummyRead)) |
                                            (1u << static_cast<unsigned>(BusAccessType::StackRead));

static bool isReadAccess(BusAccessType access) {
    return ((kReadAccessMask >> static_cast<unsigned>(access)) & 1u) != 0;
}

static uint16_t withLowByte(uint16_t high, uint16_t low) {
    return static_cast<uint16_t>((high & 0xFF00) | (low & 0x00FF));
}

static bool pageCrossed(uint16_t from, uint16_t to) { return ((from ^ to) & 0xFF00) != 0; }

static bool isHighByteStoreOperation(MicroOperation operation) {
    return operation == MicroOperation::SHY || operation == MicroOperation::SHX || operation == MicroOperation::AHX ||
           operation == MicroOperation::TAS;
}

// What each opcode leaves in the last-instruction records, recorded when its program ends.
enum class MicroRecord : uint8_t { None, Branch, Pha, Php, Pla, Brk };

static constexpr MicroRecord recordKindFor(int opcode) {
    switch (opcode) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0:
        return MicroRecord::Branch;
    case 0x48: return MicroRecord::Pha;
    case 0x08: return MicroRecord::Php;
    case 0x68: return MicroRecord::Pla;
    case 0x00: return MicroRecord::Brk;
    default: return MicroRecord::None;
    }
}

static constexpr std::array<MicroRecord, 256> buildRecordKinds() {
    std::array<MicroRecord, 256> kinds{};
    for (int op = 0; op < 256; ++op) kinds[static_cast<size_t>(op)] = recordKindFor(op);
    return kinds;
}

static constexpr std::array<MicroRecord, 256> kRecordKinds = buildRecordKinds();

// The branch opcodes are $10 + $20 * n: bits 5-7 pick the mnemonic.
static const char* branchMnemonic(uint8_t opcode) {
    static constexpr const char* names[8] = {"BPL", "BMI", "BVC", "BVS", "BCC", "BCS", "BNE", "BEQ"};
    return names[opcode >> 5];
}

// The records and their trace lines carry the cycle on which the instruction (or the interrupt
// entry) began, as the instruction path, which runs it all on that cycle, stamps them.
struct StartCycleStamp {
    explicit StartCycleStamp(CPU& processor) : cpu(processor), now(processor.totalCycles) {
        cpu.totalCycles = cpu.microStartCycle;
    }
    ~StartCycleStamp() { cpu.totalCycles = now; }
    StartCycleStamp(const StartCycleStamp&) = delete;
    StartCycleStamp& operator=(const StartCycleStamp&) = delete;
    CPU& cpu;
    uint32_t now;
};

bool CPU::isMicroOpCapable(uint8_t op) const { return MicroOpPrograms::hasProgram(op); }

void CPU::buildMicroOps(uint8_t op) {
    const MicroOpProgram& program = MicroOpPrograms::forOpcode(op);
    microOps = program.count != 0 ? program.steps : nullptr;
    microOpCount = program.count;
    microOpIndex = 0;
}

void CPU::clearMicroOpState() {
    microOps = nullptr;
    microOpCount = 0;
    microOpIndex = 0;
    microOpActive = false;
    microOpExecuting = false;
    activeOpcode = 0xEA;
    activeOpcodePC = 0;
    opcodeFetchPending = false;
    pendingOpcodePC = 0;
    usedMicroOps = false;
    microOpCapable = false;
    lastMicroOpCount = 0;
    lastMicroOpEndIndex = 0;
    microAddress = 0;
    microBaseAddress = 0;
    microPageCrossed = false;
    microTemp = 0;
    microPointer = 0;
    microZeroPageOperand = 0;
    microPointerLow = 0;
    microPointerHigh = 0;
    microIndirectPointer = 0;
    microIndirectLow = 0;
    microIndirectHigh = 0;
    microBranchOffset = 0;
    microBranchTaken = false;
    microBranchBase = 0;
    microReturnAddress = 0;
    microPulledLow = 0;
    microPulledHigh = 0;
    microVectorLow = 0;
    microVectorHigh = 0;
    microModifyOld = 0;
    microModifyNew = 0;
    microPushedStatus = 0;
    microSpBefore = 0;
    microStartCycle = 0;
    microInterrupt = InterruptKind::None;
}

[[gnu::noinline, gnu::cold]] void CPU::traceMicroBa(const char* text) {
    if (traceManager != nullptr && traceManager->isCpuEnabled(TraceDetail::CpuBa)) {
        traceManager->traceCpuBa(text, traceTimestamp());
    }
}

// The per-cycle path. Only the step itself, its bus access and the sample or end that follows are
// on the common path; a hold by RDY, an interrupt entry, a JAM countdown and the records and traces
// that only the monitor reads are decided out of line, so the hot function keeps few registers.
void CPU::tickMicroOp() {
    busAccessThisCycle = false;
    if (!microOpActive) {
        runMicroOpBoundary();
        ++totalCycles;
        return;
    }
    const MicroOp& step = microOps[microOpIndex];
    // BA and AEC are high on nearly every cycle; only when one is low can a read be held.
    if (!(baHigh && aecHigh) && busStallChecks && holdMicroStep(step)) [[unlikely]] {
        ++totalCycles;
        return;
    }
    runMicroStep(step);
    ++microOpIndex;
    if (microOpIndex + 1u >= microOpCount) {
        // The second-to-last cycle samples the interrupt inputs (entry sequences and BRK do not).
        if (microOpIndex + 1u == microOpCount) {
            // RTI's pulled I counts at once, though it reaches the register only in the last cycle.
            if (microInterrupt == InterruptKind::None && activeOpcode != 0x00)
                sampleInterrupts(activeOpcode == 0x40 ? microTemp : sr, irqLevelBeforeAccess());
        } else {
            finishMicroProgram();
        }
    }
    ++totalCycles;
}

// The bus's side of a step's access: what code reached from the call may see, and the IRQ level
// this cycle's sample takes.
[[gnu::noinline]] uint8_t CPU::busCycleRead(uint16_t address, BusAccessType type, bool inStep) {
    irqBeforeAccess = irqLine != nullptr && irqLine->active;
    busAccessThisCycle = true;
    microOpExecuting = inStep;
    const uint8_t value = read(address, type);
    microOpExecuting = false;
    return value;
}

[[gnu::noinline]] void CPU::busCycleWrite(uint16_t address, uint8_t value, BusAccessType type) {
    irqBeforeAccess = irqLine != nullptr && irqLine->active;
    busAccessThisCycle = true;
    microOpExecuting = true;
    write(address, value, type);
    microOpExecuting = false;
}

// A step in a cycle where BA or AEC is low: true when RDY holds it (a read while BA is low).
[[gnu::noinline, gnu::cold]] bool CPU::holdMicroStep(const MicroOp& step) {
    if (!baHigh && isReadAccess(step.access)) {
        traceMicroBa("RDY/BA low stalls CPU micro-op");
        if (microOpIndex + 2 == microOpCount) microHeldBeforeStore = true;
        if (microOpIndex + 1u == microOpCount) microHeldLastStep = true;
        // A held read is the cycle before it once more: held in its last cycle (or a branch
        // in its operand fetch, where it sampled), the instruction samples the inputs again.
        if (microOpIndex + 1u == microOpCount || (microOpIndex == 0 && isBranchOpcode(activeOpcode)))
            sampleHeldLastStep();
        return true;
    }
    if (!aecHigh && step.access != BusAccessType::None) traceMicroBa("AEC low during CPU micro-op");
    return false;
}

// A read held in the last cycle repeats that cycle, and the poll of the interrupt inputs with it.
// CLI and SEI change I in that cycle, so the repeated poll already sees their new I: a request that
// arrives while CLI is held is taken right after it, one that arrives while SEI is held waits. A
// request polled before the hold stays polled (SEI still lets it in). PLP's I comes with the very
// read the hold delays, so its poll keeps the old I; RTI's pulled I counts at once.
[[gnu::noinline, gnu::cold]] void CPU::sampleHeldLastStep() {
    if (microInterrupt != InterruptKind::None || activeOpcode == 0x00) return;
    uint8_t status = sr;
    if (activeOpcode == 0x40) status = microTemp;
    if (activeOpcode == 0x58) status = static_cast<uint8_t>(sr & ~FlagI);
    if (activeOpcode == 0x78) status = static_cast<uint8_t>(sr | FlagI);
    const bool irqPolled = irqSampled;
    sampleInterrupts(status, irqLevelBeforeAccess());
    irqSampled = irqSampled || irqPolled;
}

[[gnu::always_inline]] inline void CPU::startMicroProgram(const MicroOpProgram& program) {
    microOps = program.steps;
    microOpCount = program.count;
    microOpIndex = 0;
    microOpActive = true;
    microSpBefore = sp;
    microStartCycle = totalCycles;
    microNmiHijack = false;
    microHeldBeforeStore = false;
    microHeldLastStep = false;
}

// A cycle with no program in progress: the rest of a JAM opcode's countdown, an interrupt entry's
// first cycle, or an opcode fetch.
[[gnu::noinline]] void CPU::runMicroOpBoundary() {
    if (cyclesLeft != 0) [[unlikely]] {
        --cyclesLeft;
        return;
    }
    // Nothing sampled and no CLI/PLP delay pending: boundaryInterrupt would answer None and change nothing.
    if (!opcodeFetchPending && (nmiSampled || irqSampled || irqSuppress) && startInterruptEntry()) return;

    // Opcode fetch: a read cycle like any other, so RDY holds it too. The fetch address stays latched
    // while it is held, and the interrupt decision made before the hold stands.
    if (!(baHigh && aecHigh) && busStallChecks) [[unlikely]] {
        if (!baHigh) {
            holdOpcodeFetch();
            return;
        }
        traceMicroBa("AEC low during CPU micro-op");
    }
    if (opcodeFetchPending) [[unlikely]] {
        opcodeFetchPending = false;
        pendingOpcodePC = 0;
    }

    const uint16_t fetchPC = pc;
    const uint8_t fetched = stepRead(fetchPC, BusAccessType::OpcodeFetch, false);
    opcode = fetched;
    instructionPC = fetchPC;
    activeOpcode = fetched;
    activeOpcodePC = fetchPC;
    pc = static_cast<uint16_t>(fetchPC + 1);
    if (loggingEnabled && logger != nullptr) [[unlikely]] logInstruction(fetchPC, fetched);

    const MicroOpProgram& program = MicroOpPrograms::forOpcode(fetched);
    microOpCapable = program.count != 0;
    if (microOpCapable) [[likely]] {
        startMicroProgram(program);
        microInterrupt = InterruptKind::None;
        usedMicroOps = true;
        lastMicroOpCount = microOpCount;
        // Two-cycle instructions sample in this cycle, before their flag change; so does every branch
        // (a taken one that crosses a page samples again in its third cycle).
        if (microOpCount == 1 || isBranchOpcode(fetched)) sampleInterrupts(sr, irqLevelBeforeAccess());
        if (fetched == 0x00 && tracing()) traceInterruptAccepted(InterruptKind::Brk, fetchPC, sp);
        return;
    }
    runJamOpcode(fetchPC, fetched);
}

// A held fetch still drives its address: the byte there is on the data bus all the while (a bad line
// forced late reads its colour there in the c-accesses the processor still owns: colorfetchbug).
// Only plain memory is looked at, so no chip sees a read it did not get.
[[gnu::noinline, gnu::cold]] void CPU::holdOpcodeFetch() {
    if (!opcodeFetchPending) {
        opcodeFetchPending = true;
        pendingOpcodePC = pc;
    }
    if (bus != nullptr) {
        if (const uint8_t* page = bus->fastReadPage(pc)) bus->latchData(page[pc & 0xFF]);
    }
    traceMicroBa("RDY/BA low stalls opcode fetch");
}

// The decision rests on the sample of the instruction just ended, as on the instruction path.
[[gnu::noinline, gnu::cold]] bool CPU::startInterruptEntry() {
    const InterruptKind entry = boundaryInterrupt();
    if (entry == InterruptKind::None) return false;
    startMicroProgram(entry == InterruptKind::Nmi ? MicroOpPrograms::nmiEntry() : MicroOpPrograms::irqEntry());
    microInterrupt = entry;
    usedMicroOps = true;
    lastMicroOpCount = microOpCount;
    if (tracing()) traceInterruptAccepted(entry, pc, sp);
    // The entry's first cycle is this one; it may itself be held by BA.
    executeMicroOp();
    return true;
}

// The JAM opcodes have no program: they act through the JAM mode and count down their cycles.
[[gnu::noinline, gnu::cold]] void CPU::runJamOpcode(uint16_t fetchPC, uint8_t fetched) {
    usedMicroOps = false;
    lastMicroOpCount = 0;
    lastMicroOpEndIndex = 0;
    sampleInterrupts(sr, irqLevelBeforeAccess());  // two cycles: the sample falls in this one
    executeOpcode(fetched);
    if (tracing()) traceExecuted(fetchPC, fetched);
    cyclesLeft += static_cast<uint32_t>(baseCycles[fetched]) - 1;
}

bool CPU::executeMicroOp() {
    if (microOpIndex >= microOpCount) return true;
    const MicroOp& step = microOps[microOpIndex];
    if (busStallChecks) {
        if (!baHigh && isReadAccess(step.access)) {
            traceMicroBa("RDY/BA low stalls CPU micro-op");
            return false;
        }
        if (!aecHigh && step.access != BusAccessType::None) traceMicroBa("AEC low during CPU micro-op");
    }
    microOpExecuting = true;
    runMicroStep(step);
    ++microOpIndex;
    microOpExecuting = false;
    return true;
}

[[gnu::always_inline]] inline void CPU::finishMicroProgram() {
    lastMicroOpEndIndex = microOpIndex;
    microOps = nullptr;
    microOpCount = 0;
    microOpIndex = 0;
    microOpActive = false;
    // A disabled trace manager takes nothing from traceExecuted, so the common instruction skips the
    // call, and a branch, the commonest recorded one, fills its record here.
    if (microInterrupt == InterruptKind::None && !tracing()) {
        const MicroRecord record = kRecordKinds[activeOpcode];
        if (record == MicroRecord::None) return;
        if (record == MicroRecord::Branch) {
            noteBranch(activeOpcodePC, activeOpcode, branchMnemonic(activeOpcode), microBranchTaken, microBranchOffset,
                       microStartCycle);
            return;
        }
    }
    recordMicroInstruction();
}

// The records and trace lines that the instruction path leaves.
[[gnu::noinline, gnu::cold]] void CPU::recordMicroInstruction() {
    const StartCycleStamp stamp(*this);
    if (microInterrupt != InterruptKind::None) {
        recordInterruptEntry(microInterrupt, microReturnAddress, microReturnAddress, microPushedStatus,
                             microInterrupt == InterruptKind::Nmi ? 0xFFFA : 0xFFFE, microSpBefore);
        microInterrupt = InterruptKind::None;
        return;
    }
    switch (kRecordKinds[activeOpcode]) {
    case MicroRecord::Branch:
        recordBranch(activeOpcodePC, activeOpcode, branchMnemonic(activeOpcode), microBranchTaken, microBranchOffset);
        break;
    case MicroRecord::Pha: recordPha(activeOpcodePC, microSpBefore); break;
    case MicroRecord::Php: recordPhp(activeOpcodePC, static_cast<uint8_t>(sr | 0x30), microSpBefore); break;
    case MicroRecord::Pla: recordPla(activeOpcodePC, microSpBefore); break;
    case MicroRecord::Brk:
        recordInterruptEntry(InterruptKind::Brk, activeOpcodePC, microReturnAddress, microPushedStatus,
                             microNmiHijack ? 0xFFFA : 0xFFFE, microSpBefore);
        break;
    case MicroRecord::None: break;
    }
    if (tracing()) traceExecuted(activeOpcodePC, activeOpcode);
}

// One cycle of the running program. The steps most cycles run are spelled out here, inline in the
// per-cycle path; the rarer ones (indirect pointers, the stack, vectors, the high-byte stores) and
// those that leave records are runFullMicroStep's, out of line.
[[gnu::always_inline]] inline void CPU::runMicroStep(const MicroOp& step) {
    switch (step.kind) {
    case MicroOpKind::FetchImmediate:
        microTemp = stepRead(pc, step.access);
        pc = static_cast<uint16_t>(pc + 1);
        break;
    case MicroOpKind::FetchAddressLow:
        microAddress = stepRead(pc, step.access);
        pc = static_cast<uint16_t>(pc + 1);
        break;
    case MicroOpKind::FetchAddressHigh:
        microAddress = static_cast<uint16_t>((microAddress & 0x00FF) | (stepRead(pc, step.access) << 8));
        pc = static_cast<uint16_t>(pc + 1);
        break;
    case MicroOpKind::ReadOperand:
        microTemp = stepRead(microAddress, step.access);
        break;
    case MicroOpKind::DummyReadPC:
        stepRead(pc, step.access);
        break;
    case MicroOpKind::DummyReadStack:
        stepRead(static_cast<uint16_t>(0x0100 | sp), step.access);
        break;
    case MicroOpKind::DummyReadAddress:
        stepRead(microAddress, step.access);
        break;
    case MicroOpKind::WriteOperand:
        if (isHighByteStoreOperation(step.operation)) {
            runFullMicroStep(step);
            return;
        }
        stepWrite(microAddress, microStoreValue(step.operation), step.access);
        return;  // the operation only chose the value
    case MicroOpKind::ModifyDummyWrite:
        microModifyOld = microTemp;
        stepWrite(microAddress, microModifyOld, step.access);
        microModifyNew = microModifyValue(step.operation, microModifyOld);
        microTemp = microModifyNew;
        return;
    case MicroOpKind::WriteModified:
        stepWrite(microAddress, microModifyNew, step.access);
        microTemp = microModifyNew;
        break;
    case MicroOpKind::FetchAddressHighIndexed: {
        const uint8_t high = stepRead(pc, step.access);
        pc = static_cast<uint16_t>(pc + 1);
        microBaseAddress = static_cast<uint16_t>((microAddress & 0x00FF) | (high << 8));
        const uint8_t index = step.index == kIndexX ? x : (step.index == kIndexY ? y : 0);
        microAddress = static_cast<uint16_t>(microBaseAddress + index);
        microPageCrossed = pageCrossed(microBaseAddress, microAddress);
        if (!microPageCrossed) ++microOpIndex;  // no carry: the fix-up cycle does not happen
        break;
    }
    case MicroOpKind::DummyReadIndexZeroPage: {
        stepRead(microAddress & 0x00FF, step.access);
        const uint8_t index = step.index == kIndexX ? x : (step.index == kIndexY ? y : 0);
        microAddress = static_cast<uint8_t>(microAddress + index);
        break;
    }
    case MicroOpKind::FetchBranchOffset:
        microBranchOffset = static_cast<int8_t>(stepRead(pc, step.access));
        pc = static_cast<uint16_t>(pc + 1);
        microBranchBase = pc;
        microAddress = pc;
        microPageCrossed = false;
        microBranchCondition(step.operation);
        if (!microBranchTaken) microOpIndex = static_cast<uint8_t>(microOpCount - 1);
        return;
    case MicroOpKind::BranchTaken:
        stepRead(pc, step.access);
        microBranchBase = pc;
        microAddress = static_cast<uint16_t>(pc + microBranchOffset);
        microPageCrossed = pageCrossed(microBranchBase, microAddress);
        if (!microPageCrossed) {
            pc = microAddress;
            microOpIndex = static_cast<uint8_t>(microOpCount - 1);
        }
        break;
    // The stack steps of JSR, RTS, PHA and PLA. The traced ones and the status pushes of BRK and the
    // interrupt entries are the full step's.
    case MicroOpKind::PullStack:
        if (tracing()) {
            runFullMicroStep(step);
            return;
        }
        sp = static_cast<uint8_t>(sp + 1);
        microPulled(step.operation, stepRead(static_cast<uint16_t>(0x0100 | sp), step.access));
        return;
    case MicroOpKind::PushStack:
        if (tracing() || step.operation == MicroOperation::BRKPushStatus ||
            step.operation == MicroOperation::InterruptPushStatus) {
            runFullMicroStep(step);
            return;
        }
        stepWrite(static_cast<uint16_t>(0x0100 | sp), microPushValue(step.operation), step.access);
        sp = static_cast<uint8_t>(sp - 1);
        if (step.operation == MicroOperation::PushReturnLow && nmiPending) [[unlikely]] takeVectorForNmi();
        return;
    // Every other kind is listed, so that the switch needs no range test of its own.
    case MicroOpKind::Idle:
    case MicroOpKind::ReadOperandIndirectY:
    case MicroOpKind::FetchPointer:
    case MicroOpKind::DummyReadPointerAddX:
    case MicroOpKind::ReadPointerLow:
    case MicroOpKind::ReadPointerHighToAddress:
    case MicroOpKind::ReadPointerHighAddY:
    case MicroOpKind::ReadPointerHighAddYAlways:
    case MicroOpKind::ReadPointerHighAddYModify:
    case MicroOpKind::FixupReadIfCrossed:
    case MicroOpKind::DummyReadUnfixed:
    case MicroOpKind::IndexAbsoluteDummyRead:
    case MicroOpKind::ReadIndirectLow:
    case MicroOpKind::ReadIndirectHigh:
    case MicroOpKind::BranchPageFixup:
    case MicroOpKind::FetchPadding:
    case MicroOpKind::ReadVectorLow:
    case MicroOpKind::ReadVectorHigh:
        runFullMicroStep(step);
        return;
    default:  // the programs hold only the kinds above
        __builtin_unreachable();
    }
    if (step.operation != MicroOperation::None) applyMicroOperation(step.operation);
}

// The steps runMicroStep leaves out of line.
[[gnu::noinline]] void CPU::runFullMicroStep(const MicroOp& step) {
    switch (step.kind) {
    case MicroOpKind::Idle:
        break;
    case MicroOpKind::ReadOperandIndirectY: {
        microTemp = stepRead(microAddress, step.access);
        const StartCycleStamp stamp(*this);
        recordIndirect(IndirectMode::IndirectIndexedRead, static_cast<uint16_t>(activeOpcodePC + 1), microPointer, y,
                       microPointerLow, microPointerHigh, microTemp);
        break;
    }
    case MicroOpKind::WriteOperand: {
        uint8_t value = microStoreValue(step.operation);
        uint16_t address = microAddress;
        if (isHighByteStoreOperation(step.operation)) {
            // The ANDed byte replaces the address's high byte when the index carries. A hold by BA
            // in the cycle before the store drops the AND from the byte written, not from the address.
            const uint8_t anded = highByteStoreValue(value, microBaseAddress);
            if (microPageCrossed) address = static_cast<uint16_t>((anded << 8) | (address & 0x00FF));
            if (!microHeldBeforeStore) value = anded;
        }
        stepWrite(address, value, step.access);
        return;  // the operation only chose the value
    }
    case MicroOpKind::FetchPointer:
        microPointer = stepRead(pc, step.access);
        microZeroPageOperand = microPointer;
        microAddress = microPointer;
        pc = static_cast<uint16_t>(pc + 1);
        break;
    case MicroOpKind::DummyReadPointerAddX:
        stepRead(microPointer, step.access);
        microPointer = static_cast<uint8_t>(microPointer + x);
        break;
    case MicroOpKind::ReadPointerLow:
        microPointerLow = stepRead(microPointer, step.access);
        break;
    case MicroOpKind::ReadPointerHighToAddress: {
        microPointerHigh = stepRead(static_cast<uint8_t>(microPointer + 1), step.access);
        microBaseAddress = static_cast<uint16_t>(microPointerLow | (microPointerHigh << 8));
        microAddress = microBaseAddress;
        const StartCycleStamp stamp(*this);
        recordIndirect(IndirectMode::IndexedIndirect, static_cast<uint16_t>(activeOpcodePC + 1), microZeroPageOperand,
                       x, microPointerLow, microPointerHigh, 0);
        break;
    }
    case MicroOpKind::ReadPointerHighAddY:
    case MicroOpKind::ReadPointerHighAddYAlways:
    case MicroOpKind::ReadPointerHighAddYModify:
        microPointerHigh = stepRead(static_cast<uint8_t>(microPointer + 1), step.access);
        microBaseAddress = static_cast<uint16_t>(microPointerLow | (microPointerHigh << 8));
        microAddress = static_cast<uint16_t>(microBaseAddress + y);
        microPageCrossed = pageCrossed(microBaseAddress, microAddress);
        if (step.kind == MicroOpKind::ReadPointerHighAddY) {
            if (!microPageCrossed) ++microOpIndex;
        } else if (step.kind == MicroOpKind::ReadPointerHighAddYModify) {
            // Read-modify-write (zp),Y records its indirect access before the data access.
            const StartCycleStamp stamp(*this);
            recordIndirect(IndirectMode::IndirectIndexed, static_cast<uint16_t>(activeOpcodePC + 1), microPointer, y,
                           microPointerLow, microPointerHigh, 0);
        }
        break;
    case MicroOpKind::FixupReadIfCrossed:
        if (microPageCrossed) stepRead(withLowByte(microBaseAddress, microAddress), step.access);
        break;
    case MicroOpKind::DummyReadUnfixed:
        stepRead(withLowByte(microBaseAddress, microAddress), step.access);
        break;
    case MicroOpKind::IndexAbsoluteDummyRead: {
        microBaseAddress = microAddress;
        const uint8_t index = step.index == kIndexX ? x : (step.index == kIndexY ? y : 0);
        microAddress = static_cast<uint16_t>(microBaseAddress + index);
        microPageCrossed = pageCrossed(microBaseAddress, microAddress);
        stepRead(withLowByte(microBaseAddress, microAddress), step.access);
        break;
    }
    case MicroOpKind::ReadIndirectLow:
        microIndirectPointer = microAddress;
        microIndirectLow = stepRead(microIndirectPointer, step.access);
        break;
    case MicroOpKind::ReadIndirectHigh:
        // The pointer's low byte wraps within its page; the carry never reaches the high byte.
        microIndirectHigh = stepRead(withLowByte(microIndirectPointer, static_cast<uint16_t>(microIndirectPointer + 1)),
                                 step.access);
        microAddress = static_cast<uint16_t>(microIndirectLow | (microIndirectHigh << 8));
        break;
    case MicroOpKind::BranchPageFixup:
        stepRead(withLowByte(microBranchBase, microAddress), step.access);
        pc = microAddress;
        break;
    case MicroOpKind::FetchPadding:
        stepRead(pc, step.access);
        pc = static_cast<uint16_t>(pc + 1);
        break;
    case MicroOpKind::PullStack: {
        sp = static_cast<uint8_t>(sp + 1);
        const uint16_t address = static_cast<uint16_t>(0x0100 | sp);
        const uint8_t value = stepRead(address, step.access);
        if (tracing()) tracePull(address, value);
        microPulled(step.operation, value);
        return;
    }
    case MicroOpKind::PushStack: {
        const uint16_t address = static_cast<uint16_t>(0x0100 | sp);
        const uint8_t value = microPushValue(step.operation);
        if (tracing()) {
            if (step.operation == MicroOperation::InterruptPushStatus) {
                traceInterruptPushed(microInterrupt, microReturnAddress, value);
            } else if (step.operation == MicroOperation::BRKPushStatus) {
                traceInterruptPushed(InterruptKind::Brk, microReturnAddress, value);
            }
            tracePush(address, value, sp);
        }
        stepWrite(address, value, step.access);
        sp = static_cast<uint8_t>(sp - 1);
        if (step.operation == MicroOperation::PushReturnLow && nmiPending) takeVectorForNmi();
        if (step.operation == MicroOperation::BRKPushStatus || step.operation == MicroOperation::InterruptPushStatus) {
            microPushedStatus = value;
            sr = static_cast<uint8_t>(sr | FlagI);
        }
        return;
    }
    case MicroOpKind::ReadVectorLow:
        microVectorLow = stepRead(microNmiHijack ? static_cast<uint16_t>(step.address - 4) : step.address, step.access);
        break;
    case MicroOpKind::ReadVectorHigh:
        microVectorHigh = stepRead(microNmiHijack ? static_cast<uint16_t>(step.address - 4) : step.address, step.access);
        pc = static_cast<uint16_t>(microVectorLow | (microVectorHigh << 8));
        break;
    default:  // the common steps, which runMicroStep runs itself
        break;
    }
    if (step.operation != MicroOperation::None) applyMicroOperation(step.operation);
}

// An NMI latched by the fourth cycle of BRK or of an IRQ entry takes over the vector.
[[gnu::noinline, gnu::cold]] void CPU::takeVectorForNmi() {
    if ((microInterrupt == InterruptKind::Irq || (microInterrupt == InterruptKind::None && activeOpcode == 0x00)) &&
        acceptNMI()) {
        microNmiHijack = true;
        if (microInterrupt == InterruptKind::Irq) microInterrupt = InterruptKind::Nmi;
    }
}

// Effects applied after a step's cycle; the selector operations do nothing here.
[[gnu::always_inline]] inline void CPU::applyMicroOperation(MicroOperation operation) {
    using M = MicroOperation;
    const uint8_t m = microTemp;
    switch (operation) {
    case M::LDA: a = m; setNZ(a); break;
    case M::LDX: x = m; setNZ(x); break;
    case M::LDY: y = m; setNZ(y); break;
    case M::LAX: a = x = m; setNZ(a); break;
    case M::LXA: lxaCore(m); break;
    case M::LAS: lasCore(m); break;
    case M::XAA:
        // RDY falling as the operand is fetched cuts the constant's drive short: two of its bits
        // do not reach the result.
        if (microHeldLastStep) {
            a = static_cast<uint8_t>((a | (aneConstant & ~AneBitsLostToRdy)) & x & m);
            setNZ(a);
        } else {
            xaaCore(m);
        }
        break;
    case M::AXS: axsCore(m); break;
    case M::TAX: x = a; setNZ(x); break;
    case M::TAY: y = a; setNZ(y); break;
    case M::TXA: a = x; setNZ(a); break;
    case M::TYA: a = y; setNZ(a); break;
    case M::TSX: x = sp; setNZ(x); break;
    case M::TXS: sp = x; break;
    case M::INX: x = increment(x); break;
    case M::INY: y = increment(y); break;
    case M::DEX: x = decrement(x); break;
    case M::DEY: y = decrement(y); break;
    case M::CLC: setFlagTo(FlagC, false); break;
    case M::SEC: setFlagTo(FlagC, true); break;
    case M::CLI:
        // Its poll saw the I it found: a request is held off only when CLI clears a set I (with I
        // already clear it lets one in like a NOP). Held in its last cycle, CLI has polled with I clear
        // already (sampleHeldLastStep).
        irqSuppress = (sr & FlagI) != 0 && !microHeldLastStep;
        setFlagTo(FlagI, false);
        break;
    case M::SEI: setFlagTo(FlagI, true); break;
    case M::CLD: setFlagTo(FlagD, false); break;
    case M::SED: setFlagTo(FlagD, true); break;
    case M::CLV: setFlagTo(FlagV, false); break;
    case M::ORA: oraCore(m); break;
    case M::AND: andCore(m); break;
    case M::EOR: eorCore(m); break;
    case M::CMP: compare(a, m); break;
    case M::CPX: compare(x, m); break;
    case M::CPY: compare(y, m); break;
    case M::ADC: addWithCarry(m); break;
    case M::SBC: subtractWithBorrow(m); break;
    case M::BIT: bitTest(m); break;
    case M::ASLAccumulator: a = shiftLeft(a); break;
    case M::ROLAccumulator: a = rotateLeft(a); break;
    case M::LSRAccumulator: a = shiftRight(a); break;
    case M::RORAccumulator: a = rotateRight(a); break;
    case M::ANC: ancCore(m); break;
    case M::ALR: alrCore(m); break;
    case M::ARR: arrCore(m); break;
    case M::SaveReturn: microReturnAddress = pc; break;
    case M::JSRJump:
    case M::JMPAbsolute:
    case M::JMPIndirect:
    case M::RTSReturn: applyJumpOperation(operation); break;
    default: break;
    }
}

// The jumps set PC and leave their records; rarer than the other effects, so out of line.
[[gnu::noinline]] void CPU::applyJumpOperation(MicroOperation operation) {
    using M = MicroOperation;
    switch (operation) {
    case M::JSRJump: {
        const StartCycleStamp stamp(*this);
        applyJsr(activeOpcodePC, static_cast<uint8_t>(microAddress), static_cast<uint8_t>(microAddress >> 8),
                 microReturnAddress, microSpBefore);
        break;
    }
    case M::JMPAbsolute: {
        const StartCycleStamp stamp(*this);
        applyJmpAbsolute(activeOpcodePC, static_cast<uint8_t>(microAddress), static_cast<uint8_t>(microAddress >> 8));
        break;
    }
    case M::JMPIndirect: {
        const StartCycleStamp stamp(*this);
        applyJmpIndirect(activeOpcodePC, microIndirectPointer, microIndirectLow, microIndirectHigh);
        break;
    }
    case M::RTSReturn: {
        const StartCycleStamp stamp(*this);
        applyRts(activeOpcodePC, microPulledLow, microPulledHigh, microSpBefore);
        break;
    }
    default: break;
    }
}

[[gnu::always_inline]] inline uint8_t CPU::microModifyValue(MicroOperation operation, uint8_t value) {
    using M = MicroOperation;
    switch (operation) {
    case M::ASL: return shiftLeft(value);
    case M::ROL: return rotateLeft(value);
    case M::LSR: return shiftRight(value);
    case M::ROR: return rotateRight(value);
    case M::INC: return increment(value);
    case M::DEC: return decrement(value);
    case M::SLO: return sloCore(value);
    case M::RLA: return rlaCore(value);
    case M::SRE: return sreCore(value);
    case M::RRA: return rraCore(value);
    case M::DCP: return dcpCore(value);
    case M::ISC: return iscCore(value);
    default: return value;
    }
}

[[gnu::always_inline]] inline uint8_t CPU::microStoreValue(MicroOperation operation) {
    using M = MicroOperation;
    switch (operation) {
    case M::STA: return a;
    case M::STX: return x;
    case M::STY: return y;
    case M::SAX: return static_cast<uint8_t>(a & x);
    // The high-byte stores: the register value before the AND with the base's high byte + 1.
    case M::SHY: return y;
    case M::SHX: return x;
    case M::AHX: return static_cast<uint8_t>(a & x);
    case M::TAS:
        sp = static_cast<uint8_t>(a & x);
        return sp;
    default: return 0;
    }
}

[[gnu::always_inline]] inline uint8_t CPU::microPushValue(MicroOperation operation) {
    using M = MicroOperation;
    switch (operation) {
    case M::PHA: return a;
    case M::PHP:
    case M::BRKPushStatus: return static_cast<uint8_t>(sr | FlagB | FlagU);
    case M::InterruptPushStatus: return static_cast<uint8_t>((sr & ~FlagB) | FlagU);
    case M::PushReturnHigh: return static_cast<uint8_t>(microReturnAddress >> 8);
    case M::PushReturnLow: return static_cast<uint8_t>(microReturnAddress);
    default: return 0;
    }
}

[[gnu::always_inline]] inline void CPU::microPulled(MicroOperation operation, uint8_t value) {
    using M = MicroOperation;
    switch (operation) {
    case M::PLA:
        a = value;
        setNZ(a);
        break;
    case M::PLP: {
        const StartCycleStamp stamp(*this);
        applyPlp(activeOpcodePC, value, microSpBefore);
        break;
    }
    case M::RTSPullLow:
    case M::RTIPullLow:
        microPulledLow = value;
        break;
    case M::RTSPullHigh:
        microPulledHigh = value;
        // RTS's last cycle reads the pulled address before it steps past it.
        microAddress = static_cast<uint16_t>(microPulledLow | (microPulledHigh << 8));
        microReturnAddress = microAddress;
        break;
    case M::RTIPullStatus:
        microTemp = value;
        break;
    case M::RTIPullHigh: {
        microPulledHigh = value;
        const StartCycleStamp stamp(*this);
        applyRti(activeOpcodePC, microTemp, microPulledLow, microPulledHigh, microSpBefore);
        break;
    }
    default: break;
    }
}

[[gnu::always_inline]] inline void CPU::microBranchCondition(MicroOperation operation) {
    using M = MicroOperation;
    switch (operation) {
    case M::BCC: microBranchTaken = (sr & FlagC) == 0; break;
    case M::BCS: microBranchTaken = (sr & FlagC) != 0; break;
    case M::BEQ: microBranchTaken = (sr & FlagZ) != 0; break;
    case M::BMI: microBranchTaken = (sr & FlagN) != 0; break;
    case M::BNE: microBranchTaken = (sr & FlagZ) == 0; break;
    case M::BPL: microBranchTaken = (sr & FlagN) == 0; break;
    case M::BVC: microBranchTaken = (sr & FlagV) == 0; break;
    case M::BVS: microBranchTaken = (sr & FlagV) != 0; break;
    default: microBranchTaken = false; break;
    }
}

bool CPU::tryFetchOpcode(uint8_t& fetched) {
    if (!opcodeFetchPending) {
        pendingOpcodePC = pc;
        opcodeFetchPending = true;
    }
    busAccess = BusAccess{BusAccessType::OpcodeFetch, pendingOpcodePC, 0, true};
    if (busStallChecks && microOpExecuting && !baHigh) {
        traceMicroBa("RDY/BA low stalls opcode fetch");
        busAccess = BusAccess{};
        return false;
    }
    if (busStallChecks && microOpExecuting && !aecHigh) {
        traceMicroBa("AEC low blocks opcode fetch");
        busAccess = BusAccess{};
        return false;
    }
    fetched = bus->read(pendingOpcodePC);
    pc = static_cast<uint16_t>(pc + 1);
    opcodeFetchPending = false;
    pendingOpcodePC = 0;
    busAccess = BusAccess{};
    return true;
}

#include "cpu/MicroOpEngine.h"

#include <array>
#include <cstdio>
#include <string>

#include "cpu/CPU.h"
#include "cpu/InstructionPath.h"
#include "cpu/MicroOpPrograms.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"

// The per-cycle path (see MicroOpEngine.h).

using Alu = ArithmeticLogic;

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
    StartCycleStamp(CPU& processor, uint32_t startCycle) : cpu(processor), now(processor.totalCycles) {
        cpu.totalCycles = startCycle;
    }
    ~StartCycleStamp() { cpu.totalCycles = now; }
    StartCycleStamp(const StartCycleStamp&) = delete;
    StartCycleStamp& operator=(const StartCycleStamp&) = delete;
    CPU& cpu;
    uint32_t now;
};

bool MicroOpEngine::isCapable(uint8_t op) { return MicroOpPrograms::hasProgram(op); }

void MicroOpEngine::clear() {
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

MicroOpView MicroOpEngine::view(const CPU& c) const {
    MicroOpView view;
    view.available = true;
    view.microOpMode = c.microOpMode;
    view.usedMicroOps = usedMicroOps;
    view.microOpCapable = microOpCapable;
    view.lastOpcodePC = c.instructionPC;
    view.lastOpcode = c.opcode;
    view.lastMicroOpCount = lastMicroOpCount;
    view.lastMicroOpEndIndex = lastMicroOpEndIndex;
    view.activeOpcodePC = activeOpcodePC;
    view.activeOpcode = activeOpcode;
    view.microOpCount = microOpCount;
    view.microOpIndex = microOpIndex;
    view.microOpActive = microOpActive;
    view.microOpExecuting = microOpExecuting;
    view.microAddress = microAddress;
    view.microBaseAddress = microBaseAddress;
    view.microPageCrossed = microPageCrossed;
    view.microTemp = microTemp;
    view.totalCycles = c.totalCycles;
    return view;
}

namespace {

std::string hex2(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

const char* yesNo(bool flag) { return flag ? "yes" : "no"; }

}  // namespace

std::string MicroOpEngine::describe(const CPU& c) const {
    const MicroOpView v = view(c);
    std::string out;
    out += "CPU Micro-op Status\n";
    out += "-------------------\n";
    out += std::string("Micro-op test mode:      ") + (v.microOpMode ? "ON" : "OFF") + "\n";
    out += "Last opcode PC:          $" + formatHex4(v.lastOpcodePC) + "\n";
    out += "Last opcode:             $" + hex2(v.lastOpcode) + "\n";
    out += std::string("Micro-op capable:        ") + yesNo(v.microOpCapable) + "\n";
    out += std::string("Used micro-op path:      ") + yesNo(v.usedMicroOps) + "\n";
    out += "Last micro-op count:     " + std::to_string(v.lastMicroOpCount) + "\n";
    out += "Last micro-op end index: " + std::to_string(v.lastMicroOpEndIndex) + "\n";
    out += "\nCurrent/active micro-op state\n";
    out += "-----------------------------\n";
    out += "Active opcode PC:        $" + formatHex4(v.activeOpcodePC) + "\n";
    out += "Active opcode:           $" + hex2(v.activeOpcode) + "\n";
    out += "Current micro-op count:  " + std::to_string(v.microOpCount) + "\n";
    out += "Current micro-op index:  " + std::to_string(v.microOpIndex) + "\n";
    out += std::string("Instruction active:      ") + yesNo(v.microOpActive) + "\n";
    out += std::string("Executing micro-op:      ") + yesNo(v.microOpExecuting) + "\n";
    out += "\nMicro temporaries\n";
    out += "-----------------\n";
    out += "microAddress:           $" + formatHex4(v.microAddress) + "\n";
    out += "microBaseAddress:       $" + formatHex4(v.microBaseAddress) + "\n";
    out += std::string("microPageCrossed:       ") + yesNo(v.microPageCrossed) + "\n";
    out += "microTemp:              $" + hex2(v.microTemp) + "\n";
    out += "\nTotal cycles:            " + std::to_string(v.totalCycles) + "\n";
    return out;
}

[[gnu::noinline, gnu::cold]] void MicroOpEngine::traceMicroBa(CPU& c, const char* text) {
    if (c.traceManager != nullptr && c.traceManager->isCpuEnabled(TraceDetail::CpuBa)) {
        c.traceManager->traceCpuBa(text, c.traceTimestamp());
    }
}

inline bool MicroOpEngine::irqLevelBeforeAccess(CPU& c) {
    MicroOpEngine& e = c.engine;
    return e.busAccessThisCycle ? e.irqBeforeAccess : c.irqLine != nullptr && c.irqLine->active;
}

// A bus cycle of the per-cycle path. A fast page is plain memory and reaches no code, so only a
// call into the bus can move the IRQ line within the cycle (an ICR read, a $D019 write) or see
// the step executing: the slow path notes both, and the fast one is the plain access.
inline uint8_t MicroOpEngine::stepRead(CPU& c, uint16_t address, BusAccessType type, bool inStep) {
    if (const uint8_t* page = c.bus->fastReadPage(address)) {
        const uint8_t value = page[address & 0xFF];
        c.bus->latchData(value);
        return value;
    }
    return busCycleRead(c, address, type, inStep);
}

inline void MicroOpEngine::stepWrite(CPU& c, uint16_t address, uint8_t value, BusAccessType type) {
    if (uint8_t* page = c.bus->fastWritePage(address)) {
        page[address & 0xFF] = value;
        c.bus->latchData(value);
        return;
    }
    busCycleWrite(c, address, value, type);
}

// The per-cycle path. Only the step itself, its bus access and the sample or end that follows are
// on the common path; a hold by RDY, an interrupt entry, a JAM countdown and the records and traces
// that only the monitor reads are decided out of line, so the hot function keeps few registers.
void MicroOpEngine::tick(CPU& c) {
    MicroOpEngine& e = c.engine;
    e.busAccessThisCycle = false;
    if (!e.microOpActive) {
        runMicroOpBoundary(c);
        ++c.totalCycles;
        return;
    }
    const MicroOp& step = e.microOps[e.microOpIndex];
    // BA and AEC are high on nearly every cycle; only when one is low can a read be held.
    if (!(c.baHigh && c.aecHigh) && c.busStallChecks && holdMicroStep(c, step)) [[unlikely]] {
        ++c.totalCycles;
        return;
    }
    runMicroStep(c, step);
    ++e.microOpIndex;
    if (e.microOpIndex + 1u >= e.microOpCount) {
        // The second-to-last cycle samples the interrupt inputs (entry sequences and BRK do not).
        if (e.microOpIndex + 1u == e.microOpCount) {
            // RTI's pulled I counts at once, though it reaches the register only in the last cycle.
            if (e.microInterrupt == InterruptKind::None && e.activeOpcode != 0x00)
                c.sampleInterrupts(e.activeOpcode == 0x40 ? e.microTemp : c.sr, irqLevelBeforeAccess(c));
        } else {
            finishMicroProgram(c);
        }
    }
    ++c.totalCycles;
}

// The bus's side of a step's access: what code reached from the call may see, and the IRQ level
// this cycle's sample takes.
[[gnu::noinline]] uint8_t MicroOpEngine::busCycleRead(CPU& c, uint16_t address, BusAccessType type, bool inStep) {
    MicroOpEngine& e = c.engine;
    e.irqBeforeAccess = c.irqLine != nullptr && c.irqLine->active;
    e.busAccessThisCycle = true;
    e.microOpExecuting = inStep;
    const uint8_t value = c.read(address, type);
    e.microOpExecuting = false;
    return value;
}

[[gnu::noinline]] void MicroOpEngine::busCycleWrite(CPU& c, uint16_t address, uint8_t value, BusAccessType type) {
    MicroOpEngine& e = c.engine;
    e.irqBeforeAccess = c.irqLine != nullptr && c.irqLine->active;
    e.busAccessThisCycle = true;
    e.microOpExecuting = true;
    c.write(address, value, type);
    e.microOpExecuting = false;
}

// A step in a cycle where BA or AEC is low: true when RDY holds it (a read while BA is low).
[[gnu::noinline, gnu::cold]] bool MicroOpEngine::holdMicroStep(CPU& c, const MicroOp& step) {
    MicroOpEngine& e = c.engine;
    if (!c.baHigh && isReadAccess(step.access)) {
        traceMicroBa(c, "RDY/BA low stalls CPU micro-op");
        if (e.microOpIndex + 2 == e.microOpCount) e.microHeldBeforeStore = true;
        if (e.microOpIndex + 1u == e.microOpCount) e.microHeldLastStep = true;
        // A held read is the cycle before it once more: held in its last cycle (or a branch
        // in its operand fetch, where it sampled), the instruction samples the inputs again.
        if (e.microOpIndex + 1u == e.microOpCount || (e.microOpIndex == 0 && CPU::isBranchOpcode(e.activeOpcode)))
            sampleHeldLastStep(c);
        return true;
    }
    if (!c.aecHigh && step.access != BusAccessType::None) traceMicroBa(c, "AEC low during CPU micro-op");
    return false;
}

// A read held in the last cycle repeats that cycle, and the poll of the interrupt inputs with it.
// CLI and SEI change I in that cycle, so the repeated poll already sees their new I: a request that
// arrives while CLI is held is taken right after it, one that arrives while SEI is held waits. A
// request polled before the hold stays polled (SEI still lets it in). PLP's I comes with the very
// read the hold delays, so its poll keeps the old I; RTI's pulled I counts at once.
[[gnu::noinline, gnu::cold]] void MicroOpEngine::sampleHeldLastStep(CPU& c) {
    MicroOpEngine& e = c.engine;
    if (e.microInterrupt != InterruptKind::None || e.activeOpcode == 0x00) return;
    uint8_t status = c.sr;
    if (e.activeOpcode == 0x40) status = e.microTemp;
    if (e.activeOpcode == 0x58) status = static_cast<uint8_t>(c.sr & ~CPU::FlagI);
    if (e.activeOpcode == 0x78) status = static_cast<uint8_t>(c.sr | CPU::FlagI);
    const bool irqPolled = c.irqSampled;
    c.sampleInterrupts(status, irqLevelBeforeAccess(c));
    c.irqSampled = c.irqSampled || irqPolled;
}

[[gnu::always_inline]] inline void MicroOpEngine::startMicroProgram(CPU& c, const MicroOpProgram& program) {
    MicroOpEngine& e = c.engine;
    e.microOps = program.steps;
    e.microOpCount = program.count;
    e.microOpIndex = 0;
    e.microOpActive = true;
    e.microSpBefore = c.sp;
    e.microStartCycle = c.totalCycles;
    e.microNmiHijack = false;
    e.microHeldBeforeStore = false;
    e.microHeldLastStep = false;
}

// A cycle with no program in progress: the rest of a JAM opcode's countdown, an interrupt entry's
// first cycle, or an opcode fetch.
[[gnu::noinline]] void MicroOpEngine::runMicroOpBoundary(CPU& c) {
    MicroOpEngine& e = c.engine;
    if (c.cyclesLeft != 0) [[unlikely]] {
        --c.cyclesLeft;
        return;
    }
    // Nothing sampled and no CLI/PLP delay pending: boundaryInterrupt would answer None and change nothing.
    if (!e.opcodeFetchPending && (c.nmiSampled || c.irqSampled || c.irqSuppress) && startInterruptEntry(c)) return;

    // Opcode fetch: a read cycle like any other, so RDY holds it too. The fetch address stays latched
    // while it is held, and the interrupt decision made before the hold stands.
    if (!(c.baHigh && c.aecHigh) && c.busStallChecks) [[unlikely]] {
        if (!c.baHigh) {
            holdOpcodeFetch(c);
            return;
        }
        traceMicroBa(c, "AEC low during CPU micro-op");
    }
    if (e.opcodeFetchPending) [[unlikely]] {
        e.opcodeFetchPending = false;
        e.pendingOpcodePC = 0;
    }

    const uint16_t fetchPC = c.pc;
    const uint8_t fetched = stepRead(c, fetchPC, BusAccessType::OpcodeFetch, false);
    c.opcode = fetched;
    c.instructionPC = fetchPC;
    e.activeOpcode = fetched;
    e.activeOpcodePC = fetchPC;
    c.pc = static_cast<uint16_t>(fetchPC + 1);
    if (c.loggingEnabled && c.logger != nullptr) [[unlikely]] c.records.logInstruction(c, fetchPC, fetched);

    const MicroOpProgram& program = MicroOpPrograms::forOpcode(fetched);
    e.microOpCapable = program.count != 0;
    if (e.microOpCapable) [[likely]] {
        startMicroProgram(c, program);
        e.microInterrupt = InterruptKind::None;
        e.usedMicroOps = true;
        e.lastMicroOpCount = e.microOpCount;
        // Two-cycle instructions sample in this cycle, before their flag change; so does every branch
        // (a taken one that crosses a page samples again in its third cycle).
        if (e.microOpCount == 1 || CPU::isBranchOpcode(fetched)) c.sampleInterrupts(c.sr, irqLevelBeforeAccess(c));
        if (fetched == 0x00 && c.tracing()) c.records.traceInterruptAccepted(c, InterruptKind::Brk, fetchPC, c.sp);
        return;
    }
    runJamOpcode(c, fetchPC, fetched);
}

// A held fetch still drives its address: the byte there is on the data bus all the while (a bad line
// forced late reads its colour there in the c-accesses the processor still owns: colorfetchbug).
// Only plain memory is looked at, so no chip sees a read it did not get.
[[gnu::noinline, gnu::cold]] void MicroOpEngine::holdOpcodeFetch(CPU& c) {
    MicroOpEngine& e = c.engine;
    if (!e.opcodeFetchPending) {
        e.opcodeFetchPending = true;
        e.pendingOpcodePC = c.pc;
    }
    if (c.bus != nullptr) {
        if (const uint8_t* page = c.bus->fastReadPage(c.pc)) c.bus->latchData(page[c.pc & 0xFF]);
    }
    traceMicroBa(c, "RDY/BA low stalls opcode fetch");
}

// The decision rests on the sample of the instruction just ended, as on the instruction path.
[[gnu::noinline, gnu::cold]] bool MicroOpEngine::startInterruptEntry(CPU& c) {
    MicroOpEngine& e = c.engine;
    const InterruptKind entry = c.boundaryInterrupt();
    if (entry == InterruptKind::None) return false;
    startMicroProgram(c, entry == InterruptKind::Nmi ? MicroOpPrograms::nmiEntry() : MicroOpPrograms::irqEntry());
    e.microInterrupt = entry;
    e.usedMicroOps = true;
    e.lastMicroOpCount = e.microOpCount;
    if (c.tracing()) c.records.traceInterruptAccepted(c, entry, c.pc, c.sp);
    // The entry's first cycle is this one; it may itself be held by BA.
    executeMicroOp(c);
    return true;
}

// The JAM opcodes have no program: they act through the JAM mode and count down their cycles.
[[gnu::noinline, gnu::cold]] void MicroOpEngine::runJamOpcode(CPU& c, uint16_t fetchPC, uint8_t fetched) {
    MicroOpEngine& e = c.engine;
    e.usedMicroOps = false;
    e.lastMicroOpCount = 0;
    e.lastMicroOpEndIndex = 0;
    c.sampleInterrupts(c.sr, irqLevelBeforeAccess(c));  // two cycles: the sample falls in this one
    c.executeOpcode(fetched);
    if (c.tracing()) c.records.traceExecuted(c, fetchPC, fetched);
    c.cyclesLeft += static_cast<uint32_t>(CPU::baseCycles[fetched]) - 1;
}

bool MicroOpEngine::executeMicroOp(CPU& c) {
    MicroOpEngine& e = c.engine;
    if (e.microOpIndex >= e.microOpCount) return true;
    const MicroOp& step = e.microOps[e.microOpIndex];
    if (c.busStallChecks) {
        if (!c.baHigh && isReadAccess(step.access)) {
            traceMicroBa(c, "RDY/BA low stalls CPU micro-op");
            return false;
        }
        if (!c.aecHigh && step.access != BusAccessType::None) traceMicroBa(c, "AEC low during CPU micro-op");
    }
    e.microOpExecuting = true;
    runMicroStep(c, step);
    ++e.microOpIndex;
    e.microOpExecuting = false;
    return true;
}

[[gnu::always_inline]] inline void MicroOpEngine::finishMicroProgram(CPU& c) {
    MicroOpEngine& e = c.engine;
    e.lastMicroOpEndIndex = e.microOpIndex;
    e.microOps = nullptr;
    e.microOpCount = 0;
    e.microOpIndex = 0;
    e.microOpActive = false;
    // A disabled trace manager takes nothing from traceExecuted, so the common instruction skips the
    // call, and a branch, the commonest recorded one, fills its record here.
    if (e.microInterrupt == InterruptKind::None && !c.tracing()) {
        const MicroRecord record = kRecordKinds[e.activeOpcode];
        if (record == MicroRecord::None) return;
        if (record == MicroRecord::Branch) {
            c.records.noteBranch(c.keepRecords, e.activeOpcodePC, e.activeOpcode, branchMnemonic(e.activeOpcode),
                                 e.microBranchTaken, e.microBranchOffset, e.microStartCycle);
            return;
        }
    }
    recordMicroInstruction(c);
}

// The records and trace lines that the instruction path leaves.
[[gnu::noinline, gnu::cold]] void MicroOpEngine::recordMicroInstruction(CPU& c) {
    MicroOpEngine& e = c.engine;
    const StartCycleStamp stamp(c, e.microStartCycle);
    if (e.microInterrupt != InterruptKind::None) {
        c.records.recordInterruptEntry(c, e.microInterrupt, e.microReturnAddress, e.microReturnAddress, e.microPushedStatus,
                                       e.microInterrupt == InterruptKind::Nmi ? 0xFFFA : 0xFFFE, e.microSpBefore);
        e.microInterrupt = InterruptKind::None;
        return;
    }
    switch (kRecordKinds[e.activeOpcode]) {
    case MicroRecord::Branch:
        c.records.noteBranch(c.keepRecords, e.activeOpcodePC, e.activeOpcode, branchMnemonic(e.activeOpcode),
                             e.microBranchTaken, e.microBranchOffset, c.totalCycles);
        break;
    case MicroRecord::Pha: c.records.recordPha(c, e.activeOpcodePC, e.microSpBefore); break;
    case MicroRecord::Php:
        c.records.recordPhp(c, e.activeOpcodePC, static_cast<uint8_t>(c.sr | 0x30), e.microSpBefore);
        break;
    case MicroRecord::Pla: c.records.recordPla(c, e.activeOpcodePC, e.microSpBefore); break;
    case MicroRecord::Brk:
        c.records.recordInterruptEntry(c, InterruptKind::Brk, e.activeOpcodePC, e.microReturnAddress, e.microPushedStatus,
                                       e.microNmiHijack ? 0xFFFA : 0xFFFE, e.microSpBefore);
        break;
    case MicroRecord::None: break;
    }
    if (c.tracing()) c.records.traceExecuted(c, e.activeOpcodePC, e.activeOpcode);
}

// One cycle of the running program. The steps most cycles run are spelled out here, inline in the
// per-cycle path; the rarer ones (indirect pointers, the stack, vectors, the high-byte stores) and
// those that leave records are runFullMicroStep's, out of line.
[[gnu::always_inline]] inline void MicroOpEngine::runMicroStep(CPU& c, const MicroOp& step) {
    MicroOpEngine& e = c.engine;
    switch (step.kind) {
    case MicroOpKind::FetchImmediate:
        e.microTemp = stepRead(c, c.pc, step.access);
        c.pc = static_cast<uint16_t>(c.pc + 1);
        break;
    case MicroOpKind::FetchAddressLow:
        e.microAddress = stepRead(c, c.pc, step.access);
        c.pc = static_cast<uint16_t>(c.pc + 1);
        break;
    case MicroOpKind::FetchAddressHigh:
        e.microAddress = static_cast<uint16_t>((e.microAddress & 0x00FF) | (stepRead(c, c.pc, step.access) << 8));
        c.pc = static_cast<uint16_t>(c.pc + 1);
        break;
    case MicroOpKind::ReadOperand:
        e.microTemp = stepRead(c, e.microAddress, step.access);
        break;
    case MicroOpKind::DummyReadPC:
        stepRead(c, c.pc, step.access);
        break;
    case MicroOpKind::DummyReadStack:
        stepRead(c, static_cast<uint16_t>(0x0100 | c.sp), step.access);
        break;
    case MicroOpKind::DummyReadAddress:
        stepRead(c, e.microAddress, step.access);
        break;
    case MicroOpKind::WriteOperand:
        if (isHighByteStoreOperation(step.operation)) {
            runFullMicroStep(c, step);
            return;
        }
        stepWrite(c, e.microAddress, microStoreValue(c, step.operation), step.access);
        return;  // the operation only chose the value
    case MicroOpKind::ModifyDummyWrite:
        e.microModifyOld = e.microTemp;
        stepWrite(c, e.microAddress, e.microModifyOld, step.access);
        e.microModifyNew = microModifyValue(c, step.operation, e.microModifyOld);
        e.microTemp = e.microModifyNew;
        return;
    case MicroOpKind::WriteModified:
        stepWrite(c, e.microAddress, e.microModifyNew, step.access);
        e.microTemp = e.microModifyNew;
        break;
    case MicroOpKind::FetchAddressHighIndexed: {
        const uint8_t high = stepRead(c, c.pc, step.access);
        c.pc = static_cast<uint16_t>(c.pc + 1);
        e.microBaseAddress = static_cast<uint16_t>((e.microAddress & 0x00FF) | (high << 8));
        const uint8_t index = step.index == kIndexX ? c.x : (step.index == kIndexY ? c.y : 0);
        e.microAddress = static_cast<uint16_t>(e.microBaseAddress + index);
        e.microPageCrossed = pageCrossed(e.microBaseAddress, e.microAddress);
        if (!e.microPageCrossed) ++e.microOpIndex;  // no carry: the fix-up cycle does not happen
        break;
    }
    case MicroOpKind::DummyReadIndexZeroPage: {
        stepRead(c, e.microAddress & 0x00FF, step.access);
        const uint8_t index = step.index == kIndexX ? c.x : (step.index == kIndexY ? c.y : 0);
        e.microAddress = static_cast<uint8_t>(e.microAddress + index);
        break;
    }
    case MicroOpKind::FetchBranchOffset:
        e.microBranchOffset = static_cast<int8_t>(stepRead(c, c.pc, step.access));
        c.pc = static_cast<uint16_t>(c.pc + 1);
        e.microBranchBase = c.pc;
        e.microAddress = c.pc;
        e.microPageCrossed = false;
        microBranchCondition(c, step.operation);
        if (!e.microBranchTaken) e.microOpIndex = static_cast<uint8_t>(e.microOpCount - 1);
        return;
    case MicroOpKind::BranchTaken:
        stepRead(c, c.pc, step.access);
        e.microBranchBase = c.pc;
        e.microAddress = static_cast<uint16_t>(c.pc + e.microBranchOffset);
        e.microPageCrossed = pageCrossed(e.microBranchBase, e.microAddress);
        if (!e.microPageCrossed) {
            c.pc = e.microAddress;
            e.microOpIndex = static_cast<uint8_t>(e.microOpCount - 1);
        }
        break;
    // The stack steps of JSR, RTS, PHA and PLA. The traced ones and the status pushes of BRK and the
    // interrupt entries are the full step's.
    case MicroOpKind::PullStack:
        if (c.tracing()) {
            runFullMicroStep(c, step);
            return;
        }
        c.sp = static_cast<uint8_t>(c.sp + 1);
        microPulled(c, step.operation, stepRead(c, static_cast<uint16_t>(0x0100 | c.sp), step.access));
        return;
    case MicroOpKind::PushStack:
        if (c.tracing() || step.operation == MicroOperation::BRKPushStatus ||
            step.operation == MicroOperation::InterruptPushStatus) {
            runFullMicroStep(c, step);
            return;
        }
        stepWrite(c, static_cast<uint16_t>(0x0100 | c.sp), microPushValue(c, step.operation), step.access);
        c.sp = static_cast<uint8_t>(c.sp - 1);
        if (step.operation == MicroOperation::PushReturnLow && c.nmiPending) [[unlikely]] takeVectorForNmi(c);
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
        runFullMicroStep(c, step);
        return;
    default:  // the programs hold only the kinds above
        __builtin_unreachable();
    }
    if (step.operation != MicroOperation::None) applyMicroOperation(c, step.operation);
}

// The steps runMicroStep leaves out of line.
[[gnu::noinline]] void MicroOpEngine::runFullMicroStep(CPU& c, const MicroOp& step) {
    MicroOpEngine& e = c.engine;
    switch (step.kind) {
    case MicroOpKind::Idle:
        break;
    case MicroOpKind::ReadOperandIndirectY: {
        e.microTemp = stepRead(c, e.microAddress, step.access);
        const StartCycleStamp stamp(c, e.microStartCycle);
        c.records.recordIndirect(c, IndirectMode::IndirectIndexedRead, static_cast<uint16_t>(e.activeOpcodePC + 1),
                                 e.microPointer, c.y, e.microPointerLow, e.microPointerHigh, e.microTemp);
        break;
    }
    case MicroOpKind::WriteOperand: {
        uint8_t value = microStoreValue(c, step.operation);
        uint16_t address = e.microAddress;
        if (isHighByteStoreOperation(step.operation)) {
            // The ANDed byte replaces the address's high byte when the index carries. A hold by BA
            // in the cycle before the store drops the AND from the byte written, not from the address.
            const uint8_t anded = Alu::highByteStoreValue(value, e.microBaseAddress);
            if (e.microPageCrossed) address = static_cast<uint16_t>((anded << 8) | (address & 0x00FF));
            if (!e.microHeldBeforeStore) value = anded;
        }
        stepWrite(c, address, value, step.access);
        return;  // the operation only chose the value
    }
    case MicroOpKind::FetchPointer:
        e.microPointer = stepRead(c, c.pc, step.access);
        e.microZeroPageOperand = e.microPointer;
        e.microAddress = e.microPointer;
        c.pc = static_cast<uint16_t>(c.pc + 1);
        break;
    case MicroOpKind::DummyReadPointerAddX:
        stepRead(c, e.microPointer, step.access);
        e.microPointer = static_cast<uint8_t>(e.microPointer + c.x);
        break;
    case MicroOpKind::ReadPointerLow:
        e.microPointerLow = stepRead(c, e.microPointer, step.access);
        break;
    case MicroOpKind::ReadPointerHighToAddress: {
        e.microPointerHigh = stepRead(c, static_cast<uint8_t>(e.microPointer + 1), step.access);
        e.microBaseAddress = static_cast<uint16_t>(e.microPointerLow | (e.microPointerHigh << 8));
        e.microAddress = e.microBaseAddress;
        const StartCycleStamp stamp(c, e.microStartCycle);
        c.records.recordIndirect(c, IndirectMode::IndexedIndirect, static_cast<uint16_t>(e.activeOpcodePC + 1),
                                 e.microZeroPageOperand, c.x, e.microPointerLow, e.microPointerHigh, 0);
        break;
    }
    case MicroOpKind::ReadPointerHighAddY:
    case MicroOpKind::ReadPointerHighAddYAlways:
    case MicroOpKind::ReadPointerHighAddYModify:
        e.microPointerHigh = stepRead(c, static_cast<uint8_t>(e.microPointer + 1), step.access);
        e.microBaseAddress = static_cast<uint16_t>(e.microPointerLow | (e.microPointerHigh << 8));
        e.microAddress = static_cast<uint16_t>(e.microBaseAddress + c.y);
        e.microPageCrossed = pageCrossed(e.microBaseAddress, e.microAddress);
        if (step.kind == MicroOpKind::ReadPointerHighAddY) {
            if (!e.microPageCrossed) ++e.microOpIndex;
        } else if (step.kind == MicroOpKind::ReadPointerHighAddYModify) {
            // Read-modify-write (zp),Y records its indirect access before the data access.
            const StartCycleStamp stamp(c, e.microStartCycle);
            c.records.recordIndirect(c, IndirectMode::IndirectIndexed, static_cast<uint16_t>(e.activeOpcodePC + 1),
                                     e.microPointer, c.y, e.microPointerLow, e.microPointerHigh, 0);
        }
        break;
    case MicroOpKind::FixupReadIfCrossed:
        if (e.microPageCrossed) stepRead(c, withLowByte(e.microBaseAddress, e.microAddress), step.access);
        break;
    case MicroOpKind::DummyReadUnfixed:
        stepRead(c, withLowByte(e.microBaseAddress, e.microAddress), step.access);
        break;
    case MicroOpKind::IndexAbsoluteDummyRead: {
        e.microBaseAddress = e.microAddress;
        const uint8_t index = step.index == kIndexX ? c.x : (step.index == kIndexY ? c.y : 0);
        e.microAddress = static_cast<uint16_t>(e.microBaseAddress + index);
        e.microPageCrossed = pageCrossed(e.microBaseAddress, e.microAddress);
        stepRead(c, withLowByte(e.microBaseAddress, e.microAddress), step.access);
        break;
    }
    case MicroOpKind::ReadIndirectLow:
        e.microIndirectPointer = e.microAddress;
        e.microIndirectLow = stepRead(c, e.microIndirectPointer, step.access);
        break;
    case MicroOpKind::ReadIndirectHigh:
        // The pointer's low byte wraps within its page; the carry never reaches the high byte.
        e.microIndirectHigh =
            stepRead(c, withLowByte(e.microIndirectPointer, static_cast<uint16_t>(e.microIndirectPointer + 1)), step.access);
        e.microAddress = static_cast<uint16_t>(e.microIndirectLow | (e.microIndirectHigh << 8));
        break;
    case MicroOpKind::BranchPageFixup:
        stepRead(c, withLowByte(e.microBranchBase, e.microAddress), step.access);
        c.pc = e.microAddress;
        break;
    case MicroOpKind::FetchPadding:
        stepRead(c, c.pc, step.access);
        c.pc = static_cast<uint16_t>(c.pc + 1);
        break;
    case MicroOpKind::PullStack: {
        c.sp = static_cast<uint8_t>(c.sp + 1);
        const uint16_t address = static_cast<uint16_t>(0x0100 | c.sp);
        const uint8_t value = stepRead(c, address, step.access);
        if (c.tracing()) c.records.tracePull(c, address, value);
        microPulled(c, step.operation, value);
        return;
    }
    case MicroOpKind::PushStack: {
        const uint16_t address = static_cast<uint16_t>(0x0100 | c.sp);
        const uint8_t value = microPushValue(c, step.operation);
        if (c.tracing()) {
            if (step.operation == MicroOperation::InterruptPushStatus) {
                c.records.traceInterruptPushed(c, e.microInterrupt, e.microReturnAddress, value);
            } else if (step.operation == MicroOperation::BRKPushStatus) {
                c.records.traceInterruptPushed(c, InterruptKind::Brk, e.microReturnAddress, value);
            }
            c.records.tracePush(c, address, value, c.sp);
        }
        stepWrite(c, address, value, step.access);
        c.sp = static_cast<uint8_t>(c.sp - 1);
        if (step.operation == MicroOperation::PushReturnLow && c.nmiPending) takeVectorForNmi(c);
        if (step.operation == MicroOperation::BRKPushStatus || step.operation == MicroOperation::InterruptPushStatus) {
            e.microPushedStatus = value;
            c.sr = static_cast<uint8_t>(c.sr | CPU::FlagI);
        }
        return;
    }
    case MicroOpKind::ReadVectorLow:
        e.microVectorLow =
            stepRead(c, e.microNmiHijack ? static_cast<uint16_t>(step.address - 4) : step.address, step.access);
        break;
    case MicroOpKind::ReadVectorHigh:
        e.microVectorHigh =
            stepRead(c, e.microNmiHijack ? static_cast<uint16_t>(step.address - 4) : step.address, step.access);
        c.pc = static_cast<uint16_t>(e.microVectorLow | (e.microVectorHigh << 8));
        break;
    default:  // the common steps, which runMicroStep runs itself
        break;
    }
    if (step.operation != MicroOperation::None) applyMicroOperation(c, step.operation);
}

// An NMI latched by the fourth cycle of BRK or of an IRQ entry takes over the vector.
[[gnu::noinline, gnu::cold]] void MicroOpEngine::takeVectorForNmi(CPU& c) {
    MicroOpEngine& e = c.engine;
    if ((e.microInterrupt == InterruptKind::Irq || (e.microInterrupt == InterruptKind::None && e.activeOpcode == 0x00)) &&
        c.acceptNMI()) {
        e.microNmiHijack = true;
        if (e.microInterrupt == InterruptKind::Irq) e.microInterrupt = InterruptKind::Nmi;
    }
}

// Effects applied after a step's cycle; the selector operations do nothing here.
[[gnu::always_inline]] inline void MicroOpEngine::applyMicroOperation(CPU& c, MicroOperation operation) {
    MicroOpEngine& e = c.engine;
    using M = MicroOperation;
    const uint8_t m = e.microTemp;
    switch (operation) {
    case M::LDA: c.a = m; c.setNZ(c.a); break;
    case M::LDX: c.x = m; c.setNZ(c.x); break;
    case M::LDY: c.y = m; c.setNZ(c.y); break;
    case M::LAX: c.a = c.x = m; c.setNZ(c.a); break;
    case M::LXA: Alu::lxaCore(c, m); break;
    case M::LAS: Alu::lasCore(c, m); break;
    case M::XAA:
        // RDY falling as the operand is fetched cuts the constant's drive short.
        if (e.microHeldLastStep)
            c.alu.xaaHeldCore(c, m);
        else
            c.alu.xaaCore(c, m);
        break;
    case M::AXS: Alu::axsCore(c, m); break;
    case M::TAX: c.x = c.a; c.setNZ(c.x); break;
    case M::TAY: c.y = c.a; c.setNZ(c.y); break;
    case M::TXA: c.a = c.x; c.setNZ(c.a); break;
    case M::TYA: c.a = c.y; c.setNZ(c.a); break;
    case M::TSX: c.x = c.sp; c.setNZ(c.x); break;
    case M::TXS: c.sp = c.x; break;
    case M::INX: c.x = Alu::increment(c, c.x); break;
    case M::INY: c.y = Alu::increment(c, c.y); break;
    case M::DEX: c.x = Alu::decrement(c, c.x); break;
    case M::DEY: c.y = Alu::decrement(c, c.y); break;
    case M::CLC: c.setFlagTo(CPU::FlagC, false); break;
    case M::SEC: c.setFlagTo(CPU::FlagC, true); break;
    case M::CLI:
        // Its poll saw the I it found: a request is held off only when CLI clears a set I (with I
        // already clear it lets one in like a NOP). Held in its last cycle, CLI has polled with I clear
        // already (sampleHeldLastStep).
        c.irqSuppress = (c.sr & CPU::FlagI) != 0 && !e.microHeldLastStep;
        c.setFlagTo(CPU::FlagI, false);
        break;
    case M::SEI: c.setFlagTo(CPU::FlagI, true); break;
    case M::CLD: c.setFlagTo(CPU::FlagD, false); break;
    case M::SED: c.setFlagTo(CPU::FlagD, true); break;
    case M::CLV: c.setFlagTo(CPU::FlagV, false); break;
    case M::ORA: Alu::oraCore(c, m); break;
    case M::AND: Alu::andCore(c, m); break;
    case M::EOR: Alu::eorCore(c, m); break;
    case M::CMP: Alu::compare(c, c.a, m); break;
    case M::CPX: Alu::compare(c, c.x, m); break;
    case M::CPY: Alu::compare(c, c.y, m); break;
    case M::ADC: Alu::addWithCarry(c, m); break;
    case M::SBC: Alu::subtractWithBorrow(c, m); break;
    case M::BIT: Alu::bitTest(c, m); break;
    case M::ASLAccumulator: c.a = Alu::shiftLeft(c, c.a); break;
    case M::ROLAccumulator: c.a = Alu::rotateLeft(c, c.a); break;
    case M::LSRAccumulator: c.a = Alu::shiftRight(c, c.a); break;
    case M::RORAccumulator: c.a = Alu::rotateRight(c, c.a); break;
    case M::ANC: Alu::ancCore(c, m); break;
    case M::ALR: Alu::alrCore(c, m); break;
    case M::ARR: Alu::arrCore(c, m); break;
    case M::SaveReturn: e.microReturnAddress = c.pc; break;
    case M::JSRJump:
    case M::JMPAbsolute:
    case M::JMPIndirect:
    case M::RTSReturn: applyJumpOperation(c, operation); break;
    default: break;
    }
}

// The jumps set PC and leave their records; rarer than the other effects, so out of line.
[[gnu::noinline]] void MicroOpEngine::applyJumpOperation(CPU& c, MicroOperation operation) {
    MicroOpEngine& e = c.engine;
    using M = MicroOperation;
    switch (operation) {
    case M::JSRJump: {
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyJsr(c, e.activeOpcodePC, static_cast<uint8_t>(e.microAddress),
                                  static_cast<uint8_t>(e.microAddress >> 8), e.microReturnAddress, e.microSpBefore);
        break;
    }
    case M::JMPAbsolute: {
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyJmpAbsolute(c, e.activeOpcodePC, static_cast<uint8_t>(e.microAddress),
                                          static_cast<uint8_t>(e.microAddress >> 8));
        break;
    }
    case M::JMPIndirect: {
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyJmpIndirect(c, e.activeOpcodePC, e.microIndirectPointer, e.microIndirectLow, e.microIndirectHigh);
        break;
    }
    case M::RTSReturn: {
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyRts(c, e.activeOpcodePC, e.microPulledLow, e.microPulledHigh, e.microSpBefore);
        break;
    }
    default: break;
    }
}

[[gnu::always_inline]] inline uint8_t MicroOpEngine::microModifyValue(CPU& c, MicroOperation operation, uint8_t value) {
    using M = MicroOperation;
    switch (operation) {
    case M::ASL: return Alu::shiftLeft(c, value);
    case M::ROL: return Alu::rotateLeft(c, value);
    case M::LSR: return Alu::shiftRight(c, value);
    case M::ROR: return Alu::rotateRight(c, value);
    case M::INC: return Alu::increment(c, value);
    case M::DEC: return Alu::decrement(c, value);
    case M::SLO: return Alu::sloCore(c, value);
    case M::RLA: return Alu::rlaCore(c, value);
    case M::SRE: return Alu::sreCore(c, value);
    case M::RRA: return Alu::rraCore(c, value);
    case M::DCP: return Alu::dcpCore(c, value);
    case M::ISC: return Alu::iscCore(c, value);
    default: return value;
    }
}

[[gnu::always_inline]] inline uint8_t MicroOpEngine::microStoreValue(CPU& c, MicroOperation operation) {
    using M = MicroOperation;
    switch (operation) {
    case M::STA: return c.a;
    case M::STX: return c.x;
    case M::STY: return c.y;
    case M::SAX: return static_cast<uint8_t>(c.a & c.x);
    // The high-byte stores: the register value before the AND with the base's high byte + 1.
    case M::SHY: return c.y;
    case M::SHX: return c.x;
    case M::AHX: return static_cast<uint8_t>(c.a & c.x);
    case M::TAS:
        c.sp = static_cast<uint8_t>(c.a & c.x);
        return c.sp;
    default: return 0;
    }
}

[[gnu::always_inline]] inline uint8_t MicroOpEngine::microPushValue(CPU& c, MicroOperation operation) {
    MicroOpEngine& e = c.engine;
    using M = MicroOperation;
    switch (operation) {
    case M::PHA: return c.a;
    case M::PHP:
    case M::BRKPushStatus: return static_cast<uint8_t>(c.sr | CPU::FlagB | CPU::FlagU);
    case M::InterruptPushStatus: return static_cast<uint8_t>((c.sr & ~CPU::FlagB) | CPU::FlagU);
    case M::PushReturnHigh: return static_cast<uint8_t>(e.microReturnAddress >> 8);
    case M::PushReturnLow: return static_cast<uint8_t>(e.microReturnAddress);
    default: return 0;
    }
}

[[gnu::always_inline]] inline void MicroOpEngine::microPulled(CPU& c, MicroOperation operation, uint8_t value) {
    MicroOpEngine& e = c.engine;
    using M = MicroOperation;
    switch (operation) {
    case M::PLA:
        c.a = value;
        c.setNZ(c.a);
        break;
    case M::PLP: {
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyPlp(c, e.activeOpcodePC, value, e.microSpBefore);
        break;
    }
    case M::RTSPullLow:
    case M::RTIPullLow:
        e.microPulledLow = value;
        break;
    case M::RTSPullHigh:
        e.microPulledHigh = value;
        // RTS's last cycle reads the pulled address before it steps past it.
        e.microAddress = static_cast<uint16_t>(e.microPulledLow | (e.microPulledHigh << 8));
        e.microReturnAddress = e.microAddress;
        break;
    case M::RTIPullStatus:
        e.microTemp = value;
        break;
    case M::RTIPullHigh: {
        e.microPulledHigh = value;
        const StartCycleStamp stamp(c, e.microStartCycle);
        InstructionPath::applyRti(c, e.activeOpcodePC, e.microTemp, e.microPulledLow, e.microPulledHigh, e.microSpBefore);
        break;
    }
    default: break;
    }
}

[[gnu::always_inline]] inline void MicroOpEngine::microBranchCondition(CPU& c, MicroOperation operation) {
    MicroOpEngine& e = c.engine;
    using M = MicroOperation;
    switch (operation) {
    case M::BCC: e.microBranchTaken = (c.sr & CPU::FlagC) == 0; break;
    case M::BCS: e.microBranchTaken = (c.sr & CPU::FlagC) != 0; break;
    case M::BEQ: e.microBranchTaken = (c.sr & CPU::FlagZ) != 0; break;
    case M::BMI: e.microBranchTaken = (c.sr & CPU::FlagN) != 0; break;
    case M::BNE: e.microBranchTaken = (c.sr & CPU::FlagZ) == 0; break;
    case M::BPL: e.microBranchTaken = (c.sr & CPU::FlagN) == 0; break;
    case M::BVC: e.microBranchTaken = (c.sr & CPU::FlagV) == 0; break;
    case M::BVS: e.microBranchTaken = (c.sr & CPU::FlagV) != 0; break;
    default: e.microBranchTaken = false; break;
    }
}


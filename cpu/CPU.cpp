// The processor is one class split by concern on purpose, and its four sources call one another's
// members: this file the cycle entry, interrupts, stack, branches and the arithmetic cores;
// OpcodeTable.cpp the instruction path's table and families; MicroOpEngine.cpp the per-cycle
// micro-op path; CPUState.cpp save states and the monitor's views. None of them stands without the
// others, so the calls between them are the inside of one chip, not a tie between concepts.
#include "cpu/CPU.h"

#include <cstdio>
#include <string>

#include "diagnostics/Logger.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"

namespace {

constexpr uint16_t NmiVector = 0xFFFA;
constexpr uint16_t ResetVector = 0xFFFC;
constexpr uint16_t IrqVector = 0xFFFE;
constexpr uint8_t InterruptCycles = 7;

// Trace texts are composed only after the trace gate has passed, so a plain formatter is enough.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char text[192];
    const int length = std::snprintf(text, sizeof text, pattern, args...);
    return std::string(text, length < 0 ? 0 : static_cast<size_t>(length));
}

// A stack trace line, composed out of line: the jumps that may emit one stay small and keep a
// small frame on the common path, where the trace is off.
template <typename... Args>
[[gnu::noinline, gnu::cold]] void emitStackLine(const CPU& cpu, TraceManager& trace, const char* pattern, Args... args) {
    trace.traceCpuStack(format(pattern, args...), cpu.traceTimestamp());
}

const char* interruptName(InterruptKind kind) {
    switch (kind) {
    case InterruptKind::Nmi: return "NMI";
    case InterruptKind::Brk: return "BRK";
    default: return "IRQ";
    }
}

} // namespace

CPU::CPU() {
    initializeOpcodeTable();
}

CPU::~CPU() {
    for (int index = 255; index >= 0; --index) opcodeTable[static_cast<size_t>(index)] = OpcodeHandler{};
}

// ---------------------------------------------------------------------------------------------
// Core and cycle stepping

void CPU::reset() {
    jamModeValue = JamMode::Halt;
    halted = false;
    a = x = y = 0;
    const uint8_t low = bus->read(ResetVector);
    const uint8_t high = bus->read(ResetVector + 1);
    busAccess = BusAccess{};
    sp = 0xFD;
    sr = 0x24;
    opcode = 0xEA;
    pc = instructionPC = static_cast<uint16_t>(low | (high << 8));
    baHigh = aecHigh = true;
    opcodeFetchPending = false;
    pendingOpcodePC = 0;
    nmiPending = nmiLine = irqSuppress = false;
    nmiSampled = irqSampled = false;
    samplePoint = NoSamplePoint;
    hijackPoint = false;
    nmiSources = 0;
    loggingEnabled = false;
    soLine = true;
    cyclesLeft = totalCycles = cycleMark = 0;
    clearMicroOpState();
    activeOpcode = 0xEA;
    if (cyclesPerFrame == 0) {
        videoMode = VideoMode::NTSC;
        cyclesPerFrame = cpuCyclesPerFrame(videoMode);
    }
}

void CPU::tickAtBoundary() {
    if (halted) {
        if (traceManager != nullptr && cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuJam)))
            traceManager->traceCpuJam("CPU halted/jammed", traceTimestamp());
        ++totalCycles;
        return;
    }
    // tick() has run the micro-op path and the countdown: this is an instruction boundary.
    // Nothing sampled and no delay pending is the common boundary: boundaryInterrupt would answer None.
    const InterruptKind entry = (nmiSampled || irqSampled || irqSuppress) ? boundaryInterrupt() : InterruptKind::None;
    if (entry != InterruptKind::None) serviceInterrupt(entry);
    if (cyclesLeft != 0) {
        // Entry sequences do not sample; an IRQ entry still watches for an NMI taking it over.
        samplePoint = entry == InterruptKind::Irq && lastInterrupt.kind == static_cast<uint8_t>(InterruptKind::Irq)
                          ? 3 : NoSamplePoint;
        hijackPoint = samplePoint != NoSamplePoint;
        --cyclesLeft;
        ++totalCycles;
        return;
    }
    const uint16_t fetchPC = pc;
    busCycle = 0;
    opcode = read(fetchPC, BusAccessType::OpcodeFetch);
    instructionPC = fetchPC;
    pc = static_cast<uint16_t>(fetchPC + 1);
    if (logger != nullptr && loggingEnabled) logInstruction(fetchPC, opcode);
    usedMicroOps = false;
    microOpCapable = microOpCapableByOpcode[opcode];
    lastMicroOpCount = 0;
    lastMicroOpEndIndex = 0;
    const uint8_t statusBefore = sr;
    executeOpcode(opcode);
    if (tracing()) traceExecuted(fetchPC, opcode);
    cyclesLeft = cyclesLeft + baseCycles[opcode] - 1;
    // Two-cycle instructions sample in their first cycle, before their own flag change (SEI lets a
    // request in, CLI does not); so does a taken branch that stays in its page. BRK does not sample.
    samplePoint = 1;
    sampleStatus = opcode == 0x28 ? statusBefore : sr;
    hijackPoint = false;
    if (opcode == 0x00) {
        // Unless an NMI already took it over, BRK watches until its fourth cycle.
        hijackPoint = lastInterrupt.vectorAddress == IrqVector;
        samplePoint = hijackPoint ? 3 : NoSamplePoint;
    } else if (cyclesLeft == 1 || (cyclesLeft == 2 && isBranchOpcode(opcode))) {
        sampleInterrupts(statusBefore);
        samplePoint = NoSamplePoint;
    }
    ++totalCycles;
}

void CPU::hijackPointReached() {
    // This path ran BRK or the IRQ entry on its first cycle; an NMI latched since then, by the end of
    // the fourth, still sends it through the NMI vector (the vector reads come later on the chip).
    hijackPoint = false;
    if (!nmiPending || !acceptNMI()) return;
    const uint8_t low = read(NmiVector, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint16_t>(NmiVector + 1), BusAccessType::Read);
    pc = static_cast<uint16_t>(low | (high << 8));
    if (lastInterrupt.kind == static_cast<uint8_t>(InterruptKind::Irq))
        lastInterrupt.kind = static_cast<uint8_t>(InterruptKind::Nmi);
    lastInterrupt.vectorAddress = NmiVector;
    lastInterrupt.vectorTarget = pc;
}

InterruptKind CPU::boundaryInterrupt() {
    const bool nmi = nmiSampled;
    const bool irq = irqSampled;
    nmiSampled = irqSampled = false;
    if (nmi && acceptNMI()) {
        irqSuppress = false;
        return InterruptKind::Nmi;
    }
    if (irqSuppress) {
        irqSuppress = false;
        return InterruptKind::None;
    }
    if (!irq) return InterruptKind::None;
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuIrq)))
        traceManager->traceCpuIrq("IRQ line active", traceTimestamp());
    return InterruptKind::Irq;
}

void CPU::setVideoMode(VideoMode mode) {
    videoMode = mode;
    cyclesPerFrame = cpuCyclesPerFrame(mode);
}

void CPU::reportUnhandledOpcode(uint8_t op) {
    if (logger != nullptr && loggingEnabled) logger->log(LogLevel::INFO, "Unhandled opcode: " + std::to_string(op));
}

void CPU::logInstruction(uint16_t fetchPC, uint8_t fetchedOpcode) {
    if (logger == nullptr) return;
    logger->log(LogLevel::INFO, format("PC = %x, OPCODE = %x, A = %x, X = %x, Y= %x, SP = %x", fetchPC,
                                       fetchedOpcode, a, x, y, sp));
}

void CPU::traceExecuted(uint16_t fetchPC, uint8_t fetchedOpcode) {
    if (traceManager == nullptr || !cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuExec))) return;
    traceManager->traceCpuExec(fetchPC, fetchedOpcode, traceTimestamp());
}

// ---------------------------------------------------------------------------------------------
// Interrupts

bool CPU::acceptNMI() {
    if (!nmiPending) return false;
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuNmi)))
        traceManager->traceCpuNmi("NMI pending consumed", traceTimestamp());
    nmiPending = false;
    return true;
}

bool CPU::acceptIRQ() {
    if ((sr & FlagI) != 0 || irqSuppress) {
        irqSuppress = false;
        return false;
    }
    if (irqLine == nullptr || !irqLine->active) return false;
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuIrq)))
        traceManager->traceCpuIrq("IRQ line active", traceTimestamp());
    return true;
}

void CPU::checkNMI() {
    if (acceptNMI()) serviceNMI();
}

void CPU::checkIRQ() {
    if (acceptIRQ()) serviceIRQ();
}

void CPU::serviceNMI() {
    serviceInterrupt(InterruptKind::Nmi);
}

void CPU::serviceIRQ() {
    serviceInterrupt(InterruptKind::Irq);
}

void CPU::serviceInterrupt(InterruptKind kind) {
    // An NMI edge already latched when an IRQ entry starts takes over its vector.
    if (kind == InterruptKind::Irq && nmiPending && acceptNMI()) kind = InterruptKind::Nmi;
    const uint16_t returnAddress = pc;
    const uint8_t spBefore = sp;
    traceInterruptAccepted(kind, returnAddress, spBefore);
    read(pc, BusAccessType::DummyRead);
    push(static_cast<uint8_t>(returnAddress >> 8));
    push(static_cast<uint8_t>(returnAddress & 0xFF));
    const uint8_t status = static_cast<uint8_t>((sr & ~FlagB) | FlagU);
    traceInterruptPushed(kind, returnAddress, status);
    push(status);
    sr |= FlagI;
    const uint16_t vector = (kind == InterruptKind::Nmi) ? NmiVector : IrqVector;
    const uint8_t low = read(vector, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint16_t>(vector + 1), BusAccessType::Read);
    pc = static_cast<uint16_t>(low | (high << 8));
    recordInterruptEntry(kind, returnAddress, returnAddress, status, vector, spBefore);
    cyclesLeft += InterruptCycles;
}

void CPU::brk() {
    const uint16_t brkAddress = static_cast<uint16_t>(pc - 1);
    const uint16_t returnAddress = static_cast<uint16_t>(pc + 1);
    const uint8_t spBefore = sp;
    traceInterruptAccepted(InterruptKind::Brk, brkAddress, spBefore);
    read(pc, BusAccessType::DummyRead);
    push(static_cast<uint8_t>(returnAddress >> 8));
    push(static_cast<uint8_t>(returnAddress & 0xFF));
    const uint8_t status = static_cast<uint8_t>(sr | FlagB | FlagU);
    traceInterruptPushed(InterruptKind::Brk, returnAddress, status);
    push(status);
    sr |= FlagI;
    // An NMI edge latched by BRK's fourth cycle takes over the vector (B stays set on the stack);
    // this path runs BRK in one go, so it sees what was latched when BRK began.
    const uint16_t vector = nmiPending && acceptNMI() ? NmiVector : IrqVector;
    const uint8_t low = read(vector, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint16_t>(vector + 1), BusAccessType::Read);
    pc = static_cast<uint16_t>(low | (high << 8));
    recordInterruptEntry(InterruptKind::Brk, brkAddress, returnAddress, status, vector, spBefore);
}

void CPU::traceInterruptAccepted(InterruptKind kind, uint16_t address, uint8_t spBefore) {
    if (kind == InterruptKind::Nmi) {
        if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuNmi)))
            traceManager->traceCpuNmi(format("NMI accepted at PC=$%04X SP=$%02X", address, spBefore), traceTimestamp());
        return;
    }
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuIrq))) return;
    if (kind == InterruptKind::Brk) {
        traceManager->traceCpuIrq(format("BRK accepted at PC=$%04X return=$%04X SP=$%02X", address,
                                         static_cast<uint16_t>(address + 2), spBefore),
                                  traceTimestamp());
    } else {
        traceManager->traceCpuIrq(format("IRQ accepted at PC=$%04X SP=$%02X", address, spBefore), traceTimestamp());
    }
}

void CPU::traceInterruptPushed(InterruptKind kind, uint16_t returnAddress, uint8_t pushedSR) {
    const bool nmi = kind == InterruptKind::Nmi;
    if (!cpuTraceOn(static_cast<unsigned>(nmi ? TraceDetail::CpuNmi : TraceDetail::CpuIrq))) return;
    std::string text = (kind == InterruptKind::Brk)
                           ? format("BRK pushed SR=$%02X", pushedSR)
                           : format("%s pushed return=$%04X SR=$%02X", interruptName(kind), returnAddress, pushedSR);
    if (nmi)
        traceManager->traceCpuNmi(text, traceTimestamp());
    else
        traceManager->traceCpuIrq(text, traceTimestamp());
}

void CPU::recordInterruptEntry(InterruptKind kind, uint16_t acceptedPC, uint16_t pushedReturn, uint8_t pushedSR,
                               uint16_t vectorAddress, uint8_t spBefore) {
    lastInterrupt = InterruptEntryRecord{static_cast<uint8_t>(kind), spBefore, sp, acceptedPC, pushedReturn,
                                         pushedSR, vectorAddress, pc, totalCycles};
    const bool nmi = kind == InterruptKind::Nmi;
    if (!cpuTraceOn(static_cast<unsigned>(nmi ? TraceDetail::CpuNmi : TraceDetail::CpuIrq))) return;
    std::string text = format("%s vector -> PC=$%04X SP $%02X->$%02X", interruptName(kind), pc, spBefore, sp);
    if (nmi)
        traceManager->traceCpuNmi(text, traceTimestamp());
    else
        traceManager->traceCpuIrq(text, traceTimestamp());
}

void CPU::setNMILine(bool asserted, NmiSource source) {
    const uint8_t bit = static_cast<uint8_t>(source);
    const bool wasAsserted = nmiSources != 0;
    nmiSources = asserted ? static_cast<uint8_t>(nmiSources | bit) : static_cast<uint8_t>(nmiSources & ~bit);
    nmiLine = nmiSources != 0;
    if (nmiLine && !wasAsserted) {
        nmiPending = true;
        if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuNmi)))
            traceManager->traceCpuNmi("NMI rising edge -> pending set", traceTimestamp());
    }
}

void CPU::pulseNMI() {
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuNmi))) traceManager->traceCpuNmi("pulseNMI()", traceTimestamp());
    setNMILine(true, NmiSource::Cartridge);
    setNMILine(false, NmiSource::Cartridge);
}

void CPU::restoreNmiLevel(bool asserted) {
    nmiLine = asserted;
    nmiSources = asserted ? static_cast<uint8_t>(NmiSource::CIA2) : 0;
}

void CPU::setSOLine(bool high) {
    if (soLine && !high) sr |= FlagV;
    soLine = high;
}

void CPU::pulseSO() {
    sr |= FlagV;
    soLine = true;
}

// ---------------------------------------------------------------------------------------------
// Stack and control flow

void CPU::push(uint8_t value) {
    const uint16_t address = static_cast<uint16_t>(0x0100 | sp);
    if (tracing()) tracePush(address, value, sp);
    write(address, value, BusAccessType::StackWrite);
    --sp;
}

uint8_t CPU::pull() {
    ++sp;
    const uint16_t address = static_cast<uint16_t>(0x0100 | sp);
    const uint8_t value = read(address, BusAccessType::StackRead);
    if (tracing()) tracePull(address, value);
    return value;
}

void CPU::tracePush(uint16_t address, uint8_t value, uint8_t spBeforeDecrement) {
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "PUSH addr=$%04X value=$%02X SP=$%02X", address, value, spBeforeDecrement);
}

void CPU::tracePull(uint16_t address, uint8_t value) {
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "POP addr=$%04X value=$%02X SP=$%02X", address, value, sp);
}

void CPU::pha() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    push(a);
    recordPha(opcodePC, spBefore);
}

void CPU::recordPha(uint16_t opcodePC, uint8_t spBefore) {
    if (keepRecords) lastPha = PhaRecord{true, opcodePC, a, spBefore, sp, totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    traceManager->traceCpuStack(
        format("PHA at PC=$%04X pushed A=$%02X SP $%02X->$%02X", opcodePC, a, spBefore, sp), traceTimestamp());
}

void CPU::php() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    const uint8_t pushed = static_cast<uint8_t>(sr | FlagB | FlagU);
    push(pushed);
    recordPhp(opcodePC, pushed, spBefore);
}

void CPU::recordPhp(uint16_t opcodePC, uint8_t pushedSR, uint8_t spBefore) {
    if (keepRecords) lastPhp = PhpRecord{true, opcodePC, sr, pushedSR, spBefore, sp, totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "PHP at PC=$%04X internal SR=$%02X pushed SR=$%02X SP $%02X->$%02X", opcodePC,
                                       sr, pushedSR, spBefore, sp);
}

void CPU::pla() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    a = pull();
    setNZ(a);
    recordPla(opcodePC, spBefore);
}

void CPU::recordPla(uint16_t opcodePC, uint8_t spBefore) {
    const bool z = a == 0;
    const bool n = (a & 0x80) != 0;
    if (keepRecords) lastPla = PlaRecord{true, opcodePC, a, a, z, n, spBefore, sp, totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "PLA at PC=$%04X pulled A=$%02X final A=$%02X Z=%d N=%d SP $%02X->$%02X",
                                       opcodePC, a, a, z ? 1 : 0, n ? 1 : 0, spBefore, sp);
}

void CPU::plp() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    applyPlp(opcodePC, pull(), spBefore);
}

void CPU::applyPlp(uint16_t opcodePC, uint8_t pulled, uint8_t spBefore) {
    const bool oldI = (sr & FlagI) != 0;
    sr = static_cast<uint8_t>((pulled & ~FlagB) | FlagU);
    const bool newI = (pulled & FlagI) != 0;
    const bool suppress = oldI && !newI;
    if (keepRecords) lastPlp = PlpRecord{true, opcodePC, pulled, sr, spBefore, sp, oldI, newI, suppress, totalCycles};
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuIrq))) {
        traceManager->traceCpuIrq(format("PLP at PC=$%04X pulled SR=$%02X final SR=$%02X SP $%02X->$%02X%s", opcodePC,
                                         pulled, sr, spBefore, sp, suppress ? " IRQ suppress set" : ""),
                                  traceTimestamp());
    }
    if (suppress) irqSuppress = true;
}

void CPU::rti() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    const uint8_t pulledSR = pull();
    const uint8_t low = pull();
    const uint8_t high = pull();
    applyRti(opcodePC, pulledSR, low, high, spBefore);
}

void CPU::applyRti(uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high, uint8_t spBefore) {
    const bool oldI = (sr & FlagI) != 0;
    sr = static_cast<uint8_t>((pulledSR & ~FlagB) | FlagU);
    const bool newI = (pulledSR & FlagI) != 0;
    pc = static_cast<uint16_t>(low | (high << 8));
    // RTI's I acts at once (unlike CLI and PLP): there is no delay to set.
    const bool suppress = false;
    if (keepRecords) lastRti = RtiRecord{true, opcodePC, pulledSR, sr, low, high, pc, spBefore, sp, oldI, newI, suppress, totalCycles};
    if (cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuIrq))) {
        traceManager->traceCpuIrq(format("RTI at PC=$%04X pulled SR=$%02X final SR=$%02X return=$%04X SP $%02X->$%02X",
                                         opcodePC, pulledSR, sr, pc, spBefore, sp),
                                  traceTimestamp());
    }
}

void CPU::rts() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    read(pc, BusAccessType::DummyRead);
    const uint8_t low = pull();
    const uint8_t high = pull();
    applyRts(opcodePC, low, high, spBefore);
}

void CPU::applyRts(uint16_t opcodePC, uint8_t low, uint8_t high, uint8_t spBefore) {
    const uint16_t pulledReturn = static_cast<uint16_t>(low | (high << 8));
    pc = static_cast<uint16_t>(pulledReturn + 1);
    if (keepRecords) lastRts = RtsRecord{true, opcodePC, pulledReturn, pc, low, high, spBefore, sp, totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "RTS at PC=$%04X pulled return=$%04X final PC=$%04X SP $%02X->$%02X", opcodePC,
                                       pulledReturn, pc, spBefore, sp);
}

void CPU::jsr() {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const uint8_t spBefore = sp;
    const uint8_t low = read(pc, BusAccessType::Read);
    ++pc;
    read(static_cast<uint16_t>(0x0100 | sp), BusAccessType::DummyRead);
    // The chip pushes the return address before it fetches the target's high byte, so a JSR whose
    // operand lies on the stack page jumps through the bytes it has just pushed.
    const uint16_t returnAddress = pc;
    push(static_cast<uint8_t>(returnAddress >> 8));
    push(static_cast<uint8_t>(returnAddress & 0xFF));
    const uint8_t high = read(pc, BusAccessType::Read);
    applyJsr(opcodePC, low, high, returnAddress, spBefore);
}

void CPU::applyJsr(uint16_t opcodePC, uint8_t low, uint8_t high, uint16_t returnAddress, uint8_t spBefore) {
    pc = static_cast<uint16_t>(low | (high << 8));
    if (keepRecords) lastJsr = JsrRecord{true,
                        opcodePC,
                        pc,
                        returnAddress,
                        static_cast<uint8_t>(returnAddress >> 8),
                        static_cast<uint8_t>(returnAddress & 0xFF),
                        spBefore,
                        sp,
                        totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "JSR at PC=$%04X target=$%04X pushed return=$%04X SP $%02X->$%02X", opcodePC,
                                       pc, returnAddress, spBefore, sp);
}

void CPU::jmp(uint8_t op) {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    if (op == 0x4C) {
        const uint8_t low = read(pc, BusAccessType::Read);
        ++pc;
        const uint8_t high = read(pc, BusAccessType::Read);
        applyJmpAbsolute(opcodePC, low, high);
        return;
    }
    const uint16_t pointer = fetchWord();
    const uint16_t highAddress = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const uint8_t low = read(pointer, BusAccessType::Read);
    const uint8_t high = read(highAddress, BusAccessType::Read);
    applyJmpIndirect(opcodePC, pointer, low, high);
}

void CPU::applyJmpAbsolute(uint16_t opcodePC, uint8_t low, uint8_t high) {
    pc = static_cast<uint16_t>(low | (high << 8));
    if (keepRecords) lastJmp = JmpRecord{true,
                        opcodePC,
                        0x4C,
                        false,
                        static_cast<uint16_t>(opcodePC + 1),
                        0,
                        static_cast<uint16_t>(opcodePC + 1),
                        static_cast<uint16_t>(opcodePC + 2),
                        low,
                        high,
                        false,
                        pc,
                        totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "JMP abs at PC=$%04X target=$%04X", opcodePC, pc);
}

void CPU::applyJmpIndirect(uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high) {
    const uint16_t highAddress = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const bool pageBug = (pointer & 0xFF) == 0xFF;
    pc = static_cast<uint16_t>(low | (high << 8));
    if (keepRecords) lastJmp = JmpRecord{true, opcodePC, 0x6C, true, static_cast<uint16_t>(opcodePC + 1), pointer, pointer, highAddress,
                        low, high, pageBug, pc, totalCycles};
    if (!cpuTraceOn(static_cast<unsigned>(TraceDetail::CpuStack))) return;
    emitStackLine(*this, *traceManager, "JMP indirect at PC=$%04X pointer=$%04X lo@$%04X hi@$%04X final=$%04X pageBug=%s",
                                       opcodePC, pointer, pointer, highAddress, pc, pageBug ? "yes" : "no");
}

// ---------------------------------------------------------------------------------------------
// Branches and indirect-address records

void CPU::branch(bool condition, const char* mnemonic, uint8_t op) {
    const uint16_t opcodePC = static_cast<uint16_t>(pc - 1);
    const auto offset = static_cast<int8_t>(read(pc, BusAccessType::Read));
    ++pc;
    if (condition) {
        const uint16_t oldPC = pc;
        read(oldPC, BusAccessType::DummyRead);
        const auto target = static_cast<uint16_t>(oldPC + offset);
        cyclesLeft += 1;
        if (((oldPC ^ target) & 0xFF00) != 0) {
            read(static_cast<uint16_t>((oldPC & 0xFF00) | (target & 0x00FF)), BusAccessType::DummyRead);
            cyclesLeft += 1;
        }
        pc = target;
    }
    if (keepRecords) recordBranch(opcodePC, op, mnemonic, condition, offset);
}

void CPU::settleBranchRecord() const {
    const BranchNote& n = branchNote;
    const auto oldPC = static_cast<uint16_t>(n.opcodePC + 2);
    const auto target = n.taken ? static_cast<uint16_t>(oldPC + n.offset) : oldPC;
    const bool crossed = ((oldPC ^ target) & 0xFF00) != 0;
    const uint8_t extra = n.taken ? (crossed ? 2 : 1) : 0;
    branchRecord = BranchRecord{true,
                                n.opcodePC,
                                n.opcode,
                                n.mnemonic,
                                n.taken,
                                n.taken,
                                n.offset,
                                static_cast<uint16_t>(n.opcodePC + 1),
                                oldPC,
                                target,
                                crossed,
                                n.taken ? oldPC : uint16_t{0},
                                crossed ? static_cast<uint16_t>((oldPC & 0xFF00) | (target & 0x00FF)) : uint16_t{0},
                                extra,
                                n.startCycle};
    branchNoted = false;
    // The branch's own line is the per-instruction exec line the tick emits; a second copy under the
    // same gate would only repeat it, so the record has no line of its own.
}

void CPU::recordIndirect(IndirectMode mode, uint16_t operandPC, uint8_t zpOperand, uint8_t indexValue,
                         uint8_t pointerLow, uint8_t pointerHigh, uint8_t valueRead) {
    if (!keepRecords) return;
    IndirectAddressRecord record;
    record.valid = true;
    record.mode = static_cast<uint8_t>(mode);
    record.operandPC = operandPC;
    record.zpOperand = zpOperand;
    record.indexValue = indexValue;
    record.indexedZP = (mode == IndirectMode::IndexedIndirect) ? static_cast<uint8_t>(zpOperand + indexValue) : zpOperand;
    record.pointerLowAddress = record.indexedZP;
    record.pointerHighAddress = static_cast<uint8_t>(record.indexedZP + 1);
    record.pointerLow = pointerLow;
    record.pointerHigh = pointerHigh;
    record.baseAddress = static_cast<uint16_t>(pointerLow | (pointerHigh << 8));
    record.effectiveAddress = (mode == IndirectMode::IndexedIndirect)
                                  ? record.baseAddress
                                  : static_cast<uint16_t>(record.baseAddress + indexValue);
    if (mode == IndirectMode::IndirectIndexedRead) {
        record.pageCrossed = ((record.baseAddress ^ record.effectiveAddress) & 0xFF00) != 0;
        record.dummyRead = record.pageCrossed;
        record.dummyAddress = record.pageCrossed ? static_cast<uint16_t>((record.baseAddress & 0xFF00) |
                                                                         (record.effectiveAddress & 0x00FF))
                                                 : 0;
        record.valueRead = valueRead;
    }
    record.totalCycles = totalCycles;
    lastIndirect = record;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic cores (NMOS 6510, decimal mode included)

void CPU::addWithCarry(uint8_t value) {
    const unsigned carry = sr & FlagC;
    const unsigned binary = a + value + carry;
    if ((sr & FlagD) == 0) {
        setFlagTo(FlagV, ((a ^ binary) & ~(a ^ value) & 0x80) != 0);
        setFlagTo(FlagC, binary > 0xFF);
        a = static_cast<uint8_t>(binary);
        setNZ(a);
        return;
    }
    // The NMOS chip adjusts each nibble separately; Z comes from the binary sum, N and V from the
    // sum after the low-nibble adjustment, C from the high-nibble adjustment.
    unsigned low = (a & 0x0F) + (value & 0x0F) + carry;
    if (low > 9) low += 6;
    unsigned high = (a >> 4) + (value >> 4) + (low > 0x0F ? 1 : 0);
    setFlagTo(FlagZ, (binary & 0xFF) == 0);
    setFlagTo(FlagN, (high & 0x08) != 0);
    setFlagTo(FlagV, (((high << 4) ^ a) & ~(a ^ value) & 0x80) != 0);
    if (high > 9) high += 6;
    setFlagTo(FlagC, high > 0x0F);
    a = static_cast<uint8_t>((high << 4) | (low & 0x0F));
}

void CPU::subtractWithBorrow(uint8_t value) {
    const int borrow = (sr & FlagC) ? 0 : 1;
    const int diff = a - value - borrow;
    const auto binary = static_cast<uint8_t>(diff);
    setFlagTo(FlagV, ((a ^ value) & (a ^ binary) & 0x80) != 0);
    setFlagTo(FlagC, diff >= 0);
    setNZ(binary);
    if ((sr & FlagD) == 0) {
        a = binary;
        return;
    }
    // Decimal mode only changes the result; the flags are those of the binary subtraction.
    int low = (a & 0x0F) - (value & 0x0F) - borrow;
    int high = (a >> 4) - (value >> 4);
    if (low < 0) {
        low -= 6;
        --high;
    }
    if (high < 0) high -= 6;
    a = static_cast<uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
}

void CPU::arrCore(uint8_t value) {
    const auto t = static_cast<uint8_t>(a & value);
    auto result = static_cast<uint8_t>((t >> 1) | ((sr & FlagC) << 7));
    if ((sr & FlagD) == 0) {
        a = result;
        setNZ(a);
        setFlagTo(FlagC, (a & 0x40) != 0);
        setFlagTo(FlagV, (((a >> 6) ^ (a >> 5)) & 1) != 0);
        return;
    }
    // Decimal ARR: N and Z come from the rotated value, V from the bit-6 change between the AND
    // result and the rotated value, then each nibble is fixed up as ADC would.
    setNZ(result);
    setFlagTo(FlagV, ((t ^ result) & 0x40) != 0);
    if ((t & 0x0F) + (t & 0x01) > 5) result = static_cast<uint8_t>((result & 0xF0) | ((result + 6) & 0x0F));
    const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
    if (carry) result = static_cast<uint8_t>(result + 0x60);
    setFlagTo(FlagC, carry);
    a = result;
}

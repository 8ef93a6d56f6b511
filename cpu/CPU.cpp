// The processor: reset, the cycle entry at an instruction boundary and the interrupt inputs;
// CPUState.cpp has the reset of the cycle state and the monitor's views (see CPU.h for the units).
#include "cpu/CPU.h"

#include <string>

#include "cpu/InstructionPath.h"

#include "diagnostics/Logger.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"

namespace {

constexpr uint16_t NmiVector = 0xFFFA;
constexpr uint16_t ResetVector = 0xFFFC;
constexpr uint16_t IrqVector = 0xFFFE;

} // namespace

const std::array<uint8_t, 256> CPU::baseCycles = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
};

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
    engine.opcodeFetchPending = false;
    engine.pendingOpcodePC = 0;
    nmiPending = nmiLine = irqSuppress = false;
    nmiSampled = irqSampled = false;
    samplePoint = NoSamplePoint;
    hijackPoint = false;
    nmiSources = 0;
    loggingEnabled = false;
    soLine = true;
    cyclesLeft = totalCycles = cycleMark = 0;
    engine.clear();
    engine.activeOpcode = 0xEA;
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
    if (entry != InterruptKind::None) InstructionPath::enterInterrupt(*this, entry);
    if (cyclesLeft != 0) {
        // Entry sequences do not sample; an IRQ entry still watches for an NMI taking it over.
        const bool irqEntry = records.lastInterrupt.kind == static_cast<uint8_t>(InterruptKind::Irq);
        samplePoint = entry == InterruptKind::Irq && irqEntry ? 3 : NoSamplePoint;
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
    if (logger != nullptr && loggingEnabled) records.logInstruction(*this, fetchPC, opcode);
    engine.usedMicroOps = false;
    engine.microOpCapable = microOpCapableByOpcode[opcode];
    engine.lastMicroOpCount = 0;
    engine.lastMicroOpEndIndex = 0;
    const uint8_t statusBefore = sr;
    executeOpcode(opcode);
    if (tracing()) records.traceExecuted(*this, fetchPC, opcode);
    cyclesLeft = cyclesLeft + baseCycles[opcode] - 1;
    // Two-cycle instructions sample in their first cycle, before their own flag change (SEI lets a
    // request in, CLI does not); so does a taken branch that stays in its page. BRK does not sample.
    samplePoint = 1;
    sampleStatus = opcode == 0x28 ? statusBefore : sr;
    hijackPoint = false;
    if (opcode == 0x00) {
        // Unless an NMI already took it over, BRK watches until its fourth cycle.
        hijackPoint = records.lastInterrupt.vectorAddress == IrqVector;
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
    if (records.lastInterrupt.kind == static_cast<uint8_t>(InterruptKind::Irq))
        records.lastInterrupt.kind = static_cast<uint8_t>(InterruptKind::Nmi);
    records.lastInterrupt.vectorAddress = NmiVector;
    records.lastInterrupt.vectorTarget = pc;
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

void CPU::initializeOpcodeTable() {
    // Every entry first gets the implied NOP so that no entry is ever empty, then its own handler.
    for (auto& entry : opcodeTable) entry = OpcodeHandler{this, InstructionPath::handler(0xEA)};
    for (size_t op = 0; op < 256; ++op) {
        opcodeTable[op] = OpcodeHandler{this, InstructionPath::handler(static_cast<uint8_t>(op))};
        microOpCapableByOpcode[op] = MicroOpEngine::isCapable(static_cast<uint8_t>(op));
    }
}

void CPU::setVideoMode(VideoMode mode) {
    videoMode = mode;
    cyclesPerFrame = cpuCyclesPerFrame(mode);
}

void CPU::reportUnhandledOpcode(uint8_t op) {
    if (logger != nullptr && loggingEnabled) logger->log(LogLevel::INFO, "Unhandled opcode: " + std::to_string(op));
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


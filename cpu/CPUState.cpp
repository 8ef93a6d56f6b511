#include "cpu/CPUState.h"

#include <cstdio>

#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceTimestamp.h"
#include "video/Vic.h"

std::string formatHex4(uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// ---- Save state ----

void CPU::saveState(StateWriter& writer) const {
    writer.beginChunk("CPU0");
    saveRegisters(writer);
    writer.endChunk();
    writer.beginChunk("CPUX");
    saveRuntime(writer);
    writer.endChunk();
}

void CPU::saveRegisters(StateWriter& writer) const {
    writer.writeU16(pc);
    writer.writeU8(a);
    writer.writeU8(x);
    writer.writeU8(y);
    writer.writeU8(sp);
    writer.writeU8(sr);
}

void CPU::saveRuntime(StateWriter& writer) const {
    writer.writeU8(static_cast<uint8_t>(jamModeValue));
    writer.writeBool(halted);
    writer.writeBool(nmiPending);
    writer.writeBool(nmiLine);
    writer.writeBool(irqSuppress);
    writer.writeU32(totalCycles);
    writer.writeU32(cyclesLeft);
    writer.writeU32(cycleMark);
    writer.writeU8(static_cast<uint8_t>(videoMode));
    writer.writeBool(soLine);
    writer.writeBool(baHigh);
    writer.writeBool(aecHigh);
    writer.writeBool(nmiSampled);
    writer.writeBool(irqSampled);
    writer.writeU8(static_cast<uint8_t>(samplePoint));
}

bool CPU::loadState(const ChunkHeader& header, StateReader& reader) {
    const bool registers = header.tagIs("CPU0");
    if (!registers && !header.tagIs("CPUX")) return false;
    return reader.readChunk(header, [&] { return registers ? loadRegisters(reader) : loadRuntime(header, reader); });
}

bool CPU::loadRegisters(StateReader& reader) {
    uint16_t newPc = 0;
    uint8_t newA = 0, newX = 0, newY = 0, newSp = 0, newSr = 0;
    if (!reader.readU16(newPc) || !reader.readU8(newA) || !reader.readU8(newX) || !reader.readU8(newY) ||
        !reader.readU8(newSp) || !reader.readU8(newSr)) {
        return false;
    }
    pc = newPc;
    a = newA;
    x = newX;
    y = newY;
    sp = newSp;
    sr = static_cast<uint8_t>((newSr & ~FlagB) | FlagU);
    return true;
}

// Every field is read into a temporary first, so a cut or out-of-range chunk changes nothing.
bool CPU::loadRuntime(const ChunkHeader& header, StateReader& reader) {
    uint8_t jam = 0, mode = 0;
    bool newHalted = false, newNmiPending = false, newNmiLine = false, newIrqSuppress = false;
    uint32_t newTotal = 0, newLeft = 0, newMark = 0;
    if (!reader.readU8(jam) || !reader.readBool(newHalted) || !reader.readBool(newNmiPending) ||
        !reader.readBool(newNmiLine) || !reader.readBool(newIrqSuppress) || !reader.readU32(newTotal) ||
        !reader.readU32(newLeft) || !reader.readU32(newMark) || !reader.readU8(mode)) {
        return false;
    }
    // A countdown longer than any instruction or interrupt sequence would freeze the processor.
    if (newLeft > maxCyclesLeft) return false;
    // Only the three JAM modes and the two video standards exist; anything else is a damaged file.
    if (jam > static_cast<uint8_t>(JamMode::NopCompat) || mode > static_cast<uint8_t>(VideoMode::PAL)) return false;

    // The last fields came later; an older, shorter chunk leaves the line levels as they are and
    // has no interrupt sample (nothing sampled, no sample point).
    const uint64_t payloadEnd = header.payloadOffset + header.length;
    bool newSo = soLine, newBa = baHigh, newAec = aecHigh, newNmiSampled = false, newIrqSampled = false;
    bool* optional[] = {&newSo, &newBa, &newAec, &newNmiSampled, &newIrqSampled};
    for (bool* field : optional) {
        if (reader.position() >= payloadEnd) break;
        if (!reader.readBool(*field)) return false;
    }
    uint8_t newSamplePoint = static_cast<uint8_t>(NoSamplePoint);
    if (reader.position() < payloadEnd && !reader.readU8(newSamplePoint)) return false;
    if (newSamplePoint != NoSamplePoint && newSamplePoint > maxCyclesLeft) return false;

    jamModeValue = static_cast<JamMode>(jam);
    halted = newHalted;
    nmiPending = newNmiPending;
    restoreNmiLevel(newNmiLine);
    irqSuppress = newIrqSuppress;
    totalCycles = newTotal;
    cyclesLeft = newLeft;
    cycleMark = newMark;
    videoMode = static_cast<VideoMode>(mode);
    cyclesPerFrame = cpuCyclesPerFrame(videoMode);
    soLine = newSo;
    baHigh = newBa;
    aecHigh = newAec;
    nmiSampled = newNmiSampled;
    irqSampled = newIrqSampled;
    samplePoint = newSamplePoint;
    return true;
}

void CPU::resetCycleState() {
    sr = static_cast<uint8_t>((sr & ~FlagB) | FlagU);
    cyclesPerFrame = cpuCyclesPerFrame(videoMode);
    busAccess = BusAccess{};
    clearMicroOpState();
    activeOpcodePC = pc;
    lastInterrupt = InterruptEntryRecord{};
    lastJmp = JmpRecord{};
    lastJsr = JsrRecord{};
    lastRts = RtsRecord{};
    lastRti = RtiRecord{};
    lastPha = PhaRecord{};
    lastPhp = PhpRecord{};
    lastPla = PlaRecord{};
    lastPlp = PlpRecord{};
    lastIndirect = IndirectAddressRecord{};
    lastBranch = BranchRecord{};
    instructionPC = pc;
    opcode = 0xEA;
    lastElapsed = 0;
    baHigh = true;
    aecHigh = true;
    if (vic != nullptr) aecHigh = vic->aecHigh != 0;
}

// ---- Views ----

CpuRegisterView CPU::registerView() const {
    CpuRegisterView view;
    view.pc = pc;
    view.sr = sr;
    view.instructionPC = instructionPC;
    view.opcode = opcode;
    view.iFlag = (sr & FlagI) != 0;
    view.irqLineActive = irqLine != nullptr && irqLine->active;
    view.nmiPending = nmiPending;
    view.nmiLine = nmiLine;
    view.irqSuppress = irqSuppress;
    view.baHigh = baHigh;
    view.aecHigh = aecHigh;
    view.soLine = soLine;
    view.cyclesLeft = cyclesLeft;
    view.totalCycles = totalCycles;
    return view;
}

CpuTimingView CPU::timingView() const {
    CpuTimingView view;
    view.instructionPC = instructionPC;
    view.opcode = opcode;
    view.totalCycles = totalCycles;
    view.cyclesLeft = cyclesLeft;
    view.cyclesPerFrame = cyclesPerFrame;
    view.cycleInFrame = cyclesPerFrame == 0 ? 0 : totalCycles % cyclesPerFrame;
    // On the micro-op path an instruction is also unfinished while its program runs.
    view.atBoundary = cyclesLeft == 0 && !microOpActive;
    view.baHigh = baHigh;
    view.aecHigh = aecHigh;
    view.halted = halted;
    view.videoMode = videoMode;
    if (vic != nullptr) {
        view.rasterLine = vic->rasterLine;
        view.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    view.busActive = busAccess.active;
    view.busType = busAccess.type;
    view.busAddress = busAccess.address;
    view.busData = busAccess.data;
    return view;
}

uint64_t CPU::packedRegisters() const {
    return static_cast<uint64_t>(pc) | (static_cast<uint64_t>(a) << 16) | (static_cast<uint64_t>(x) << 24) |
           (static_cast<uint64_t>(y) << 32) | (static_cast<uint64_t>(sp) << 40) | (static_cast<uint64_t>(sr) << 48);
}

uint8_t CPU::readBus(uint16_t address) const { return bus == nullptr ? 0xFF : bus->read(address); }

TraceTimestamp CPU::traceTimestamp() const {
    TraceTimestamp stamp;
    stamp.cycles = totalCycles;
    if (traceManager != nullptr && vic != nullptr) {
        stamp.rasterLine = vic->rasterLine;
        stamp.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    return stamp;
}

// Save states, reset of the cycle state and the monitor's views of the processor: one of the four
// sources of the one CPU class (see CPU.cpp for why they call one another).
#include "cpu/CPUState.h"

#include <cstdio>

#include "cpu/CPU.h"
#include "cpu/MicroOpPrograms.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceTimestamp.h"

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
    saveInstruction(writer);
}

// The instruction in progress, so that a state saved inside one goes on in its next cycle. The
// program is named by its place in the program table (kNoProgram between programs).
void CPU::saveInstruction(StateWriter& writer) const {
    uint16_t program = kNoProgram;
    for (int index = 0; microOps != nullptr && index < MicroOpPrograms::programCount; ++index) {
        const MicroOpProgram& candidate = index < 256 ? MicroOpPrograms::forOpcode(uint8_t(index))
                                          : index == MicroOpPrograms::irqIndex ? MicroOpPrograms::irqEntry()
                                                                               : MicroOpPrograms::nmiEntry();
        if (candidate.steps == microOps) program = uint16_t(index);
    }
    writer.writeU8(kInstructionBlock);
    writer.writeU16(program);
    for (const uint8_t value : {microOpCount, microOpIndex, activeOpcode, opcode, lastMicroOpCount,
                                lastMicroOpEndIndex, microTemp, microPointer, microZeroPageOperand, microPointerLow,
                                microPointerHigh, microIndirectLow, microIndirectHigh, uint8_t(microBranchOffset),
                                microPulledLow, microPulledHigh, microVectorLow, microVectorHigh, microModifyOld,
                                microModifyNew, microPushedStatus, microSpBefore, uint8_t(microInterrupt)})
        writer.writeU8(value);
    for (const uint16_t value : {activeOpcodePC, pendingOpcodePC, instructionPC, microAddress, microBaseAddress,
                                 microIndirectPointer, microBranchBase, microReturnAddress})
        writer.writeU16(value);
    for (const bool value : {microOpActive, microOpExecuting, opcodeFetchPending, usedMicroOps, microOpCapable,
                             microPageCrossed, microBranchTaken, microNmiHijack, microHeldBeforeStore,
                             microHeldLastStep})
        writer.writeBool(value);
    writer.writeU32(microStartCycle);
    writer.writeU8(sampleStatus);
    writer.writeBool(hijackPoint);
}

bool CPU::loadInstruction(StateReader& reader) {
    uint8_t block = 0;
    uint16_t program = 0;
    if (!reader.readU8(block) || block < 1 || block > kInstructionBlock || !reader.readU16(program)) return false;
    if (program != kNoProgram && program >= MicroOpPrograms::programCount) return false;
    std::array<uint8_t, 23> bytes{};
    std::array<uint16_t, 8> words{};
    std::array<bool, 10> flags{};
    uint32_t startCycle = 0;
    for (uint8_t& value : bytes)
        if (!reader.readU8(value)) return false;
    for (uint16_t& value : words)
        if (!reader.readU16(value)) return false;
    for (bool& value : flags)
        if (!reader.readBool(value)) return false;
    if (!reader.readU32(startCycle)) return false;
    // A first block has no sample status: the point samples with the status as it stands, and only
    // an instruction's own sample point was kept then.
    uint8_t status = sr;
    bool hijack = false;
    if (block >= 2 && (!reader.readU8(status) || !reader.readBool(hijack))) return false;
    const MicroOpProgram* steps = nullptr;
    if (program != kNoProgram) {
        steps = program < 256 ? &MicroOpPrograms::forOpcode(uint8_t(program))
                : program == MicroOpPrograms::irqIndex ? &MicroOpPrograms::irqEntry()
                                                       : &MicroOpPrograms::nmiEntry();
    }
    // A step past the program's end, or an interrupt kind that does not exist, is a damaged file.
    if (bytes[22] > uint8_t(InterruptKind::Brk)) return false;
    if (steps != nullptr && (bytes[0] != steps->count || bytes[1] > steps->count)) return false;
    if (steps == nullptr && flags[0]) return false;
    microOps = steps != nullptr ? steps->steps : nullptr;
    microOpCount = bytes[0];
    microOpIndex = bytes[1];
    activeOpcode = bytes[2];
    opcode = bytes[3];
    lastMicroOpCount = bytes[4];
    lastMicroOpEndIndex = bytes[5];
    microTemp = bytes[6];
    microPointer = bytes[7];
    microZeroPageOperand = bytes[8];
    microPointerLow = bytes[9];
    microPointerHigh = bytes[10];
    microIndirectLow = bytes[11];
    microIndirectHigh = bytes[12];
    microBranchOffset = int8_t(bytes[13]);
    microPulledLow = bytes[14];
    microPulledHigh = bytes[15];
    microVectorLow = bytes[16];
    microVectorHigh = bytes[17];
    microModifyOld = bytes[18];
    microModifyNew = bytes[19];
    microPushedStatus = bytes[20];
    microSpBefore = bytes[21];
    microInterrupt = InterruptKind(bytes[22]);
    activeOpcodePC = words[0];
    pendingOpcodePC = words[1];
    instructionPC = words[2];
    microAddress = words[3];
    microBaseAddress = words[4];
    microIndirectPointer = words[5];
    microBranchBase = words[6];
    microReturnAddress = words[7];
    microOpActive = flags[0];
    microOpExecuting = flags[1];
    opcodeFetchPending = flags[2];
    usedMicroOps = flags[3];
    microOpCapable = flags[4];
    microPageCrossed = flags[5];
    microBranchTaken = flags[6];
    microNmiHijack = flags[7];
    microHeldBeforeStore = flags[8];
    microHeldLastStep = flags[9];
    microStartCycle = startCycle;
    sampleStatus = status;
    hijackPoint = hijack;
    return true;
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
bool CPU::loadRuntime(const ChunkHeader& header, StateReader& reader, InstructionBlock block) {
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
    // A chunk written before the instruction in progress was kept ends here: the processor starts
    // afresh at its PC, as after every load then.
    const bool hasInstruction = block == InstructionBlock::Present ||
                                (block == InstructionBlock::UpToChunkEnd && reader.position() < payloadEnd);
    // The block is read whole before any of it is applied, and it is the last thing read.
    if (hasInstruction && !loadInstruction(reader)) return false;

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
    instructionLoaded = hasInstruction;
    return true;
}

void CPU::resetCycleState() {
    sr = static_cast<uint8_t>((sr & ~FlagB) | FlagU);
    cyclesPerFrame = cpuCyclesPerFrame(videoMode);
    busAccess = BusAccess{};
    // A loaded state goes on inside its instruction, with the bus lines it saved.
    const bool keepInstruction = instructionLoaded;
    instructionLoaded = false;
    if (!keepInstruction) {
        clearMicroOpState();
        activeOpcodePC = pc;
    }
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
    clearBranchRecord();
    if (keepInstruction) return;
    instructionPC = pc;
    opcode = 0xEA;
    baHigh = true;
    aecHigh = true;
    if (vic != nullptr) aecHigh = vic->aecLevelHigh();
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
        view.rasterLine = vic->beamLine();
        view.rasterDot = vic->beamDot();
    }
    view.busActive = busAccess.active;
    view.busType = busAccess.type;
    view.busAddress = busAccess.address;
    view.busData = busAccess.data;
    return view;
}

MicroOpView CPU::microOpView() const {
    MicroOpView view;
    view.available = true;
    view.microOpMode = microOpMode;
    view.usedMicroOps = usedMicroOps;
    view.microOpCapable = microOpCapable;
    view.lastOpcodePC = instructionPC;
    view.lastOpcode = opcode;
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
    view.totalCycles = totalCycles;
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

std::string CPU::describeMicroOps() const {
    const MicroOpView v = microOpView();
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

uint64_t CPU::packedRegisters() const {
    return static_cast<uint64_t>(pc) | (static_cast<uint64_t>(a) << 16) | (static_cast<uint64_t>(x) << 24) |
           (static_cast<uint64_t>(y) << 32) | (static_cast<uint64_t>(sp) << 40) | (static_cast<uint64_t>(sr) << 48);
}

TraceRegisters CPU::traceRegisters() const { return TraceRegisters{a, x, y, sp, sr}; }

uint8_t CPU::readBus(uint16_t address) const { return bus == nullptr ? 0xFF : bus->read(address); }

TraceTimestamp CPU::traceTimestamp() const {
    TraceTimestamp stamp;
    stamp.cycles = totalCycles;
    if (traceManager != nullptr && vic != nullptr) {
        stamp.rasterLine = vic->beamLine();
        stamp.rasterDot = vic->beamDot();
    }
    return stamp;
}

// The processor's chunks. Their bytes and versions are those every saved state has carried; a
// field added later sits at the end and is optional on load.
#include "cpu/CpuStateCodec.h"

#include <array>

#include "cpu/CPU.h"
#include "cpu/MicroOpPrograms.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void CpuStateCodec::save(const CPU& cpu, StateWriter& writer) {
    writer.beginChunk("CPU0");
    saveRegisters(cpu, writer);
    writer.endChunk();
    writer.beginChunk("CPUX");
    saveRuntime(cpu, writer);
    writer.endChunk();
}

void CpuStateCodec::saveRegisters(const CPU& cpu, StateWriter& writer) {
    writer.writeU16(cpu.pc);
    writer.writeU8(cpu.a);
    writer.writeU8(cpu.x);
    writer.writeU8(cpu.y);
    writer.writeU8(cpu.sp);
    writer.writeU8(cpu.sr);
}

void CpuStateCodec::saveRuntime(const CPU& cpu, StateWriter& writer) {
    writer.writeU8(static_cast<uint8_t>(cpu.jamModeValue));
    writer.writeBool(cpu.halted);
    writer.writeBool(cpu.nmiPending);
    writer.writeBool(cpu.nmiLine);
    writer.writeBool(cpu.irqSuppress);
    writer.writeU32(cpu.totalCycles);
    writer.writeU32(cpu.cyclesLeft);
    writer.writeU32(cpu.cycleMark);
    writer.writeU8(static_cast<uint8_t>(cpu.videoMode));
    writer.writeBool(cpu.soLine);
    writer.writeBool(cpu.baHigh);
    writer.writeBool(cpu.aecHigh);
    writer.writeBool(cpu.nmiSampled);
    writer.writeBool(cpu.irqSampled);
    writer.writeU8(static_cast<uint8_t>(cpu.samplePoint));
    saveInstruction(cpu, writer);
}

// The instruction in progress, so that a state saved inside one goes on in its next cycle. The
// program is named by its place in the program table (kNoProgram between programs).
void CpuStateCodec::saveInstruction(const CPU& cpu, StateWriter& writer) {
    const MicroOpEngine& e = cpu.engine;
    uint16_t program = kNoProgram;
    for (int index = 0; e.microOps != nullptr && index < MicroOpPrograms::programCount; ++index) {
        const MicroOpProgram& candidate = index < 256 ? MicroOpPrograms::forOpcode(uint8_t(index))
                                          : index == MicroOpPrograms::irqIndex ? MicroOpPrograms::irqEntry()
                                                                               : MicroOpPrograms::nmiEntry();
        if (candidate.steps == e.microOps) program = uint16_t(index);
    }
    writer.writeU8(kInstructionBlock);
    writer.writeU16(program);
    for (const uint8_t value : {e.microOpCount, e.microOpIndex, e.activeOpcode, cpu.opcode, e.lastMicroOpCount,
                                e.lastMicroOpEndIndex, e.microTemp, e.microPointer, e.microZeroPageOperand,
                                e.microPointerLow, e.microPointerHigh, e.microIndirectLow, e.microIndirectHigh,
                                uint8_t(e.microBranchOffset), e.microPulledLow, e.microPulledHigh, e.microVectorLow,
                                e.microVectorHigh, e.microModifyOld, e.microModifyNew, e.microPushedStatus,
                                e.microSpBefore, uint8_t(e.microInterrupt)})
        writer.writeU8(value);
    for (const uint16_t value : {e.activeOpcodePC, e.pendingOpcodePC, cpu.instructionPC, e.microAddress,
                                 e.microBaseAddress, e.microIndirectPointer, e.microBranchBase, e.microReturnAddress})
        writer.writeU16(value);
    for (const bool value : {e.microOpActive, e.microOpExecuting, e.opcodeFetchPending, e.usedMicroOps, e.microOpCapable,
                             e.microPageCrossed, e.microBranchTaken, e.microNmiHijack, e.microHeldBeforeStore,
                             e.microHeldLastStep})
        writer.writeBool(value);
    writer.writeU32(e.microStartCycle);
    writer.writeU8(cpu.sampleStatus);
    writer.writeBool(cpu.hijackPoint);
}

bool CpuStateCodec::loadInstruction(CPU& cpu, StateReader& reader) {
    uint8_t block = 0;
    uint16_t program = 0;
    if (!reader.readU8(block)) return false;
    if (block < 1 || block > kInstructionBlock) return reader.refuse("instruction block version", block);
    if (!reader.readU16(program)) return false;
    if (program != kNoProgram && program >= MicroOpPrograms::programCount)
        return reader.refuse("instruction.program", program);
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
    uint8_t status = cpu.sr;
    bool hijack = false;
    if (block >= 2 && (!reader.readU8(status) || !reader.readBool(hijack))) return false;
    const MicroOpProgram* steps = nullptr;
    if (program != kNoProgram) {
        steps = program < 256 ? &MicroOpPrograms::forOpcode(uint8_t(program))
                : program == MicroOpPrograms::irqIndex ? &MicroOpPrograms::irqEntry()
                                                       : &MicroOpPrograms::nmiEntry();
    }
    // A step past the program's end, or an interrupt kind that does not exist, is a damaged file. A
    // program in progress has a step to run: it ends in the cycle that takes its last step.
    if (bytes[22] > uint8_t(InterruptKind::Brk)) return reader.refuse("instruction.interruptKind", bytes[22]);
    if (steps != nullptr && bytes[0] != steps->count) return reader.refuse("instruction.stepCount", bytes[0]);
    if (steps != nullptr && bytes[1] > steps->count) return reader.refuse("instruction.step", bytes[1]);
    if (flags[0] && (steps == nullptr || bytes[1] >= steps->count)) return reader.refuse("instruction.step", bytes[1]);
    MicroOpEngine& e = cpu.engine;
    e.microOps = steps != nullptr ? steps->steps : nullptr;
    e.microOpCount = bytes[0];
    e.microOpIndex = bytes[1];
    e.activeOpcode = bytes[2];
    cpu.opcode = bytes[3];
    e.lastMicroOpCount = bytes[4];
    e.lastMicroOpEndIndex = bytes[5];
    e.microTemp = bytes[6];
    e.microPointer = bytes[7];
    e.microZeroPageOperand = bytes[8];
    e.microPointerLow = bytes[9];
    e.microPointerHigh = bytes[10];
    e.microIndirectLow = bytes[11];
    e.microIndirectHigh = bytes[12];
    e.microBranchOffset = int8_t(bytes[13]);
    e.microPulledLow = bytes[14];
    e.microPulledHigh = bytes[15];
    e.microVectorLow = bytes[16];
    e.microVectorHigh = bytes[17];
    e.microModifyOld = bytes[18];
    e.microModifyNew = bytes[19];
    e.microPushedStatus = bytes[20];
    e.microSpBefore = bytes[21];
    e.microInterrupt = InterruptKind(bytes[22]);
    e.activeOpcodePC = words[0];
    e.pendingOpcodePC = words[1];
    cpu.instructionPC = words[2];
    e.microAddress = words[3];
    e.microBaseAddress = words[4];
    e.microIndirectPointer = words[5];
    e.microBranchBase = words[6];
    e.microReturnAddress = words[7];
    e.microOpActive = flags[0];
    e.microOpExecuting = flags[1];
    e.opcodeFetchPending = flags[2];
    e.usedMicroOps = flags[3];
    e.microOpCapable = flags[4];
    e.microPageCrossed = flags[5];
    e.microBranchTaken = flags[6];
    e.microNmiHijack = flags[7];
    e.microHeldBeforeStore = flags[8];
    e.microHeldLastStep = flags[9];
    e.microStartCycle = startCycle;
    cpu.sampleStatus = status;
    cpu.hijackPoint = hijack;
    return true;
}

bool CpuStateCodec::load(CPU& cpu, const ChunkHeader& header, StateReader& reader) {
    const bool registers = header.tagIs("CPU0");
    if (!registers && !header.tagIs("CPUX")) return false;
    return reader.readChunk(header,
                            [&] { return registers ? loadRegisters(cpu, reader) : loadRuntime(cpu, header, reader); });
}

bool CpuStateCodec::loadRegisters(CPU& cpu, StateReader& reader) {
    uint16_t newPc = 0;
    uint8_t newA = 0, newX = 0, newY = 0, newSp = 0, newSr = 0;
    if (!reader.readU16(newPc) || !reader.readU8(newA) || !reader.readU8(newX) || !reader.readU8(newY) ||
        !reader.readU8(newSp) || !reader.readU8(newSr)) {
        return false;
    }
    cpu.pc = newPc;
    cpu.a = newA;
    cpu.x = newX;
    cpu.y = newY;
    cpu.sp = newSp;
    cpu.sr = static_cast<uint8_t>((newSr & ~CPU::FlagB) | CPU::FlagU);
    return true;
}

bool CpuStateCodec::loadDriveProcessor(CPU& cpu, const ChunkHeader& header, StateReader& reader,
                                       InstructionBlock block) {
    if (!loadRegisters(cpu, reader) || !loadRuntime(cpu, header, reader, block)) return false;
    const uint32_t unheard = cpu.totalCycles - cpu.cycleMark;
    return unheard <= maxCyclesLeft + 1 || reader.refuse("processor's cycleMark", unheard);
}

// Every field is read into a temporary first, so a cut or out-of-range chunk changes nothing.
bool CpuStateCodec::loadRuntime(CPU& cpu, const ChunkHeader& header, StateReader& reader, InstructionBlock block) {
    uint8_t jam = 0, mode = 0;
    bool newHalted = false, newNmiPending = false, newNmiLine = false, newIrqSuppress = false;
    uint32_t newTotal = 0, newLeft = 0, newMark = 0;
    if (!reader.readU8(jam) || !reader.readBool(newHalted) || !reader.readBool(newNmiPending) ||
        !reader.readBool(newNmiLine) || !reader.readBool(newIrqSuppress) || !reader.readU32(newTotal) ||
        !reader.readU32(newLeft) || !reader.readU32(newMark) || !reader.readU8(mode)) {
        return false;
    }
    // A countdown longer than any instruction or interrupt sequence would freeze the processor.
    if (newLeft > maxCyclesLeft) return reader.refuse("cyclesLeft", newLeft);
    // Only the three JAM modes and the two video standards exist; anything else is a damaged file.
    if (jam > static_cast<uint8_t>(JamMode::NopCompat)) return reader.refuse("jamMode", jam);
    if (mode > static_cast<uint8_t>(VideoMode::PAL)) return reader.refuse("videoMode", mode);

    // The last fields came later; an older, shorter chunk leaves the line levels as they are and
    // has no interrupt sample (nothing sampled, no sample point).
    const uint64_t payloadEnd = header.payloadOffset + header.length;
    bool newSo = cpu.soLine, newBa = cpu.baHigh, newAec = cpu.aecHigh, newNmiSampled = false, newIrqSampled = false;
    bool* optional[] = {&newSo, &newBa, &newAec, &newNmiSampled, &newIrqSampled};
    for (bool* field : optional) {
        if (reader.position() >= payloadEnd) break;
        if (!reader.readBool(*field)) return false;
    }
    uint8_t newSamplePoint = static_cast<uint8_t>(CPU::NoSamplePoint);
    if (reader.position() < payloadEnd && !reader.readU8(newSamplePoint)) return false;
    if (newSamplePoint != CPU::NoSamplePoint && newSamplePoint > maxCyclesLeft)
        return reader.refuse("samplePoint", newSamplePoint);
    // A chunk written before the instruction in progress was kept ends here: the processor starts
    // afresh at its PC, as after every load then.
    const bool hasInstruction = block == InstructionBlock::Present ||
                                (block == InstructionBlock::UpToChunkEnd && reader.position() < payloadEnd);
    // The block is read whole before any of it is applied, and it is the last thing read.
    if (hasInstruction && !loadInstruction(cpu, reader)) return false;

    cpu.jamModeValue = static_cast<JamMode>(jam);
    cpu.halted = newHalted;
    cpu.nmiPending = newNmiPending;
    cpu.restoreNmiLevel(newNmiLine);
    cpu.irqSuppress = newIrqSuppress;
    cpu.totalCycles = newTotal;
    cpu.cyclesLeft = newLeft;
    cpu.cycleMark = newMark;
    cpu.videoMode = static_cast<VideoMode>(mode);
    cpu.cyclesPerFrame = cpuCyclesPerFrame(cpu.videoMode);
    cpu.soLine = newSo;
    cpu.baHigh = newBa;
    cpu.aecHigh = newAec;
    cpu.nmiSampled = newNmiSampled;
    cpu.irqSampled = newIrqSampled;
    cpu.samplePoint = newSamplePoint;
    cpu.instructionLoaded = hasInstruction;
    return true;
}

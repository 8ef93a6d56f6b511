// Reset of the cycle state and the monitor's views of the processor: one of the sources of the CPU
// class (see CPU.cpp). The saved state is CpuStateCodec's.
#include "cpu/CPUState.h"

#include <cstdio>

#include "cpu/CPU.h"
#include "cpu/CpuStateCodec.h"
#include "diagnostics/TraceTimestamp.h"

// Five chars hold four digits and the closing zero, and a 16-bit value never needs more: 42 gives
// "002A".
std::string formatHex4(uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

void CPU::saveState(StateWriter& writer) const { CpuStateCodec::save(*this, writer); }

bool CPU::loadState(const ChunkHeader& header, StateReader& reader) {
    return CpuStateCodec::load(*this, header, reader);
}

// Starts the cycle state afresh, except after a loaded state: then the engine, the opcode,
// instructionPC and the bus lines stay as they are.
void CPU::resetCycleState() {
    sr = static_cast<uint8_t>((sr & ~FlagB) | FlagU);
    cyclesPerFrame = cpuCyclesPerFrame(videoMode);
    busAccess = BusAccess{};
    // A loaded state goes on inside its instruction, with the bus lines it saved.
    const bool keepInstruction = instructionLoaded;
    // Used up by this one reset, so that a later reset without a load starts afresh.
    instructionLoaded = false;
    if (!keepInstruction) {
        engine.clear();
        // pc must already hold the start address, as it is copied here and into instructionPC.
        engine.activeOpcodePC = pc;
    }
    records.clear();
    if (keepInstruction) return;
    instructionPC = pc;
    // 0xEA is the 6510's NOP.
    opcode = 0xEA;
    baHigh = true;
    aecHigh = true;
    // A processor without a video chip keeps the line high.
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
    // A frame length of 0 would divide by zero. On NTSC, cycle 17035 is cycle 5 of its frame.
    view.cycleInFrame = cyclesPerFrame == 0 ? 0 : totalCycles % cyclesPerFrame;
    // On the micro-op path an instruction is also unfinished while its program runs.
    view.atBoundary = cyclesLeft == 0 && !engine.microOpActive;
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

// From the low end: pc in bits 0-15, then a, x, y, sp and sr in a byte each, up to bit 55. The
// casts come before the shifts because shifting a 32-bit int by 32 or more is undefined.
uint64_t CPU::packedRegisters() const {
    return static_cast<uint64_t>(pc) | (static_cast<uint64_t>(a) << 16) | (static_cast<uint64_t>(x) << 24) |
           (static_cast<uint64_t>(y) << 32) | (static_cast<uint64_t>(sp) << 40) | (static_cast<uint64_t>(sr) << 48);
}

TraceRegisters CPU::traceRegisters() const { return TraceRegisters{a, x, y, sp, sr}; }

// With no bus attached, an address reads as 0xFF.
uint8_t CPU::readBus(uint16_t address) const { return bus == nullptr ? 0xFF : bus->read(address); }

TraceTimestamp CPU::traceTimestamp() const {
    TraceTimestamp stamp;
    stamp.cycles = totalCycles;
    // Otherwise the raster fields keep their defaults and only the cycle count is filled in.
    if (traceManager != nullptr && vic != nullptr) {
        stamp.rasterLine = vic->beamLine();
        stamp.rasterDot = vic->beamDot();
    }
    return stamp;
}

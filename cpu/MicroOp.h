#pragma once

#include <cstdint>

#include "cpu/BusAccess.h"

// What one cycle of a micro-op program does. Each kind makes at most one bus access, so one step is
// exactly one clock cycle of the 6510 and the VIC-II can hold any read cycle on its own.
enum class MicroOpKind : uint8_t {
    Idle,
    FetchImmediate,            // microTemp := read(PC); PC += 1
    FetchAddressLow,           // microAddress := read(PC); PC += 1
    FetchAddressHigh,          // high byte of microAddress := read(PC); PC += 1
    FetchAddressHighIndexed,   // as above, then add the index; skips the fix-up when no page is crossed
    ReadOperand,               // microTemp := read(microAddress)
    ReadOperandIndirectY,      // as ReadOperand, for the (zp),Y reads, which record their indirect access
    WriteOperand,              // write(microAddress, store value of the operation)
    ModifyDummyWrite,          // write back the byte read while the modify function runs
    WriteModified,             // write(microAddress, modified byte)
    FetchPointer,              // microPointer := read(PC); PC += 1
    DummyReadPointerAddX,      // read(microPointer), dropped; microPointer += X (zero page)
    ReadPointerLow,            // microPointerLow := read(microPointer)
    ReadPointerHighToAddress,  // microAddress := read(microPointer + 1) : microPointerLow
    ReadPointerHighAddY,       // as above plus Y; skips the fix-up when no page is crossed
    ReadPointerHighAddYAlways, // as above, never skipping (stores)
    ReadPointerHighAddYModify, // as above, for read-modify-write, which records its indirect access
    FixupReadIfCrossed,        // read of the un-carried address, dropped
    DummyReadUnfixed,          // read of the un-carried address, dropped, always
    IndexAbsoluteDummyRead,    // add the index to microAddress and read the un-carried address
    DummyReadIndexZeroPage,    // read(microAddress), dropped; microAddress := (microAddress + index) & $FF
    ReadIndirectLow,           // JMP (ind): low byte of the target
    ReadIndirectHigh,          // JMP (ind): high byte, read within the pointer's page
    FetchBranchOffset,         // offset := read(PC); PC += 1; ends the program when not taken
    BranchTaken,               // read(PC), dropped; ends the program unless a page is crossed
    BranchPageFixup,           // read of the un-carried target, dropped; PC := target
    DummyReadPC,               // read(PC), dropped (implied, push, pull, RTS, RTI, interrupts)
    FetchPadding,              // read(PC), dropped; PC += 1 (BRK's padding byte)
    DummyReadStack,            // read($0100 + SP), dropped
    DummyReadAddress,          // read(microAddress), dropped (RTS's last cycle)
    PullStack,                 // SP += 1; v := read($0100 + SP); used by the operation
    PushStack,                 // write($0100 + SP, push value of the operation); SP -= 1
    ReadVectorLow,             // microVectorLow := read(step's address)
    ReadVectorHigh,            // microVectorHigh := read(step's address); PC := vector
};

// The instruction operation a step serves: either an effect applied after the step's cycle, or a
// selector for what a store, modify, push or pull step does.
enum class MicroOperation : uint8_t {
    None,
    NOP,
    LDA, LDX, LDY, LAX, LXA, LAS, XAA, AXS,
    STA, SAX, STX, STY, SHY, SHX, AHX, TAS,
    TAX, TAY, TXA, TYA, TSX, TXS,
    INX, INY, DEX, DEY,
    INC, DEC, ISC, DCP,
    CLC, SEC, CLI, SEI, CLD, SED, CLV,
    ORA, AND, EOR, CMP, CPX, CPY, ADC, SBC, BIT,
    ASLAccumulator, ROLAccumulator, LSRAccumulator, RORAccumulator,
    ASL, ROL, LSR, ROR, SLO, RLA, SRE, RRA,
    ANC, ALR, ARR,
    JMPAbsolute, JMPIndirect, JSRJump,
    BCC, BCS, BEQ, BMI, BNE, BPL, BVC, BVS,
    PHA, PHP, PLA, PLP,
    SaveReturn, PushReturnHigh, PushReturnLow,  // JSR, BRK, IRQ and NMI
    RTSPullLow, RTSPullHigh, RTSReturn,
    BRKPushStatus, InterruptPushStatus,
    RTIPullStatus, RTIPullLow, RTIPullHigh,
};

// One step of a program: one clock cycle.
struct MicroOp {
    MicroOpKind kind = MicroOpKind::Idle;
    BusAccessType access = BusAccessType::None;
    uint16_t address = 0;            // fixed address (interrupt vectors); 0 elsewhere
    uint8_t data = 0;
    bool useEffectiveAddress = false;
    uint8_t index = 0;               // 0 none, 1 X, 2 Y
    MicroOperation operation = MicroOperation::None;
};

// A program as stored in the built-once table: at most this many steps follow the opcode fetch.
inline constexpr int kMaxProgramSteps = 7;

struct MicroOpProgram {
    uint8_t count = 0;
    MicroOp steps[kMaxProgramSteps]{};
};

// Snapshot of the micro-op engine for the monitor.
struct MicroOpView {
    bool available = true;
    bool microOpMode = false;
    bool usedMicroOps = false;
    bool microOpCapable = false;
    uint16_t lastOpcodePC = 0;
    uint8_t lastOpcode = 0;
    uint8_t lastMicroOpCount = 0;
    uint8_t lastMicroOpEndIndex = 0;
    uint16_t activeOpcodePC = 0;
    uint8_t activeOpcode = 0;
    uint8_t microOpCount = 0;
    uint8_t microOpIndex = 0;
    bool microOpActive = false;
    bool microOpExecuting = false;
    uint16_t microAddress = 0;
    uint16_t microBaseAddress = 0;
    bool microPageCrossed = false;
    uint8_t microTemp = 0;
    uint32_t totalCycles = 0;
};

// The instruction path: its opcode table, addressing, stack and control flow and the instruction
// families. Every table entry is a function specialised for its opcode, so the family's
// addressing-mode switch folds away at compile time and one instruction costs one indirect call.
// Everything here is a free function on the processor: the path has no state of its own, and only
// the handlers, the interrupt entry and the stack and jump effects the per-cycle path shares are
// seen from outside.
#include "cpu/InstructionPath.h"

#include <utility>

#include "cpu/CPU.h"

namespace {

// Only the shared addressing helpers, readModifyWrite, lax and nop consult the mode. Branches,
// jumps, stack instructions and JAM fetch what they need themselves, so Rel, Ind and Kil are never
// switched on and only fill their places in the table.
enum class Mode : uint8_t { Imp, Acc, Imm, Zp, Zpx, Zpy, Abs, Abx, Aby, Izx, Izy, Rel, Ind, Kil };

// One- and two-letter aliases keep the 16-column table below aligned. They stay inside the unnamed
// namespace, so names this short cannot clash with another source file.
constexpr Mode I = Mode::Imp, A = Mode::Acc, M = Mode::Imm, Z = Mode::Zp, ZX = Mode::Zpx, ZY = Mode::Zpy,
               B = Mode::Abs, BX = Mode::Abx, BY = Mode::Aby, IX = Mode::Izx, IY = Mode::Izy, R = Mode::Rel,
               N = Mode::Ind, K = Mode::Kil;

// Addressing mode of every opcode (the standard NMOS map).
constexpr Mode modes[256] = {
    //0 1  2  3   4   5   6   7   8  9   A  B   C   D   E   F
    I, IX, K, IX, Z,  Z,  Z,  Z,  I, M,  A, M,  B,  B,  B,  B,  // 0x
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // 1x
    B, IX, K, IX, Z,  Z,  Z,  Z,  I, M,  A, M,  B,  B,  B,  B,  // 2x
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // 3x
    I, IX, K, IX, Z,  Z,  Z,  Z,  I, M,  A, M,  B,  B,  B,  B,  // 4x
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // 5x
    I, IX, K, IX, Z,  Z,  Z,  Z,  I, M,  A, M,  N,  B,  B,  B,  // 6x
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // 7x
    M, IX, M, IX, Z,  Z,  Z,  Z,  I, M,  I, M,  B,  B,  B,  B,  // 8x
    R, IY, K, IY, ZX, ZX, ZY, ZY, I, BY, I, BY, BX, BX, BY, BY, // 9x
    M, IX, M, IX, Z,  Z,  Z,  Z,  I, M,  I, M,  B,  B,  B,  B,  // Ax
    R, IY, K, IY, ZX, ZX, ZY, ZY, I, BY, I, BY, BX, BX, BY, BY, // Bx
    M, IX, M, IX, Z,  Z,  Z,  Z,  I, M,  I, M,  B,  B,  B,  B,  // Cx
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // Dx
    M, IX, M, IX, Z,  Z,  Z,  Z,  I, M,  I, M,  B,  B,  B,  B,  // Ex
    R, IY, K, IY, ZX, ZX, ZX, ZX, I, BY, I, BY, BX, BX, BX, BX, // Fx
};

// The mnemonic picks the handler and the mode table picks the operand path, so several opcodes
// share one name: 0xE9 and 0xEB are both SBC. A name added here and used in the table also needs a
// branch in runOpcode, or the build stops at its static_assert.
enum class Mn : uint8_t {
    BRK, ORA, KIL, SLO, NOP, ASL, PHP, ANC, BPL, CLC, JSR, AND, RLA, BIT, ROL, PLP, BMI, SEC, RTI, EOR, SRE,
    LSR, PHA, ALR, JMP, BVC, CLI, RTS, ADC, RRA, ROR, PLA, ARR, BVS, SEI, STA, SAX, STY, STX, DEY, TXA, XAA,
    BCC, AHX, TYA, TXS, TAS, SHY, SHX, LDY, LDA, LDX, LAX, TAY, TAX, BCS, CLV, TSX, LAS, CPY, CMP, DCP, DEC,
    INY, DEX, AXS, BNE, CLD, CPX, SBC, ISC, INC, INX, BEQ, SED,
};

using enum Mn;

// Mnemonic of every opcode (the system's names for the undocumented ones).
constexpr Mn mnemonics[256] = {
    BRK, ORA, KIL, SLO, NOP, ORA, ASL, SLO, PHP, ORA, ASL, ANC, NOP, ORA, ASL, SLO, // 0x
    BPL, ORA, KIL, SLO, NOP, ORA, ASL, SLO, CLC, ORA, NOP, SLO, NOP, ORA, ASL, SLO, // 1x
    JSR, AND, KIL, RLA, BIT, AND, ROL, RLA, PLP, AND, ROL, ANC, BIT, AND, ROL, RLA, // 2x
    BMI, AND, KIL, RLA, NOP, AND, ROL, RLA, SEC, AND, NOP, RLA, NOP, AND, ROL, RLA, // 3x
    RTI, EOR, KIL, SRE, NOP, EOR, LSR, SRE, PHA, EOR, LSR, ALR, JMP, EOR, LSR, SRE, // 4x
    BVC, EOR, KIL, SRE, NOP, EOR, LSR, SRE, CLI, EOR, NOP, SRE, NOP, EOR, LSR, SRE, // 5x
    RTS, ADC, KIL, RRA, NOP, ADC, ROR, RRA, PLA, ADC, ROR, ARR, JMP, ADC, ROR, RRA, // 6x
    BVS, ADC, KIL, RRA, NOP, ADC, ROR, RRA, SEI, ADC, NOP, RRA, NOP, ADC, ROR, RRA, // 7x
    NOP, STA, NOP, SAX, STY, STA, STX, SAX, DEY, NOP, TXA, XAA, STY, STA, STX, SAX, // 8x
    BCC, STA, KIL, AHX, STY, STA, STX, SAX, TYA, STA, TXS, TAS, SHY, STA, SHX, AHX, // 9x
    LDY, LDA, LDX, LAX, LDY, LDA, LDX, LAX, TAY, LDA, TAX, LAX, LDY, LDA, LDX, LAX, // Ax
    BCS, LDA, KIL, LAX, LDY, LDA, LDX, LAX, CLV, LDA, TSX, LAS, LDY, LDA, LDX, LAX, // Bx
    CPY, CMP, NOP, DCP, CPY, CMP, DEC, DCP, INY, CMP, DEX, AXS, CPY, CMP, DEC, DCP, // Cx
    BNE, CMP, KIL, DCP, NOP, CMP, DEC, DCP, CLD, CMP, NOP, DCP, NOP, CMP, DEC, DCP, // Dx
    CPX, SBC, NOP, ISC, CPX, SBC, INC, ISC, INX, SBC, NOP, SBC, CPX, SBC, INC, ISC, // Ex
    BEQ, SBC, KIL, ISC, NOP, SBC, INC, ISC, SED, SBC, NOP, ISC, NOP, SBC, INC, ISC, // Fx
};

// The address the chip forms before the carry reaches the high byte: only the low byte takes the
// index. Base 0x12F0 with index 0x20 gives 0x1210, while the effective address is 0x1310.
constexpr uint16_t unfixedAddress(uint16_t base, uint8_t index) {
    return static_cast<uint16_t>((base & 0xFF00) | ((base + index) & 0x00FF));
}

// XOR leaves a high-byte bit set wherever the two pages differ. 0x12F0 and 0x1310 give 0x01E0,
// which is non-zero after masking, so the page was crossed.
constexpr bool pageCrossed(uint16_t base, uint16_t effective) {
    return ((base ^ effective) & 0xFF00) != 0;
}

// Each vector constant is the address of the low byte; the high byte is read from the address
// after it.
constexpr uint16_t NmiVector = 0xFFFA;
// IRQ and BRK share this vector, so a handler can tell them apart only by the B bit in the pushed
// status.
constexpr uint16_t IrqVector = 0xFFFE;
// Added by enterInterrupt for hardware entries only; brk shares the sequence but does not add it.
constexpr uint8_t InterruptCycles = 7;

// ---------------------------------------------------------------------------------------------
// Addressing (each advances pc past the operand bytes it fetches)

inline uint8_t fetchByte(CPU& c) { return c.read(c.pc++, BusAccessType::Read); }

// Two separate statements fix the bus order, low byte first. Inside one expression the compiler
// could make the two reads in either order.
inline uint16_t fetchWord(CPU& c) {
    const uint8_t low = fetchByte(c);
    const uint8_t high = fetchByte(c);
    return static_cast<uint16_t>(low | (high << 8));
}

// The operand byte is the whole address, so the access always falls in 0x0000-0x00FF.
uint8_t readZeroPage(CPU& c) {
    return c.read(fetchByte(c), BusAccessType::Read);
}

// The chip reads the unindexed address while it adds the index. The sum is cut to eight bits and
// so never leaves page zero: operand 0xF0 with index 0x20 gives 0x10, not 0x0110.
uint8_t zeroPageIndexed(CPU& c, uint8_t index) {
    const uint8_t zp = fetchByte(c);
    c.read(zp, BusAccessType::DummyRead);
    return static_cast<uint8_t>(zp + index);
}

uint8_t readZeroPageIndexed(CPU& c, uint8_t index) {
    return c.read(zeroPageIndexed(c, index), BusAccessType::Read);
}

uint8_t readAbsolute(CPU& c) {
    return c.read(fetchWord(c), BusAccessType::Read);
}

// Byte in bits 0-7, page-crossed flag in bit 8.
uint16_t readAbsoluteIndexed(CPU& c, uint8_t index) {
    // The base is kept apart from the effective address because both the crossing test and the
    // unfixed address need it.
    const uint16_t base = fetchWord(c);
    const auto effective = static_cast<uint16_t>(base + index);
    const bool crossed = pageCrossed(base, effective);
    // Without a crossing the unfixed address already is the effective one, so the read below is
    // the only one.
    if (crossed) c.read(unfixedAddress(base, index), BusAccessType::DummyRead);
    const uint8_t value = c.read(effective, BusAccessType::Read);
    // The cycle is not charged here; bit 8 lets readOperand do that for both indexed forms in one
    // place.
    return static_cast<uint16_t>(value | (crossed ? 0x100 : 0));
}

// Forms the (zp,X) address without touching the target, so reads, stores and read-modify-writes
// can share it. X is added to the pointer's location, not to the pointer, so there is no
// page-crossing case to report.
uint16_t indexedIndirect(CPU& c) {
    const uint16_t operandPC = c.pc;
    const uint8_t zp = fetchByte(c);
    // Wraps within page zero: operand 0xFE with X = 3 gives pointer 0x01.
    const auto pointer = static_cast<uint8_t>(zp + c.x);
    const uint8_t low = c.read(pointer, BusAccessType::Read);
    // The second pointer byte wraps too: a pointer at 0xFF takes its high byte from 0x00, not from
    // 0x0100.
    const uint8_t high = c.read(static_cast<uint8_t>(pointer + 1), BusAccessType::Read);
    // The last argument is 0 because the target has not been accessed yet; readIndirectIndexed
    // passes the byte it read there.
    c.records.recordIndirect(c, IndirectMode::IndexedIndirect, operandPC, zp, c.x, low, high, 0);
    return static_cast<uint16_t>(low | (high << 8));
}

// Forms the (zp),Y address with the carry already applied. It neither makes the dummy read nor
// reports a crossing; fetchIndexedBase takes Y off again so that its callers can do their own.
uint16_t indirectIndexed(CPU& c) {
    const uint16_t operandPC = c.pc;
    const uint8_t zp = fetchByte(c);
    const uint8_t low = c.read(zp, BusAccessType::Read);
    const uint8_t high = c.read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
    c.records.recordIndirect(c, IndirectMode::IndirectIndexed, operandPC, zp, c.y, low, high, 0);
    return static_cast<uint16_t>((low | (high << 8)) + c.y);
}

// Byte in bits 0-7, page-crossed flag in bit 8.
uint16_t readIndirectIndexed(CPU& c) {
    // Taken before fetchByte advances pc, so that the record names the operand's own address.
    const uint16_t operandPC = c.pc;
    const uint8_t zp = fetchByte(c);
    const uint8_t low = c.read(zp, BusAccessType::Read);
    const uint8_t high = c.read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
    const auto base = static_cast<uint16_t>(low | (high << 8));
    const auto effective = static_cast<uint16_t>(base + c.y);
    const bool crossed = pageCrossed(base, effective);
    // As in the absolute indexed form, the read at the uncarried address happens only on a
    // crossing, and before the real one.
    if (crossed) c.read(unfixedAddress(base, c.y), BusAccessType::DummyRead);
    const uint8_t value = c.read(effective, BusAccessType::Read);
    // Recorded after the target read, since this record carries the value as well as the pointer.
    c.records.recordIndirect(c, IndirectMode::IndirectIndexedRead, operandPC, zp, c.y, low, high, value);
    return static_cast<uint16_t>(value | (crossed ? 0x100 : 0));
}

// Shared addressing paths of the families, inlined into the per-opcode entries below with the mode
// known at compile time.

// Operand of a reading instruction; pays the page-crossing cycle of the indexed modes.
inline uint8_t readOperand(CPU& c, uint8_t op) {
    // The order of bus accesses inside each path matters, as reading an I/O register can have side
    // effects. A change here reaches every reading family at once.
    switch (modes[op]) {
    case Mode::Imm: return fetchByte(c);
    case Mode::Zp: return readZeroPage(c);
    case Mode::Zpx: return readZeroPageIndexed(c, c.x);
    case Mode::Zpy: return readZeroPageIndexed(c, c.y);
    case Mode::Abs: return readAbsolute(c);
    case Mode::Izx: return c.read(indexedIndirect(c), BusAccessType::Read);
    case Mode::Abx:
    case Mode::Aby:
    case Mode::Izy: {
        // Both helpers return the byte with the crossing flag above it, so the three modes share
        // the charge below.
        const uint16_t result = modes[op] == Mode::Izy ? readIndirectIndexed(c)
                                                       : readAbsoluteIndexed(c, modes[op] == Mode::Abx ? c.x : c.y);
        // Only the extra cycle is added. With base 0x12F0 and index 0x20 the result has 0x100 set
        // and the instruction takes one cycle more; with index 0x05 it does not.
        if (result & 0x100) c.cyclesLeft += 1;
        // The cast drops the crossing flag and leaves the byte.
        return static_cast<uint8_t>(result);
    }
    // Modes without a memory or immediate operand: no bus access, and pc stays where it is.
    default: return 0;
    }
}

// Base address and index of the indexed store and read-modify-write forms.
inline uint16_t fetchIndexedBase(CPU& c, uint8_t op, bool recordIndirect, uint8_t& index) {
    // Only Abx, Aby and Izy may arrive here; anything else would be treated as (zp),Y. The index
    // goes back through the reference because the caller needs it for both the unfixed and the
    // final address.
    switch (modes[op]) {
    case Mode::Abx: index = c.x; return fetchWord(c);
    case Mode::Aby: index = c.y; return fetchWord(c);
    default: {
        index = c.y;
        // Subtracting Y restores the pointer exactly, even past the top of memory: 0xFFF0 + 0x20
        // wraps to 0x0010, and taking 0x20 off gives 0xFFF0 again. Going through indirectIndexed
        // adds the record; the reads below are the same ones in the same order without it.
        if (recordIndirect) return static_cast<uint16_t>(indirectIndexed(c) - c.y);
        const uint8_t zp = fetchByte(c);
        const uint8_t low = c.read(zp, BusAccessType::Read);
        const uint8_t high = c.read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
        return static_cast<uint16_t>(low | (high << 8));
    }
    }
}

// Effective address of a store or read-modify-write; the indexed forms always make the dummy read
// at the unfixed address and never pay an extra cycle.
inline uint16_t writeAddress(CPU& c, uint8_t op, bool readModifyWrite) {
    // Must be called exactly once per instruction, as it advances pc and makes bus reads on the
    // way.
    switch (modes[op]) {
    case Mode::Zp: return fetchByte(c);
    case Mode::Zpx: return zeroPageIndexed(c, c.x);
    case Mode::Zpy: return zeroPageIndexed(c, c.y);
    case Mode::Abs: return fetchWord(c);
    case Mode::Izx: return indexedIndirect(c);
    // Abx, Aby and Izy. The readModifyWrite flag changes only whether the (zp),Y pointer is
    // recorded, not the address or the bus accesses.
    default: {
        uint8_t index = 0;
        const uint16_t base = fetchIndexedBase(c, op, readModifyWrite, index);
        c.read(unfixedAddress(base, index), BusAccessType::DummyRead);
        return static_cast<uint16_t>(base + index);
    }
    }
}

// Core takes the processor, for its flags and registers, and the old byte, and returns the new
// one. The same core therefore serves the accumulator and memory forms of a shift.
template <typename Core>
inline void readModifyWrite(CPU& c, uint8_t op, Core core) {
    // The accumulator form makes no bus access here and leaves pc alone.
    if (modes[op] == Mode::Acc) {
        c.a = core(c, c.a);
        return;
    }
    // The address is worked out once and used for both the read and the write, so the operand
    // bytes are not fetched twice.
    const uint16_t address = writeAddress(c, op, true);
    const uint8_t value = c.read(address, BusAccessType::Read);
    const uint8_t result = core(c, value);
    // An NMOS read-modify-write puts the old byte back before it writes the new one, so
    // writeModify is given both.
    c.writeModify(address, value, result);
}

// AHX, TAS, SHX and SHY: the stored byte is ANDed with the base's high byte plus one; the address
// itself keeps the carried high byte.
template <typename Value>
inline void highByteStore(CPU& c, uint8_t op, Value value) {
    // Passes false for the record flag, so AHX's (zp),Y form reads its pointer without recording
    // it.
    uint8_t index = 0;
    const uint16_t base = fetchIndexedBase(c, op, false, index);
    c.read(unfixedAddress(base, index), BusAccessType::DummyRead);
    // value() is called once, after the dummy read; tas relies on this, since its callback also
    // sets the stack pointer.
    const uint8_t stored = ArithmeticLogic::highByteStoreValue(value(), base);
    // Without a carry this address stands. With base 0x12F0, index 0x20 and a value of 0x01, the
    // stored byte is 0x01 & 0x13 = 0x01, and the carry turns target 0x1310 into 0x0110.
    uint16_t target = static_cast<uint16_t>(base + index);
    // On a carry into the high byte the stored value is the high byte of the address as well.
    if (((base ^ target) & 0xFF00) != 0) target = static_cast<uint16_t>((stored << 8) | (target & 0x00FF));
    c.write(target, stored, BusAccessType::Write);
}

// ---------------------------------------------------------------------------------------------
// Stack and control flow

void push(CPU& c, uint8_t value) {
    // sp names the next free byte, so the write comes first and the decrement after it.
    const uint16_t address = static_cast<uint16_t>(0x0100 | c.sp);
    // Traced before the decrement, so the entry shows the sp that the address was made from.
    if (c.tracing()) c.records.tracePush(c, address, value, c.sp);
    c.write(address, value, BusAccessType::StackWrite);
    // Eight-bit wrap keeps the stack in page one: after a push at 0x0100 the next one goes to
    // 0x01FF.
    --c.sp;
}

// The mirror of push: sp moves up first and then names the last byte pushed. From 0xFF it wraps to
// 0x00 and reads 0x0100.
uint8_t pull(CPU& c) {
    ++c.sp;
    const uint16_t address = static_cast<uint16_t>(0x0100 | c.sp);
    const uint8_t value = c.read(address, BusAccessType::StackRead);
    if (c.tracing()) c.records.tracePull(c, address, value);
    return value;
}

// The entry sequence of IRQ, NMI and BRK: the return address and the status on the stack, I set,
// the vector read. An NMI edge latched by BRK's fourth cycle takes over its vector (B stays set on
// the stack); this path runs BRK in one go, so it sees what was latched when BRK began. An IRQ
// entry was taken over before it began (InstructionPath::enterInterrupt).
void enterSequence(CPU& c, InterruptKind kind, uint16_t acceptedPC, uint16_t returnAddress, uint8_t status) {
    // Kept for the records, because the three pushes below lower sp by three.
    const uint8_t spBefore = c.sp;
    c.records.traceInterruptAccepted(c, kind, acceptedPC, spBefore);
    // The byte at pc is read and dropped, and pc does not move.
    c.read(c.pc, BusAccessType::DummyRead);
    // High byte first, so the low byte ends up at the lower address and rti pulls status, low,
    // high.
    push(c, static_cast<uint8_t>(returnAddress >> 8));
    push(c, static_cast<uint8_t>(returnAddress & 0xFF));
    c.records.traceInterruptPushed(c, kind, returnAddress, status);
    push(c, status);
    c.sr |= CPU::FlagI;
    // The order of the tests matters: acceptNMI is asked only for a BRK with an edge pending.
    // After a takeover kind stays Brk, so the record below shows a BRK entry together with the NMI
    // vector.
    const bool nmiVector = kind == InterruptKind::Nmi || (kind == InterruptKind::Brk && c.nmiPending && c.acceptNMI());
    const uint16_t vector = nmiVector ? NmiVector : IrqVector;
    const uint8_t low = c.read(vector, BusAccessType::Read);
    const uint8_t high = c.read(static_cast<uint16_t>(vector + 1), BusAccessType::Read);
    c.pc = static_cast<uint16_t>(low | (high << 8));
    // Comes last, when pc, sp and the flags already have their values for the handler's first
    // instruction.
    c.records.recordInterruptEntry(c, kind, acceptedPC, returnAddress, status, vector, spBefore);
}

// On entry pc is one past the opcode. The return address skips one more byte: a BRK at 0x1000 runs
// with pc 0x1001 and pushes 0x1002. pc itself is not advanced, as the vector replaces it.
void brk(CPU& c) {
    const auto brkAddress = static_cast<uint16_t>(c.pc - 1);
    const auto returnAddress = static_cast<uint16_t>(c.pc + 1);
    const auto status = static_cast<uint8_t>(c.sr | CPU::FlagB | CPU::FlagU);
    enterSequence(c, InterruptKind::Brk, brkAddress, returnAddress, status);
}

// For these one-byte instructions the chip still reads the byte after the opcode; pc stays, and
// that byte is fetched again as the next opcode.
void pha(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    push(c, c.a);
    c.records.recordPha(c, opcodePC, spBefore);
}

// B and the unused bit are set only in the pushed copy; sr itself does not change.
void php(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    const auto pushed = static_cast<uint8_t>(c.sr | CPU::FlagB | CPU::FlagU);
    push(c, pushed);
    c.records.recordPhp(c, opcodePC, pushed, spBefore);
}

// Unlike PHA, PLA sets N and Z from the byte; the other flags keep their values.
void pla(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    c.a = pull(c);
    c.setNZ(c.a);
    c.records.recordPla(c, opcodePC, spBefore);
}

void plp(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    InstructionPath::applyPlp(c, opcodePC, pull(c), spBefore);
}

// Pulls in the reverse of enterSequence's pushes. The three pulls are separate statements because
// their order decides which byte is which.
void rti(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    const uint8_t pulledSR = pull(c);
    const uint8_t low = pull(c);
    const uint8_t high = pull(c);
    InstructionPath::applyRti(c, opcodePC, pulledSR, low, high, spBefore);
}

// Pulls only the address, low byte first; the step past the JSR's last byte is made in applyRts.
void rts(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    c.read(c.pc, BusAccessType::DummyRead);
    const uint8_t low = pull(c);
    const uint8_t high = pull(c);
    InstructionPath::applyRts(c, opcodePC, low, high, spBefore);
}

// The address pushed is that of the operand's high byte, not of the next instruction: a JSR at
// 0x1000 pushes 0x1002, and RTS adds one to continue at 0x1003.
void jsr(CPU& c) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    const uint8_t spBefore = c.sp;
    const uint8_t low = c.read(c.pc, BusAccessType::Read);
    ++c.pc;
    // The chip spends a cycle on the stack address before it pushes; the byte is dropped and sp
    // stays.
    c.read(static_cast<uint16_t>(0x0100 | c.sp), BusAccessType::DummyRead);
    // The chip pushes the return address before it fetches the target's high byte, so a JSR whose
    // operand lies on the stack page jumps through the bytes it has just pushed.
    const uint16_t returnAddress = c.pc;
    push(c, static_cast<uint8_t>(returnAddress >> 8));
    push(c, static_cast<uint8_t>(returnAddress & 0xFF));
    // Must stay after the pushes. pc still points at the high operand byte here and is not
    // advanced, since applyJsr overwrites it.
    const uint8_t high = c.read(c.pc, BusAccessType::Read);
    InstructionPath::applyJsr(c, opcodePC, low, high, returnAddress, spBefore);
}

// Serves 0x4C (absolute) and 0x6C (indirect); every opcode other than 0x4C takes the indirect
// route.
void jmp(CPU& c, uint8_t op) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    if (op == 0x4C) {
        const uint8_t low = c.read(c.pc, BusAccessType::Read);
        ++c.pc;
        const uint8_t high = c.read(c.pc, BusAccessType::Read);
        InstructionPath::applyJmpAbsolute(c, opcodePC, low, high);
        return;
    }
    const uint16_t pointer = fetchWord(c);
    // The pointer's high byte gets no carry on the NMOS chip: JMP (0x12FF) takes its low byte from
    // 0x12FF and its high byte from 0x1200, not 0x1300.
    const uint16_t highAddress = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const uint8_t low = c.read(pointer, BusAccessType::Read);
    const uint8_t high = c.read(highAddress, BusAccessType::Read);
    InstructionPath::applyJmpIndirect(c, opcodePC, pointer, low, high);
}

// The caller evaluates the flag test, so one body serves all eight branches. The cycles added here
// are only the extras: one when taken, another when the target lies on a different page.
void branch(CPU& c, bool condition, const char* mnemonic, uint8_t op) {
    const auto opcodePC = static_cast<uint16_t>(c.pc - 1);
    // The signed cast gives a range of -128 to 127, counted from the address after the two-byte
    // instruction: 0xFE means -2 and branches to itself.
    const auto offset = static_cast<int8_t>(c.read(c.pc, BusAccessType::Read));
    ++c.pc;
    if (condition) {
        const uint16_t oldPC = c.pc;
        c.read(oldPC, BusAccessType::DummyRead);
        const auto target = static_cast<uint16_t>(oldPC + offset);
        c.cyclesLeft += 1;
        // From 0x10F0 with offset 0x20 the target is 0x1110. The chip first reads 0x1010, the new
        // low byte with the old page, and the branch costs two extra cycles in all.
        if (((oldPC ^ target) & 0xFF00) != 0) {
            c.read(static_cast<uint16_t>((oldPC & 0xFF00) | (target & 0x00FF)), BusAccessType::DummyRead);
            c.cyclesLeft += 1;
        }
        c.pc = target;
    }
    // Branches not taken are noted as well, with the condition telling them apart.
    c.records.noteBranch(c.keepRecords, opcodePC, op, mnemonic, condition, offset, c.totalCycles);
}

// ---------------------------------------------------------------------------------------------
// Families: the opcode selects the addressing mode

using Alu = ArithmeticLogic;

// reg refers to one of the processor's own registers, so the load takes effect before N and Z are
// set from it.
void load(CPU& c, uint8_t& reg, uint8_t op) {
    reg = readOperand(c, op);
    c.setNZ(reg);
}
// The address is complete, with its dummy reads made, before the write begins. Stores leave the
// flags alone.
void store(CPU& c, uint8_t value, uint8_t op) { c.write(writeAddress(c, op, false), value, BusAccessType::Write); }
// Always sets N and Z, which is why TXS, which leaves the flags alone, assigns sp directly instead
// of coming here.
void transfer(CPU& c, uint8_t from, uint8_t& to) {
    to = from;
    c.setNZ(to);
}

// The immediate form, 0xAB, has arithmetic of its own in lxaCore; the other modes load A and X
// with the same byte.
void lax(CPU& c, uint8_t op) {
    if (modes[op] == Mode::Imm) {
        Alu::lxaCore(c, fetchByte(c));
        return;
    }
    c.a = c.x = readOperand(c, op);
    c.setNZ(c.a);
}

// The stack pointer becomes A & X in full, while the byte stored is also masked by highByteStore.
// Setting it inside the callback places the change after the dummy read and before the write.
void tas(CPU& c, uint8_t op) {
    highByteStore(c, op, [&c] {
        c.sp = static_cast<uint8_t>(c.a & c.x);
        return c.sp;
    });
}

// The NOPs with an operand read it as a load would and drop it: 0x80 skips one byte, and 0x1C pays
// the page-crossing cycle. Plain forms such as 0xEA only make the dummy read.
void nop(CPU& c, uint8_t op) {
    if (modes[op] == Mode::Imp)
        c.read(c.pc, BusAccessType::DummyRead);
    else
        readOperand(c, op);
}

// Halt stops by a flag. FreezePC steps pc back onto the opcode, so the same JAM is met again at
// the next fetch. The remaining mode goes on at the next byte, as after a one-byte NOP.
void jam(CPU& c) {
    switch (c.jamModeValue) {
    case JamMode::Halt: c.halted = true; break;
    case JamMode::FreezePC: --c.pc; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The table

template <uint8_t Op>
[[gnu::flatten]] void runOpcode(CPU& c) {
    // A constant for each instantiation, so only the matching branch below is compiled into that
    // opcode's function.
    constexpr Mn m = mnemonics[Op];
    if constexpr (m == BRK) brk(c);
    else if constexpr (m == PHP) php(c);
    else if constexpr (m == PLP) plp(c);
    else if constexpr (m == PHA) pha(c);
    else if constexpr (m == PLA) pla(c);
    else if constexpr (m == JSR) jsr(c);
    else if constexpr (m == RTS) rts(c);
    else if constexpr (m == RTI) rti(c);
    else if constexpr (m == JMP) jmp(c, Op);
    else if constexpr (m == BPL) branch(c, (c.sr & CPU::FlagN) == 0, "BPL", Op);
    else if constexpr (m == BMI) branch(c, (c.sr & CPU::FlagN) != 0, "BMI", Op);
    else if constexpr (m == BVC) branch(c, (c.sr & CPU::FlagV) == 0, "BVC", Op);
    else if constexpr (m == BVS) branch(c, (c.sr & CPU::FlagV) != 0, "BVS", Op);
    else if constexpr (m == BCC) branch(c, (c.sr & CPU::FlagC) == 0, "BCC", Op);
    else if constexpr (m == BCS) branch(c, (c.sr & CPU::FlagC) != 0, "BCS", Op);
    else if constexpr (m == BNE) branch(c, (c.sr & CPU::FlagZ) == 0, "BNE", Op);
    else if constexpr (m == BEQ) branch(c, (c.sr & CPU::FlagZ) != 0, "BEQ", Op);
    else if constexpr (m == CLC) c.sr &= static_cast<uint8_t>(~CPU::FlagC);
    else if constexpr (m == SEC) c.sr |= CPU::FlagC;
    else if constexpr (m == CLI) {
        // The delay is the poll's old I: only a CLI that clears a set I holds a request off.
        if ((c.sr & CPU::FlagI) != 0) c.irqSuppress = true;
        // Must follow the test above, which needs the old I. applyPlp applies the same rule to
        // PLP.
        c.sr &= static_cast<uint8_t>(~CPU::FlagI);
    }
    else if constexpr (m == SEI) c.sr |= CPU::FlagI;
    else if constexpr (m == CLV) c.sr &= static_cast<uint8_t>(~CPU::FlagV);
    else if constexpr (m == CLD) c.sr &= static_cast<uint8_t>(~CPU::FlagD);
    else if constexpr (m == SED) c.sr |= CPU::FlagD;
    else if constexpr (m == TAX) transfer(c, c.a, c.x);
    else if constexpr (m == TAY) transfer(c, c.a, c.y);
    else if constexpr (m == TXA) transfer(c, c.x, c.a);
    else if constexpr (m == TYA) transfer(c, c.y, c.a);
    else if constexpr (m == TSX) transfer(c, c.sp, c.x);
    else if constexpr (m == TXS) c.sp = c.x;
    else if constexpr (m == INX) c.x = Alu::increment(c, c.x);
    else if constexpr (m == INY) c.y = Alu::increment(c, c.y);
    else if constexpr (m == DEX) c.x = Alu::decrement(c, c.x);
    else if constexpr (m == DEY) c.y = Alu::decrement(c, c.y);
    else if constexpr (m == LDA) load(c, c.a, Op);
    else if constexpr (m == LDX) load(c, c.x, Op);
    else if constexpr (m == LDY) load(c, c.y, Op);
    else if constexpr (m == STA) store(c, c.a, Op);
    else if constexpr (m == STX) store(c, c.x, Op);
    else if constexpr (m == STY) store(c, c.y, Op);
    else if constexpr (m == ORA) Alu::oraCore(c, readOperand(c, Op));
    else if constexpr (m == AND) Alu::andCore(c, readOperand(c, Op));
    else if constexpr (m == EOR) Alu::eorCore(c, readOperand(c, Op));
    else if constexpr (m == ADC) Alu::addWithCarry(c, readOperand(c, Op));
    else if constexpr (m == SBC) Alu::subtractWithBorrow(c, readOperand(c, Op));
    else if constexpr (m == CMP) Alu::compare(c, c.a, readOperand(c, Op));
    else if constexpr (m == CPX) Alu::compare(c, c.x, readOperand(c, Op));
    else if constexpr (m == CPY) Alu::compare(c, c.y, readOperand(c, Op));
    else if constexpr (m == BIT) Alu::bitTest(c, readOperand(c, Op));
    else if constexpr (m == ASL) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::shiftLeft(r, v); });
    else if constexpr (m == LSR) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::shiftRight(r, v); });
    else if constexpr (m == ROL) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::rotateLeft(r, v); });
    else if constexpr (m == ROR) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::rotateRight(r, v); });
    else if constexpr (m == INC) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::increment(r, v); });
    else if constexpr (m == DEC) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::decrement(r, v); });
    else if constexpr (m == SLO) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::sloCore(r, v); });
    else if constexpr (m == RLA) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::rlaCore(r, v); });
    else if constexpr (m == SRE) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::sreCore(r, v); });
    else if constexpr (m == RRA) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::rraCore(r, v); });
    else if constexpr (m == DCP) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::dcpCore(r, v); });
    else if constexpr (m == ISC) readModifyWrite(c, Op, [](CPU& r, uint8_t v) { return Alu::iscCore(r, v); });
    else if constexpr (m == LAX) lax(c, Op);
    else if constexpr (m == SAX) store(c, static_cast<uint8_t>(c.a & c.x), Op);
    else if constexpr (m == ANC) Alu::ancCore(c, fetchByte(c));
    else if constexpr (m == ALR) Alu::alrCore(c, fetchByte(c));
    else if constexpr (m == ARR) Alu::arrCore(c, fetchByte(c));
    else if constexpr (m == AXS) Alu::axsCore(c, fetchByte(c));
    else if constexpr (m == XAA) c.alu.xaaCore(c, fetchByte(c));
    else if constexpr (m == LAS) Alu::lasCore(c, readOperand(c, Op));
    else if constexpr (m == AHX) highByteStore(c, Op, [&c] { return static_cast<uint8_t>(c.a & c.x); });
    else if constexpr (m == TAS) tas(c, Op);
    else if constexpr (m == SHY) highByteStore(c, Op, [&c] { return c.y; });
    else if constexpr (m == SHX) highByteStore(c, Op, [&c] { return c.x; });
    else if constexpr (m == NOP) nop(c, Op);
    else if constexpr (m == KIL) jam(c);
    else static_assert(m == KIL, "opcode without a handler");
}

// Expands the indices 0 to 255 in order, so that a handler's position in the array equals its
// opcode.
template <size_t... Ops>
constexpr std::array<InstructionPath::Handler, 256> makeHandlers(std::index_sequence<Ops...>) {
    return {&runOpcode<static_cast<uint8_t>(Ops)>...};
}

// constexpr builds the table at compile time, so it is ready before any start-up code can ask for
// a handler.
constexpr std::array<InstructionPath::Handler, 256> handlers = makeHandlers(std::make_index_sequence<256>{});

} // namespace

// An eight-bit opcode cannot index past the 256 entries. The handler expects pc to be already past
// the opcode byte: the stack, jump and branch handlers take pc - 1 as the opcode's address.
InstructionPath::Handler InstructionPath::handler(uint8_t opcode) {
    return handlers[opcode];
}

void InstructionPath::enterInterrupt(CPU& c, InterruptKind kind) {
    // An NMI edge already latched when an IRQ entry starts takes over its vector.
    if (kind == InterruptKind::Irq && c.nmiPending && c.acceptNMI()) kind = InterruptKind::Nmi;
    // No byte is skipped, unlike with BRK: RTI comes back to exactly the instruction that was
    // about to run.
    const uint16_t returnAddress = c.pc;
    // B is cleared in the pushed copy, which is what marks a hardware entry on the stack. The same
    // address serves as the accepted PC and the return address.
    enterSequence(c, kind, returnAddress, returnAddress, static_cast<uint8_t>((c.sr & ~CPU::FlagB) | CPU::FlagU));
    // The whole sequence has run by now; this adds the seven cycles it takes to the countdown.
    c.cyclesLeft += InterruptCycles;
}

// ---------------------------------------------------------------------------------------------
// Stack and jump effects, shared with the per-cycle path

void InstructionPath::applyPlp(CPU& c, uint16_t opcodePC, uint8_t pulled, uint8_t spBefore) {
    const bool oldI = (c.sr & CPU::FlagI) != 0;
    // B exists only in pushed copies, so it is dropped here, and the unused bit is always set:
    // pulling 0x10 leaves sr at 0x20.
    c.sr = static_cast<uint8_t>((pulled & ~CPU::FlagB) | CPU::FlagU);
    const bool newI = (pulled & CPU::FlagI) != 0;
    const bool suppress = oldI && !newI;
    c.records.recordPlp(c, opcodePC, pulled, spBefore, oldI, newI, suppress);
    if (suppress) c.irqSuppress = true;
}

void InstructionPath::applyRti(CPU& c, uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high,
                               uint8_t spBefore) {
    const bool oldI = (c.sr & CPU::FlagI) != 0;
    c.sr = static_cast<uint8_t>((pulledSR & ~CPU::FlagB) | CPU::FlagU);
    const bool newI = (pulledSR & CPU::FlagI) != 0;
    // Used as pulled, without RTS's extra one: low 0x34 and high 0x12 continue at 0x1234.
    c.pc = static_cast<uint16_t>(low | (high << 8));
    c.records.recordRti(c, opcodePC, pulledSR, low, high, spBefore, oldI, newI);
}

void InstructionPath::applyRts(CPU& c, uint16_t opcodePC, uint8_t low, uint8_t high, uint8_t spBefore) {
    const auto pulledReturn = static_cast<uint16_t>(low | (high << 8));
    // JSR pushed the address of its own last byte, so one is added here. The cast wraps 0xFFFF to
    // 0x0000.
    c.pc = static_cast<uint16_t>(pulledReturn + 1);
    c.records.recordRts(c, opcodePC, pulledReturn, low, high, spBefore);
}

// Expects the return address to be on the stack already; returnAddress and spBefore are passed
// only for the record.
void InstructionPath::applyJsr(CPU& c, uint16_t opcodePC, uint8_t low, uint8_t high, uint16_t returnAddress,
                               uint8_t spBefore) {
    c.pc = static_cast<uint16_t>(low | (high << 8));
    c.records.recordJsr(c, opcodePC, returnAddress, spBefore);
}

// Replaces pc whole, so it does not matter that the caller left it on the operand's high byte.
void InstructionPath::applyJmpAbsolute(CPU& c, uint16_t opcodePC, uint8_t low, uint8_t high) {
    c.pc = static_cast<uint16_t>(low | (high << 8));
    c.records.recordJmpAbsolute(c, opcodePC, low, high);
}

// low and high are the target read through the pointer, with the page wrap already applied by the
// caller; the pointer itself is only recorded.
void InstructionPath::applyJmpIndirect(CPU& c, uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high) {
    c.pc = static_cast<uint16_t>(low | (high << 8));
    c.records.recordJmpIndirect(c, opcodePC, pointer, low, high);
}

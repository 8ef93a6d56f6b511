// The opcode table of the instruction path, the addressing members and the instruction families.
// Every table entry is a function specialised for its opcode, so the family's addressing-mode
// switch folds away at compile time and one instruction costs one indirect call.
// One of the four sources of the one CPU class (see CPU.cpp for why they call one another).
#include "cpu/CPU.h"

#include <utility>

namespace {

// Imp, Acc, Rel, Ind and Kil have no case in readOperand: instructions with these modes deal with
// their operand themselves or have none.
enum class Mode : uint8_t { Imp, Acc, Imm, Zp, Zpx, Zpy, Abs, Abx, Aby, Izx, Izy, Rel, Ind, Kil };

// Short aliases that keep the 256-entry table below in sixteen aligned columns.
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

// runOpcode has a branch for each of these names. A name added here and used in the table without
// a branch there stops the build at its static_assert.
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

// The address the chip puts out before the carry reaches the high byte. Base 0x10F0 with index
// 0x20 gives 0x1010, while the effective address is 0x1110; without a carry the two are equal.
constexpr uint16_t unfixedAddress(uint16_t base, uint8_t index) {
    return static_cast<uint16_t>((base & 0xFF00) | ((base + index) & 0x00FF));
}

// Compares high bytes alone: 0x10F0 and 0x1110 differ in theirs, 0x1000 and 0x1020 do not. A wrap
// from 0xFFF0 to 0x0010 counts as a crossing too.
constexpr bool pageCrossed(uint16_t base, uint16_t effective) {
    return ((base ^ effective) & 0xFF00) != 0;
}

} // namespace

// Cycles per opcode, opcode fetch included, without the conditional ones. LDA absolute,X (0xBD)
// has 4 and readOperand adds one on a page crossing; STA absolute,X (0x9D) has a fixed 5, since
// its dummy read is made regardless. Branches have the 2 of the untaken case.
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

// ---------------------------------------------------------------------------------------------
// Addressing members

uint8_t CPU::readZeroPage() {
    return read(fetchByte(), BusAccessType::Read);
}

// The dummy read at the unindexed address comes before the caller's access, as on the chip. The
// cast keeps the sum in page zero: 0xF0 plus 0x20 gives 0x10, not 0x110.
uint8_t CPU::zeroPageIndexed(uint8_t index) {
    const uint8_t zp = fetchByte();
    read(zp, BusAccessType::DummyRead);
    return static_cast<uint8_t>(zp + index);
}

uint8_t CPU::readZeroPageIndexed(uint8_t index) {
    return read(zeroPageIndexed(index), BusAccessType::Read);
}

uint8_t CPU::readAbsolute() {
    return read(fetchWord(), BusAccessType::Read);
}

// Gives the sum, wrapped to 16 bits, and makes no dummy read; a caller that needs one must make it
// itself.
uint16_t CPU::absoluteIndexed(uint8_t index) {
    return static_cast<uint16_t>(fetchWord() + index);
}

// Returns two things in one word: the byte read in bits 0 to 7 and the page crossing in bit 8. A
// value of 0x42 read across a page comes back as 0x142. The caller must mask the value and account
// for the extra cycle, which is not added here.
uint16_t CPU::readAbsoluteIndexed(uint8_t index) {
    const uint16_t base = fetchWord();
    const auto effective = static_cast<uint16_t>(base + index);
    const bool crossed = pageCrossed(base, effective);
    if (crossed) read(unfixedAddress(base, index), BusAccessType::DummyRead);
    const uint8_t value = read(effective, BusAccessType::Read);
    return static_cast<uint16_t>(value | (crossed ? 0x100 : 0));
}

// Works back from an effective address to the one with the uncorrected high byte. For 0x1110 and
// index 0x20 the base is 0x10F0, so the read goes to 0x1010. The index must be the one that was
// added, or the high byte comes out wrong.
void CPU::dummyReadUnfixed(uint16_t address, uint8_t index) {
    read(static_cast<uint16_t>(((address - index) & 0xFF00) | (address & 0x00FF)), BusAccessType::DummyRead);
}

// Both pointer reads wrap inside page zero: operand 0xF0 with x at 0x20 reads the pointer at 0x10
// and 0x11, and a pointer at 0xFF takes its high byte from 0x00. operandPC is taken before the
// fetch so that the record names the operand byte. The recorded value is 0 because the operand is
// not read here.
uint16_t CPU::indexedIndirect() {
    const uint16_t operandPC = pc;
    const uint8_t zp = fetchByte();
    const auto pointer = static_cast<uint8_t>(zp + x);
    const uint8_t low = read(pointer, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint8_t>(pointer + 1), BusAccessType::Read);
    recordIndirect(IndirectMode::IndexedIndirect, operandPC, zp, x, low, high, 0);
    return static_cast<uint16_t>(low | (high << 8));
}

// Returns the address with y already added, wrapped to 16 bits, and makes no dummy read.
// fetchIndexedBase subtracts y again to get the base.
uint16_t CPU::indirectIndexed() {
    const uint16_t operandPC = pc;
    const uint8_t zp = fetchByte();
    const uint8_t low = read(zp, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
    recordIndirect(IndirectMode::IndirectIndexed, operandPC, zp, y, low, high, 0);
    return static_cast<uint16_t>((low | (high << 8)) + y);
}

// Packs its result like readAbsoluteIndexed, with the crossing in bit 8. The record is made after
// the operand read so that it can include the value, which indirectIndexed has to leave at 0.
uint16_t CPU::readIndirectIndexed() {
    const uint16_t operandPC = pc;
    const uint8_t zp = fetchByte();
    const uint8_t low = read(zp, BusAccessType::Read);
    const uint8_t high = read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
    const auto base = static_cast<uint16_t>(low | (high << 8));
    const auto effective = static_cast<uint16_t>(base + y);
    const bool crossed = pageCrossed(base, effective);
    if (crossed) read(unfixedAddress(base, y), BusAccessType::DummyRead);
    const uint8_t value = read(effective, BusAccessType::Read);
    recordIndirect(IndirectMode::IndirectIndexedRead, operandPC, zp, y, low, high, value);
    return static_cast<uint16_t>(value | (crossed ? 0x100 : 0));
}

namespace {

// Shared addressing paths of the families. They are free functions on the processor so that the
// per-opcode entries below can inline them with the mode known at compile time.

// Operand of a reading instruction; pays the page-crossing cycle of the indexed modes.
inline uint8_t readOperand(CPU& c, uint8_t op) {
    switch (modes[op]) {
    case Mode::Imm: return c.fetchByte();
    case Mode::Zp: return c.readZeroPage();
    case Mode::Zpx: return c.readZeroPageIndexed(c.x);
    case Mode::Zpy: return c.readZeroPageIndexed(c.y);
    case Mode::Abs: return c.readAbsolute();
    // The call yields the address first, so the pointer reads come before the operand read on the
    // bus.
    case Mode::Izx: return c.read(c.indexedIndirect(), BusAccessType::Read);
    case Mode::Abx:
    case Mode::Aby:
    case Mode::Izy: {
        const uint16_t result = modes[op] == Mode::Izy ? c.readIndirectIndexed()
                                                       : c.readAbsoluteIndexed(modes[op] == Mode::Abx ? c.x : c.y);
        // Bit 8 reports the page crossing; this is the cycle that baseCycles leaves out, so LDA
        // absolute,X goes from 4 to 5.
        if (result & 0x100) c.cyclesLeft += 1;
        return static_cast<uint8_t>(result);
    }
    // Makes no bus access. With the modes table as it stands, no opcode whose handler calls
    // readOperand gets here.
    default: return 0;
    }
}

// Base address and index of the indexed store and read-modify-write forms.
inline uint16_t fetchIndexedBase(CPU& c, uint8_t op, bool recordIndirect, uint8_t& index) {
    // Must be called with absolute,X, absolute,Y or (zp),Y, since the default branch treats any
    // other mode as (zp),Y. The index comes back through the reference, and the dummy read is left
    // to the caller.
    switch (modes[op]) {
    case Mode::Abx: index = c.x; return c.fetchWord();
    case Mode::Aby: index = c.y; return c.fetchWord();
    default: {
        index = c.y;
        // Both ways make the same three reads; this one also records the access. Taking y off
        // undoes the addition even after a wrap: 0xFFF0 plus 0x20 is 0x0010, and less 0x20 it is
        // 0xFFF0 again.
        if (recordIndirect) return static_cast<uint16_t>(c.indirectIndexed() - c.y);
        const uint8_t zp = c.fetchByte();
        const uint8_t low = c.read(zp, BusAccessType::Read);
        const uint8_t high = c.read(static_cast<uint8_t>(zp + 1), BusAccessType::Read);
        return static_cast<uint16_t>(low | (high << 8));
    }
    }
}

// Effective address of a store or read-modify-write; the indexed forms always make the dummy read
// at the unfixed address and never pay an extra cycle.
inline uint16_t writeAddress(CPU& c, uint8_t op, bool readModifyWrite) {
    // Call this just before the access it serves, since it consumes the operand bytes and makes
    // the bus reads that come first. The default branch stands for the three indexed modes that
    // fetchIndexedBase knows.
    switch (modes[op]) {
    case Mode::Zp: return c.fetchByte();
    case Mode::Zpx: return c.zeroPageIndexed(c.x);
    case Mode::Zpy: return c.zeroPageIndexed(c.y);
    case Mode::Abs: return c.fetchWord();
    case Mode::Izx: return c.indexedIndirect();
    default: {
        uint8_t index = 0;
        // The flag passes through as recordIndirect, so a (zp),Y read-modify-write is recorded and
        // a plain store is not.
        const uint16_t base = fetchIndexedBase(c, op, readModifyWrite, index);
        c.read(unfixedAddress(base, index), BusAccessType::DummyRead);
        return static_cast<uint16_t>(base + index);
    }
    }
}

// Common frame of the shifts, INC, DEC and the undocumented combinations; core maps the old byte
// to the new one. It runs exactly once, after the read, because it may also change flags or
// registers. In accumulator mode the byte comes from a and goes back there without touching
// memory.
template <typename Core>
inline void readModifyWrite(CPU& c, uint8_t op, Core core) {
    if (modes[op] == Mode::Acc) {
        c.a = core(c.a);
        return;
    }
    const uint16_t address = writeAddress(c, op, true);
    const uint8_t value = c.read(address, BusAccessType::Read);
    const uint8_t result = core(value);
    // Takes the old byte as well as the result, because the NMOS chip writes the unmodified byte
    // back before the new one.
    c.writeModify(address, value, result);
}

// AHX, TAS, SHX and SHY: the stored byte is ANDed with the base's high byte plus one; the address
// itself keeps the carried high byte.
template <typename Value>
inline void highByteStore(CPU& c, uint8_t op, Value value) {
    // Passing false below leaves the (zp),Y form of AHX without an indirect record.
    uint8_t index = 0;
    const uint16_t base = fetchIndexedBase(c, op, false, index);
    c.read(unfixedAddress(base, index), BusAccessType::DummyRead);
    // value is called once, after the dummy read; for TAS that call also sets sp.
    const uint8_t stored = CPU::highByteStoreValue(value(), base);
    // With base 0x10F0, index 0x20 and a register value of 0x30, the stored byte is 0x30 AND 0x11,
    // which is 0x10. The sum 0x1110 crosses a page, so its high byte is replaced and the write
    // goes to 0x1010. Without a crossing the sum is used as it is.
    uint16_t target = static_cast<uint16_t>(base + index);
    // On a carry into the high byte the stored value is the high byte of the address as well.
    if (((base ^ target) & 0xFF00) != 0) target = static_cast<uint16_t>((stored << 8) | (target & 0x00FF));
    c.write(target, stored, BusAccessType::Write);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Documented families

void CPU::lda(uint8_t op) { a = readOperand(*this, op); setNZ(a); }
void CPU::ldx(uint8_t op) { x = readOperand(*this, op); setNZ(x); }
void CPU::ldy(uint8_t op) { y = readOperand(*this, op); setNZ(y); }
// The stores leave the flags alone, and false marks the address as that of a plain store.
void CPU::sta(uint8_t op) { write(writeAddress(*this, op, false), a, BusAccessType::Write); }
void CPU::stx(uint8_t op) { write(writeAddress(*this, op, false), x, BusAccessType::Write); }
void CPU::sty(uint8_t op) { write(writeAddress(*this, op, false), y, BusAccessType::Write); }
void CPU::ora(uint8_t op) { oraCore(readOperand(*this, op)); }
// The underscore is needed because and is an operator token in C++.
void CPU::and_(uint8_t op) { andCore(readOperand(*this, op)); }
void CPU::eor(uint8_t op) { eorCore(readOperand(*this, op)); }
void CPU::adc(uint8_t op) { addWithCarry(readOperand(*this, op)); }
void CPU::sbc(uint8_t op) { subtractWithBorrow(readOperand(*this, op)); }
void CPU::cmp(uint8_t op) { compare(a, readOperand(*this, op)); }
void CPU::cpx(uint8_t op) { compare(x, readOperand(*this, op)); }
void CPU::cpy(uint8_t op) { compare(y, readOperand(*this, op)); }
void CPU::bit(uint8_t op) { bitTest(readOperand(*this, op)); }
// The lambda holds this so that the shift can update the carry in sr along with the byte.
void CPU::asl(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return shiftLeft(v); }); }
void CPU::lsr(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return shiftRight(v); }); }
void CPU::rol(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return rotateLeft(v); }); }
void CPU::ror(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return rotateRight(v); }); }
void CPU::inc(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return increment(v); }); }
void CPU::dec(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return decrement(v); }); }
void CPU::tax() { x = a; setNZ(x); }
void CPU::tay() { y = a; setNZ(y); }
void CPU::txa() { a = x; setNZ(a); }
void CPU::tya() { a = y; setNZ(a); }
void CPU::tsx() { x = sp; setNZ(x); }
// Unlike tsx, this sets no flags, as on the chip.
void CPU::txs() { sp = x; }
// No setNZ here or in the next three: N and Z are left to increment and decrement, which INC and
// DEC on memory also go through.
void CPU::inx() { x = increment(x); }
void CPU::iny() { y = increment(y); }
void CPU::dex() { x = decrement(x); }
void CPU::dey() { y = decrement(y); }

// ---------------------------------------------------------------------------------------------
// Undocumented families

void CPU::slo(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return sloCore(v); }); }
void CPU::rla(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return rlaCore(v); }); }
void CPU::sre(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return sreCore(v); }); }
void CPU::rra(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return rraCore(v); }); }
void CPU::dcp(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return dcpCore(v); }); }
void CPU::isc(uint8_t op) { readModifyWrite(*this, op, [this](uint8_t v) { return iscCore(v); }); }

void CPU::lax(uint8_t op) {
    // The immediate form (0xAB) does not simply load both registers, so it has a core of its own.
    if (modes[op] == Mode::Imm) {
        lxaCore(fetchByte());
        return;
    }
    a = x = readOperand(*this, op);
    setNZ(a);
}

// Stores the AND of both registers without changing either of them or the flags.
void CPU::sax(uint8_t op) { write(writeAddress(*this, op, false), static_cast<uint8_t>(a & x), BusAccessType::Write); }
// The opcode is ignored in this group because these instructions exist in immediate mode alone.
void CPU::anc(uint8_t) { ancCore(fetchByte()); }
void CPU::alr(uint8_t) { alrCore(fetchByte()); }
void CPU::arr(uint8_t) { arrCore(fetchByte()); }
void CPU::axs(uint8_t) { axsCore(fetchByte()); }
void CPU::xaa(uint8_t) { xaaCore(fetchByte()); }
void CPU::las(uint8_t op) { lasCore(readOperand(*this, op)); }
void CPU::ahx(uint8_t op) { highByteStore(*this, op, [this] { return static_cast<uint8_t>(a & x); }); }
void CPU::shy(uint8_t op) { highByteStore(*this, op, [this] { return y; }); }
void CPU::shx(uint8_t op) { highByteStore(*this, op, [this] { return x; }); }

// sp gets the plain AND of a and x, before highByteStore combines it with the base's high byte for
// the store. With a at 0xF3 and x at 0x3F, sp becomes 0x33.
void CPU::tas(uint8_t op) {
    highByteStore(*this, op, [this] {
        sp = static_cast<uint8_t>(a & x);
        return sp;
    });
}

void CPU::nop(uint8_t op) {
    // The one-byte NOPs read at pc but do not fetch, so the next instruction still starts there.
    // The others go through readOperand for its side effects: operand bytes consumed, bus read
    // made, and an extra cycle on a page crossing.
    if (modes[op] == Mode::Imp)
        read(pc, BusAccessType::DummyRead);
    else
        readOperand(*this, op);
}

void CPU::jam(uint8_t) {
    // FreezePC steps back over the opcode just fetched, so the same one is met again at the next
    // fetch. Halt sets a flag and leaves pc past the opcode, and any other mode carries on as if
    // the opcode did nothing.
    switch (jamModeValue) {
    case JamMode::Halt: halted = true; break;
    case JamMode::FreezePC: --pc; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The table

namespace {

// One instance per opcode. Op is a template argument, so the mnemonic is chosen at compile time
// and a single branch of the chain is left; flatten asks the compiler to inline the calls below
// it, which lets the mode switches in readOperand and writeAddress fold as well.
template <uint8_t Op>
[[gnu::flatten]] void runOpcode(CPU& c) {
    constexpr Mn m = mnemonics[Op];
    if constexpr (m == BRK) c.brk();
    else if constexpr (m == PHP) c.php();
    else if constexpr (m == PLP) c.plp();
    else if constexpr (m == PHA) c.pha();
    else if constexpr (m == PLA) c.pla();
    else if constexpr (m == JSR) c.jsr();
    else if constexpr (m == RTS) c.rts();
    else if constexpr (m == RTI) c.rti();
    else if constexpr (m == JMP) c.jmp(Op);
    else if constexpr (m == BPL) c.branch((c.sr & CPU::FlagN) == 0, "BPL", Op);
    else if constexpr (m == BMI) c.branch((c.sr & CPU::FlagN) != 0, "BMI", Op);
    else if constexpr (m == BVC) c.branch((c.sr & CPU::FlagV) == 0, "BVC", Op);
    else if constexpr (m == BVS) c.branch((c.sr & CPU::FlagV) != 0, "BVS", Op);
    else if constexpr (m == BCC) c.branch((c.sr & CPU::FlagC) == 0, "BCC", Op);
    else if constexpr (m == BCS) c.branch((c.sr & CPU::FlagC) != 0, "BCS", Op);
    else if constexpr (m == BNE) c.branch((c.sr & CPU::FlagZ) == 0, "BNE", Op);
    else if constexpr (m == BEQ) c.branch((c.sr & CPU::FlagZ) != 0, "BEQ", Op);
    else if constexpr (m == CLC) c.sr &= static_cast<uint8_t>(~CPU::FlagC);
    else if constexpr (m == SEC) c.sr |= CPU::FlagC;
    else if constexpr (m == CLI) {
        // The delay is the poll's old I: only a CLI that clears a set I holds a request off.
        if ((c.sr & CPU::FlagI) != 0) c.irqSuppress = true;
        // Must stay after the test above, which needs the old value of I.
        c.sr &= static_cast<uint8_t>(~CPU::FlagI);
    }
    else if constexpr (m == SEI) c.sr |= CPU::FlagI;
    else if constexpr (m == CLV) c.sr &= static_cast<uint8_t>(~CPU::FlagV);
    else if constexpr (m == CLD) c.sr &= static_cast<uint8_t>(~CPU::FlagD);
    else if constexpr (m == SED) c.sr |= CPU::FlagD;
    else if constexpr (m == TAX) c.tax();
    else if constexpr (m == TAY) c.tay();
    else if constexpr (m == TXA) c.txa();
    else if constexpr (m == TYA) c.tya();
    else if constexpr (m == TSX) c.tsx();
    else if constexpr (m == TXS) c.txs();
    else if constexpr (m == INX) c.inx();
    else if constexpr (m == INY) c.iny();
    else if constexpr (m == DEX) c.dex();
    else if constexpr (m == DEY) c.dey();
    else if constexpr (m == LDA) c.lda(Op);
    else if constexpr (m == LDX) c.ldx(Op);
    else if constexpr (m == LDY) c.ldy(Op);
    else if constexpr (m == STA) c.sta(Op);
    else if constexpr (m == STX) c.stx(Op);
    else if constexpr (m == STY) c.sty(Op);
    else if constexpr (m == ORA) c.ora(Op);
    else if constexpr (m == AND) c.and_(Op);
    else if constexpr (m == EOR) c.eor(Op);
    else if constexpr (m == ADC) c.adc(Op);
    else if constexpr (m == SBC) c.sbc(Op);
    else if constexpr (m == CMP) c.cmp(Op);
    else if constexpr (m == CPX) c.cpx(Op);
    else if constexpr (m == CPY) c.cpy(Op);
    else if constexpr (m == BIT) c.bit(Op);
    else if constexpr (m == ASL) c.asl(Op);
    else if constexpr (m == LSR) c.lsr(Op);
    else if constexpr (m == ROL) c.rol(Op);
    else if constexpr (m == ROR) c.ror(Op);
    else if constexpr (m == INC) c.inc(Op);
    else if constexpr (m == DEC) c.dec(Op);
    else if constexpr (m == SLO) c.slo(Op);
    else if constexpr (m == RLA) c.rla(Op);
    else if constexpr (m == SRE) c.sre(Op);
    else if constexpr (m == RRA) c.rra(Op);
    else if constexpr (m == DCP) c.dcp(Op);
    else if constexpr (m == ISC) c.isc(Op);
    else if constexpr (m == LAX) c.lax(Op);
    else if constexpr (m == SAX) c.sax(Op);
    else if constexpr (m == ANC) c.anc(Op);
    else if constexpr (m == ALR) c.alr(Op);
    else if constexpr (m == ARR) c.arr(Op);
    else if constexpr (m == AXS) c.axs(Op);
    else if constexpr (m == XAA) c.xaa(Op);
    else if constexpr (m == LAS) c.las(Op);
    else if constexpr (m == AHX) c.ahx(Op);
    else if constexpr (m == TAS) c.tas(Op);
    else if constexpr (m == SHY) c.shy(Op);
    else if constexpr (m == SHX) c.shx(Op);
    else if constexpr (m == NOP) c.nop(Op);
    else if constexpr (m == KIL) c.jam(Op);
    else static_assert(m == KIL, "opcode without a handler");
}

// Expands the sequence 0 to 255 in order, so element n is the function for opcode n. The sequence
// has to be 256 long: a shorter one would leave null pointers at the end, a longer one would not
// compile.
template <size_t... Ops>
constexpr std::array<void (*)(CPU&), 256> makeHandlers(std::index_sequence<Ops...>) {
    return {&runOpcode<static_cast<uint8_t>(Ops)>...};
}

constexpr std::array<void (*)(CPU&), 256> handlers = makeHandlers(std::make_index_sequence<256>{});

} // namespace

// Must run before an instruction is dispatched through opcodeTable. The entries hold this object's
// address, so a table copied into another CPU would still act on the first one until this is run
// there.
void CPU::initializeOpcodeTable() {
    // Every entry first gets the implied NOP so that no entry is ever empty, then its own handler.
    for (auto& entry : opcodeTable) entry = OpcodeHandler{this, handlers[0xEA]};
    // The counter is wider than a byte, as a uint8_t would wrap to 0 and the loop would not end.
    for (size_t op = 0; op < 256; ++op) {
        opcodeTable[op] = OpcodeHandler{this, handlers[op]};
        // Stores the answer once per opcode, so later checks need just an array lookup.
        microOpCapableByOpcode[op] = isMicroOpCapable(static_cast<uint8_t>(op));
    }
}

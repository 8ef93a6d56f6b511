/*
 * Builds at compile time one list of bus steps for each 6510 opcode that has a program, and one
 * each for IRQ and NMI entry. Template functions, one per addressing form, chain steps through
 * ProgramBuilder; programFor picks the template and operation, and buildAllPrograms fills the
 * table that MicroOpPrograms::table points at. An opcode's list starts at its second cycle, after
 * the opcode fetch, so an immediate load has one step for its two cycles. The steps must run in
 * order, since later ones use the address bytes that earlier ones gathered.
 */
#include "cpu/MicroOpPrograms.h"

#include <array>

// The programs follow the NMOS 6510's bus cycles as documented for the chip: every cycle reads or
// writes the bus (the chip has no idle cycle), so every step here carries an access, and the RDY
// line (BA on the C64) can hold each read exactly where the real chip would be held.

using K = MicroOpKind;
using Op = MicroOperation;
using A = BusAccessType;

// Register selectors for MicroOp::index. Zero is the default in step and means no index, so both
// values must stay nonzero and agree with the code that runs the steps.
static constexpr uint8_t kIndexX = 1;
static constexpr uint8_t kIndexY = 2;
static constexpr int kIrqProgram = MicroOpPrograms::irqIndex;
static constexpr int kNmiProgram = MicroOpPrograms::nmiIndex;

// With effective set, a step uses the address formed by earlier steps. The address argument is
// passed by the vector reads alone, which know theirs in advance; a step with neither gets its bus
// address from its kind, such as PC or the stack.
static constexpr MicroOp step(K kind, A access, Op operation = Op::None, uint8_t index = 0,
                              bool effective = false, uint16_t address = 0) {
    MicroOp op{};
    op.kind = kind;
    op.access = access;
    op.address = address;
    op.data = 0;
    op.useEffectiveAddress = effective;
    op.index = index;
    op.operation = operation;
    return op;
}

// Builder of one program; drops steps beyond the program size, which no template reaches.
struct ProgramBuilder {
    // The count starts at zero, and a count of zero is what hasProgram takes as no program.
    MicroOpProgram program{};

    constexpr ProgramBuilder& add(const MicroOp& op) {
        // The longest programs have seven steps (the interrupt entries and the read-modify-write
        // forms of both indirect modes), so kMaxProgramSteps must be at least seven. A longer
        // template would lose its last steps here with no error, and countPrograms would not
        // notice.
        if (program.count < kMaxProgramSteps) {
            program.steps[program.count++] = op;
        }
        return *this;
    }
};

// Steps shared by several templates.
static constexpr MicroOp fetchLow() { return step(K::FetchAddressLow, A::Read); }
// The operation is tied to the high byte's fetch so that a jump can finish on that cycle.
static constexpr MicroOp fetchHigh(Op op = Op::None) { return step(K::FetchAddressHigh, A::Read, op); }
static constexpr MicroOp readEA(Op op = Op::None) { return step(K::ReadOperand, A::Read, op, 0, true); }
static constexpr MicroOp writeEA(Op op) { return step(K::WriteOperand, A::Write, op, 0, true); }

// Tail of the read-modify-write forms: read, write the old byte back, write the result. The
// operation sits on the dummy write, the cycle in which the chip computes, so the last step
// carries none. INC on zero page is the address fetch plus these three, five cycles with the
// opcode fetch.
static constexpr ProgramBuilder& appendModify(ProgramBuilder& b, Op op) {
    return b.add(readEA())
        .add(step(K::ModifyDummyWrite, A::DummyWrite, op, 0, true))
        .add(step(K::WriteModified, A::Write, Op::None, 0, true));
}

static constexpr MicroOpProgram immediate(Op op) {
    ProgramBuilder b;
    b.add(step(K::FetchImmediate, A::Read, op));
    return b.program;
}

// The operation rides on the dummy read, so TAX is done in two cycles. FetchImmediate would not do
// here, because a one-byte instruction must leave PC at the byte that follows it.
static constexpr MicroOpProgram implied(Op op) {
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead, op));
    return b.program;
}

// In this and the following templates access is 'r' for a read, 'w' for a store and 'm' for
// read-modify-write. Another letter would match none of the tests and leave a program that ends
// after its address steps. With the opcode fetch, r and w take three cycles and m five.
static constexpr MicroOpProgram zeroPage(char access, Op op) {
    ProgramBuilder b;
    b.add(fetchLow());
    if (access == 'r') b.add(readEA(op));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

// The chip reads the unindexed zero-page address while it adds the index, which costs one cycle
// more than zeroPage. The sum stays in page zero: 0xF0 plus 0x20 gives 0x10.
static constexpr MicroOpProgram zeroPageIndexed(char access, uint8_t index, Op op) {
    ProgramBuilder b;
    b.add(fetchLow()).add(step(K::DummyReadIndexZeroPage, A::DummyRead, Op::None, index, true));
    if (access == 'r') b.add(readEA(op));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

static constexpr MicroOpProgram absolute(char access, Op op) {
    ProgramBuilder b;
    b.add(fetchLow()).add(fetchHigh());
    if (access == 'r') b.add(readEA(op));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

// Reads and writes part here because a read from the wrong page can be repeated, while a write
// cannot be taken back. Reads take four cycles, or five when the index carries; stores take five
// and read-modify-write seven in either case.
static constexpr MicroOpProgram absoluteIndexed(char access, uint8_t index, Op op) {
    ProgramBuilder b;
    b.add(fetchLow());
    // The index goes with the high-byte fetch, so the carry is known before the next step. From
    // 0x10F0 with index 0x20, the chip's fix-up read goes to 0x1010 and the operand read to
    // 0x1110.
    if (access == 'r') {
        // The fix-up read only happens when the index carries into the high byte.
        b.add(step(K::FetchAddressHighIndexed, A::Read, Op::None, index))
            .add(step(K::FixupReadIfCrossed, A::DummyRead))
            .add(readEA(op));
        return b.program;
    }
    // Here the dummy read is a fixed part of the program, carry or not, so the index goes with
    // that step instead of the high-byte fetch.
    b.add(fetchHigh()).add(step(K::IndexAbsoluteDummyRead, A::DummyRead, Op::None, index));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

// X is added to the pointer before the pointer is read. The step kind itself names X, so the index
// field stays zero. Reads and stores take six cycles, read-modify-write eight.
static constexpr MicroOpProgram indexedIndirect(char access, Op op) {
    ProgramBuilder b;
    b.add(step(K::FetchPointer, A::Read))
        .add(step(K::DummyReadPointerAddX, A::DummyRead))
        .add(step(K::ReadPointerLow, A::Read))
        .add(step(K::ReadPointerHighToAddress, A::Read));
    if (access == 'r') b.add(readEA(op));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

// Y is added after the pointer has been read, so a carry into the high byte matters as it does in
// absoluteIndexed, and reads are split from writes for the same reason. Reads take five cycles, or
// six on a carry; stores take six and read-modify-write eight.
static constexpr MicroOpProgram indirectIndexed(char access, Op op) {
    ProgramBuilder b;
    b.add(step(K::FetchPointer, A::Read)).add(step(K::ReadPointerLow, A::Read));
    if (access == 'r') {
        b.add(step(K::ReadPointerHighAddY, A::Read, Op::None, kIndexY))
            .add(step(K::FixupReadIfCrossed, A::DummyRead))
            .add(step(K::ReadOperandIndirectY, A::Read, op, 0, true));
        return b.program;
    }
    // Stores and read-modify-write have separate kinds for the high-byte read, though access and
    // index are the same. The dummy read after it goes to the address whose high byte has not been
    // corrected yet.
    b.add(step(access == 'm' ? K::ReadPointerHighAddYModify : K::ReadPointerHighAddYAlways, A::Read, Op::None,
               kIndexY))
        .add(step(K::DummyReadUnfixed, A::DummyRead));
    if (access == 'w') b.add(writeEA(op));
    if (access == 'm') appendModify(b, op);
    return b.program;
}

// The list holds the longest case, and the last two steps are conditional. A branch not taken ends
// after two cycles, one taken within the page after three, and one into another page after four.
static constexpr MicroOpProgram branch(Op op) {
    ProgramBuilder b;
    b.add(step(K::FetchBranchOffset, A::Read, op))
        .add(step(K::BranchTaken, A::DummyRead))
        .add(step(K::BranchPageFixup, A::DummyRead));
    return b.program;
}

static constexpr MicroOpProgram push(Op op) {
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead)).add(step(K::PushStack, A::StackWrite, op));
    return b.program;
}

// One cycle longer than push, because the stack pointer must be raised before the byte can be
// read; the chip reads at the old pointer meanwhile. The operation waits for the last step, when
// the pulled byte is there.
static constexpr MicroOpProgram pull(Op op) {
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead))
        .add(step(K::DummyReadStack, A::DummyRead))
        .add(step(K::PullStack, A::StackRead, op));
    return b.program;
}

static constexpr MicroOpProgram jsr() {
    // The target's high byte is fetched last, after the pushes, so the pushed address is that of
    // the JSR's last byte and PC changes only on the final cycle.
    ProgramBuilder b;
    // SaveReturn must come before the pushes that use the saved value. A JSR at 0xC000 pushes 0xC0
    // and then 0x02, as its last byte lies at 0xC002.
    b.add(fetchLow())
        .add(step(K::DummyReadStack, A::DummyRead, Op::SaveReturn))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnHigh))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnLow))
        .add(fetchHigh(Op::JSRJump));
    return b.program;
}

// Pulls low byte first, the reverse of the pushes. JSR left the address of its own last byte, so
// the final cycle reads there and the return goes one further: a pulled 0xC002 resumes at 0xC003.
static constexpr MicroOpProgram rts() {
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead))
        .add(step(K::DummyReadStack, A::DummyRead))
        .add(step(K::PullStack, A::StackRead, Op::RTSPullLow))
        .add(step(K::PullStack, A::StackRead, Op::RTSPullHigh))
        .add(step(K::DummyReadAddress, A::DummyRead, Op::RTSReturn, 0, true));
    return b.program;
}

// Status comes off first because the entry sequences push it last. The pushed address is already
// the one to resume at, so there is no closing dummy read as in rts.
static constexpr MicroOpProgram rti() {
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead))
        .add(step(K::DummyReadStack, A::DummyRead))
        .add(step(K::PullStack, A::StackRead, Op::RTIPullStatus))
        .add(step(K::PullStack, A::StackRead, Op::RTIPullLow))
        .add(step(K::PullStack, A::StackRead, Op::RTIPullHigh));
    return b.program;
}

// BRK shares the 0xFFFE vector with IRQ. Its status push has its own operation because the stacked
// byte must show B set, by which a handler tells the two apart. The return address lies beyond the
// padding byte: a BRK at 0xC000 pushes 0xC002.
static constexpr MicroOpProgram brk() {
    ProgramBuilder b;
    b.add(step(K::FetchPadding, A::DummyRead, Op::SaveReturn))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnHigh))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnLow))
        .add(step(K::PushStack, A::StackWrite, Op::BRKPushStatus))
        .add(step(K::ReadVectorLow, A::Read, Op::None, 0, false, 0xFFFE))
        .add(step(K::ReadVectorHigh, A::Read, Op::None, 0, false, 0xFFFF));
    return b.program;
}

// IRQ and NMI entry: the cycle that would have fetched an opcode reads PC and drops the byte, the
// next reads PC again, then three pushes and the two vector reads.
static constexpr MicroOpProgram interruptEntry(uint16_t vector) {
    // No opcode fetch precedes this program, so it lists seven steps against the six of brk. The
    // two reads leave PC alone, so the address pushed is that of the instruction held back. The
    // vector parameter names the low byte: 0xFFFA for NMI gives reads at 0xFFFA and 0xFFFB.
    ProgramBuilder b;
    b.add(step(K::DummyReadPC, A::DummyRead))
        .add(step(K::DummyReadPC, A::DummyRead, Op::SaveReturn))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnHigh))
        .add(step(K::PushStack, A::StackWrite, Op::PushReturnLow))
        .add(step(K::PushStack, A::StackWrite, Op::InterruptPushStatus))
        .add(step(K::ReadVectorLow, A::Read, Op::None, 0, false, vector))
        .add(step(K::ReadVectorHigh, A::Read, Op::None, 0, false, static_cast<uint16_t>(vector + 1)));
    return b.program;
}

static constexpr MicroOpProgram jmpAbsolute() {
    ProgramBuilder b;
    b.add(fetchLow()).add(fetchHigh(Op::JMPAbsolute));
    return b.program;
}

// Both target reads use the same effective address, and the step kind tells low from high. The
// NMOS chip does not carry into the pointer's high byte, so a pointer of 0x10FF is read at 0x10FF
// and 0x1000.
static constexpr MicroOpProgram jmpIndirect() {
    ProgramBuilder b;
    b.add(fetchLow())
        .add(fetchHigh())
        .add(step(K::ReadIndirectLow, A::Read, Op::None, 0, true))
        .add(step(K::ReadIndirectHigh, A::Read, Op::JMPIndirect, 0, true));
    return b.program;
}

// The index is an int because the two entry sequences lie above 255. A repeated case label would
// not compile, and a forgotten opcode falls to the empty default, which countPrograms then
// catches.
static constexpr MicroOpProgram programFor(int opcode) {
    constexpr uint8_t X = kIndexX;
    constexpr uint8_t Y = kIndexY;
    switch (opcode) {
    // Immediate
    case 0x09: return immediate(Op::ORA);
    case 0x0B: case 0x2B: return immediate(Op::ANC);
    case 0x29: return immediate(Op::AND);
    case 0x49: return immediate(Op::EOR);
    case 0x4B: return immediate(Op::ALR);
    case 0x69: return immediate(Op::ADC);
    case 0x6B: return immediate(Op::ARR);
    // Undocumented NOPs with an operand: the byte is still fetched, so that PC moves past it, but
    // no operation uses it.
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: return immediate(Op::None);
    case 0x8B: return immediate(Op::XAA);
    case 0xA0: return immediate(Op::LDY);
    case 0xA2: return immediate(Op::LDX);
    case 0xA9: return immediate(Op::LDA);
    case 0xAB: return immediate(Op::LXA);
    case 0xC0: return immediate(Op::CPY);
    case 0xC9: return immediate(Op::CMP);
    case 0xCB: return immediate(Op::AXS);
    case 0xE0: return immediate(Op::CPX);
    case 0xE9: case 0xEB: return immediate(Op::SBC);
    // Implied and accumulator: the second cycle reads PC and drops the byte
    case 0x0A: return implied(Op::ASLAccumulator);
    case 0x2A: return implied(Op::ROLAccumulator);
    case 0x4A: return implied(Op::LSRAccumulator);
    case 0x6A: return implied(Op::RORAccumulator);
    case 0x18: return implied(Op::CLC);
    case 0x38: return implied(Op::SEC);
    case 0x58: return implied(Op::CLI);
    case 0x78: return implied(Op::SEI);
    case 0xB8: return implied(Op::CLV);
    case 0xD8: return implied(Op::CLD);
    case 0xF8: return implied(Op::SED);
    case 0x88: return implied(Op::DEY);
    case 0xCA: return implied(Op::DEX);
    case 0xC8: return implied(Op::INY);
    case 0xE8: return implied(Op::INX);
    case 0x8A: return implied(Op::TXA);
    case 0x98: return implied(Op::TYA);
    case 0x9A: return implied(Op::TXS);
    case 0xA8: return implied(Op::TAY);
    case 0xAA: return implied(Op::TAX);
    case 0xBA: return implied(Op::TSX);
    case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xEA: case 0xFA: return implied(Op::NOP);
    // Zero page
    case 0x05: return zeroPage('r', Op::ORA);
    case 0x24: return zeroPage('r', Op::BIT);
    case 0x25: return zeroPage('r', Op::AND);
    case 0x45: return zeroPage('r', Op::EOR);
    case 0x65: return zeroPage('r', Op::ADC);
    case 0xA4: return zeroPage('r', Op::LDY);
    case 0xA5: return zeroPage('r', Op::LDA);
    case 0xA6: return zeroPage('r', Op::LDX);
    case 0xA7: return zeroPage('r', Op::LAX);
    case 0xC4: return zeroPage('r', Op::CPY);
    case 0xC5: return zeroPage('r', Op::CMP);
    case 0xE4: return zeroPage('r', Op::CPX);
    case 0xE5: return zeroPage('r', Op::SBC);
    case 0x04: case 0x44: case 0x64: return zeroPage('r', Op::None);
    case 0x84: return zeroPage('w', Op::STY);
    case 0x85: return zeroPage('w', Op::STA);
    case 0x86: return zeroPage('w', Op::STX);
    case 0x87: return zeroPage('w', Op::SAX);
    case 0x06: return zeroPage('m', Op::ASL);
    case 0x07: return zeroPage('m', Op::SLO);
    case 0x26: return zeroPage('m', Op::ROL);
    case 0x27: return zeroPage('m', Op::RLA);
    case 0x46: return zeroPage('m', Op::LSR);
    case 0x47: return zeroPage('m', Op::SRE);
    case 0x66: return zeroPage('m', Op::ROR);
    case 0x67: return zeroPage('m', Op::RRA);
    case 0xC6: return zeroPage('m', Op::DEC);
    case 0xC7: return zeroPage('m', Op::DCP);
    case 0xE6: return zeroPage('m', Op::INC);
    case 0xE7: return zeroPage('m', Op::ISC);
    // Zero page indexed
    case 0x15: return zeroPageIndexed('r', X, Op::ORA);
    case 0x35: return zeroPageIndexed('r', X, Op::AND);
    case 0x55: return zeroPageIndexed('r', X, Op::EOR);
    case 0x75: return zeroPageIndexed('r', X, Op::ADC);
    case 0xB4: return zeroPageIndexed('r', X, Op::LDY);
    case 0xB5: return zeroPageIndexed('r', X, Op::LDA);
    case 0xD5: return zeroPageIndexed('r', X, Op::CMP);
    case 0xF5: return zeroPageIndexed('r', X, Op::SBC);
    // Loads and stores that involve X take Y as their index here, since X is the register being
    // transferred.
    case 0xB6: return zeroPageIndexed('r', Y, Op::LDX);
    case 0xB7: return zeroPageIndexed('r', Y, Op::LAX);
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
        return zeroPageIndexed('r', X, Op::None);
    case 0x94: return zeroPageIndexed('w', X, Op::STY);
    case 0x95: return zeroPageIndexed('w', X, Op::STA);
    case 0x96: return zeroPageIndexed('w', Y, Op::STX);
    case 0x97: return zeroPageIndexed('w', Y, Op::SAX);
    case 0x16: return zeroPageIndexed('m', X, Op::ASL);
    case 0x17: return zeroPageIndexed('m', X, Op::SLO);
    case 0x36: return zeroPageIndexed('m', X, Op::ROL);
    case 0x37: return zeroPageIndexed('m', X, Op::RLA);
    case 0x56: return zeroPageIndexed('m', X, Op::LSR);
    case 0x57: return zeroPageIndexed('m', X, Op::SRE);
    case 0x76: return zeroPageIndexed('m', X, Op::ROR);
    case 0x77: return zeroPageIndexed('m', X, Op::RRA);
    case 0xD6: return zeroPageIndexed('m', X, Op::DEC);
    case 0xD7: return zeroPageIndexed('m', X, Op::DCP);
    case 0xF6: return zeroPageIndexed('m', X, Op::INC);
    case 0xF7: return zeroPageIndexed('m', X, Op::ISC);
    // Absolute
    case 0x0C: return absolute('r', Op::None);
    case 0x0D: return absolute('r', Op::ORA);
    case 0x2C: return absolute('r', Op::BIT);
    case 0x2D: return absolute('r', Op::AND);
    case 0x4D: return absolute('r', Op::EOR);
    case 0x6D: return absolute('r', Op::ADC);
    case 0xAC: return absolute('r', Op::LDY);
    case 0xAD: return absolute('r', Op::LDA);
    case 0xAE: return absolute('r', Op::LDX);
    case 0xAF: return absolute('r', Op::LAX);
    case 0xCC: return absolute('r', Op::CPY);
    case 0xCD: return absolute('r', Op::CMP);
    case 0xEC: return absolute('r', Op::CPX);
    case 0xED: return absolute('r', Op::SBC);
    case 0x8C: return absolute('w', Op::STY);
    case 0x8D: return absolute('w', Op::STA);
    case 0x8E: return absolute('w', Op::STX);
    case 0x8F: return absolute('w', Op::SAX);
    case 0x0E: return absolute('m', Op::ASL);
    case 0x0F: return absolute('m', Op::SLO);
    case 0x2E: return absolute('m', Op::ROL);
    case 0x2F: return absolute('m', Op::RLA);
    case 0x4E: return absolute('m', Op::LSR);
    case 0x4F: return absolute('m', Op::SRE);
    case 0x6E: return absolute('m', Op::ROR);
    case 0x6F: return absolute('m', Op::RRA);
    case 0xCE: return absolute('m', Op::DEC);
    case 0xCF: return absolute('m', Op::DCP);
    case 0xEE: return absolute('m', Op::INC);
    case 0xEF: return absolute('m', Op::ISC);
    // Absolute indexed
    case 0x1D: return absoluteIndexed('r', X, Op::ORA);
    case 0x3D: return absoluteIndexed('r', X, Op::AND);
    case 0x5D: return absoluteIndexed('r', X, Op::EOR);
    case 0x7D: return absoluteIndexed('r', X, Op::ADC);
    case 0xBC: return absoluteIndexed('r', X, Op::LDY);
    case 0xBD: return absoluteIndexed('r', X, Op::LDA);
    case 0xDD: return absoluteIndexed('r', X, Op::CMP);
    case 0xFD: return absoluteIndexed('r', X, Op::SBC);
    case 0x19: return absoluteIndexed('r', Y, Op::ORA);
    case 0x39: return absoluteIndexed('r', Y, Op::AND);
    case 0x59: return absoluteIndexed('r', Y, Op::EOR);
    case 0x79: return absoluteIndexed('r', Y, Op::ADC);
    case 0xB9: return absoluteIndexed('r', Y, Op::LDA);
    case 0xBB: return absoluteIndexed('r', Y, Op::LAS);
    case 0xBE: return absoluteIndexed('r', Y, Op::LDX);
    case 0xBF: return absoluteIndexed('r', Y, Op::LAX);
    case 0xD9: return absoluteIndexed('r', Y, Op::CMP);
    case 0xF9: return absoluteIndexed('r', Y, Op::SBC);
    // These NOPs use the reading template, so a carry from X costs them the extra cycle too.
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
        return absoluteIndexed('r', X, Op::None);
    case 0x9C: return absoluteIndexed('w', X, Op::SHY);
    case 0x9D: return absoluteIndexed('w', X, Op::STA);
    case 0x99: return absoluteIndexed('w', Y, Op::STA);
    case 0x9B: return absoluteIndexed('w', Y, Op::TAS);
    case 0x9E: return absoluteIndexed('w', Y, Op::SHX);
    case 0x9F: return absoluteIndexed('w', Y, Op::AHX);
    case 0x1E: return absoluteIndexed('m', X, Op::ASL);
    case 0x1F: return absoluteIndexed('m', X, Op::SLO);
    case 0x3E: return absoluteIndexed('m', X, Op::ROL);
    case 0x3F: return absoluteIndexed('m', X, Op::RLA);
    case 0x5E: return absoluteIndexed('m', X, Op::LSR);
    case 0x5F: return absoluteIndexed('m', X, Op::SRE);
    case 0x7E: return absoluteIndexed('m', X, Op::ROR);
    case 0x7F: return absoluteIndexed('m', X, Op::RRA);
    case 0xDE: return absoluteIndexed('m', X, Op::DEC);
    case 0xDF: return absoluteIndexed('m', X, Op::DCP);
    case 0xFE: return absoluteIndexed('m', X, Op::INC);
    case 0xFF: return absoluteIndexed('m', X, Op::ISC);
    case 0x1B: return absoluteIndexed('m', Y, Op::SLO);
    case 0x3B: return absoluteIndexed('m', Y, Op::RLA);
    case 0x5B: return absoluteIndexed('m', Y, Op::SRE);
    case 0x7B: return absoluteIndexed('m', Y, Op::RRA);
    case 0xDB: return absoluteIndexed('m', Y, Op::DCP);
    case 0xFB: return absoluteIndexed('m', Y, Op::ISC);
    // (zp,X)
    case 0x01: return indexedIndirect('r', Op::ORA);
    case 0x21: return indexedIndirect('r', Op::AND);
    case 0x41: return indexedIndirect('r', Op::EOR);
    case 0x61: return indexedIndirect('r', Op::ADC);
    case 0xA1: return indexedIndirect('r', Op::LDA);
    case 0xA3: return indexedIndirect('r', Op::LAX);
    case 0xC1: return indexedIndirect('r', Op::CMP);
    case 0xE1: return indexedIndirect('r', Op::SBC);
    case 0x81: return indexedIndirect('w', Op::STA);
    case 0x83: return indexedIndirect('w', Op::SAX);
    case 0x03: return indexedIndirect('m', Op::SLO);
    case 0x23: return indexedIndirect('m', Op::RLA);
    case 0x43: return indexedIndirect('m', Op::SRE);
    case 0x63: return indexedIndirect('m', Op::RRA);
    case 0xC3: return indexedIndirect('m', Op::DCP);
    case 0xE3: return indexedIndirect('m', Op::ISC);
    // (zp),Y
    case 0x11: return indirectIndexed('r', Op::ORA);
    case 0x31: return indirectIndexed('r', Op::AND);
    case 0x51: return indirectIndexed('r', Op::EOR);
    case 0x71: return indirectIndexed('r', Op::ADC);
    case 0xB1: return indirectIndexed('r', Op::LDA);
    case 0xB3: return indirectIndexed('r', Op::LAX);
    case 0xD1: return indirectIndexed('r', Op::CMP);
    case 0xF1: return indirectIndexed('r', Op::SBC);
    case 0x91: return indirectIndexed('w', Op::STA);
    case 0x93: return indirectIndexed('w', Op::AHX);
    case 0x13: return indirectIndexed('m', Op::SLO);
    case 0x33: return indirectIndexed('m', Op::RLA);
    case 0x53: return indirectIndexed('m', Op::SRE);
    case 0x73: return indirectIndexed('m', Op::RRA);
    case 0xD3: return indirectIndexed('m', Op::DCP);
    case 0xF3: return indirectIndexed('m', Op::ISC);
    // Branches
    case 0x10: return branch(Op::BPL);
    case 0x30: return branch(Op::BMI);
    case 0x50: return branch(Op::BVC);
    case 0x70: return branch(Op::BVS);
    case 0x90: return branch(Op::BCC);
    case 0xB0: return branch(Op::BCS);
    case 0xD0: return branch(Op::BNE);
    case 0xF0: return branch(Op::BEQ);
    // Stack and control flow
    case 0x08: return push(Op::PHP);
    case 0x48: return push(Op::PHA);
    case 0x28: return pull(Op::PLP);
    case 0x68: return pull(Op::PLA);
    case 0x20: return jsr();
    case 0x60: return rts();
    case 0x40: return rti();
    case 0x00: return brk();
    case 0x4C: return jmpAbsolute();
    case 0x6C: return jmpIndirect();
    case kIrqProgram: return interruptEntry(0xFFFE);
    case kNmiProgram: return interruptEntry(0xFFFA);
    default: return MicroOpProgram{};  // the JAM opcodes
    }
}

static constexpr std::array<MicroOpProgram, MicroOpPrograms::programCount> buildAllPrograms() {
    std::array<MicroOpProgram, MicroOpPrograms::programCount> table{};
    for (int i = 0; i < MicroOpPrograms::programCount; ++i) {
        table[i] = programFor(i);
    }
    return table;
}

// Being constexpr lets the static_assert below check the finished table.
static constexpr std::array<MicroOpProgram, MicroOpPrograms::programCount> kPrograms = buildAllPrograms();

// Counts opcodes with at least one step; the IRQ and NMI entries at 256 and 257 lie outside the
// loop.
static constexpr bool countPrograms(int expected) {
    int n = 0;
    for (int i = 0; i < 256; ++i) {
        if (kPrograms[i].count > 0) ++n;
    }
    return n == expected;
}
static_assert(countPrograms(244), "every opcode but the twelve JAM opcodes has a program");

// The address of a constexpr array is a constant, so this pointer is set before any dynamic
// initialisation runs and static constructors elsewhere can already use it.
const MicroOpProgram* const MicroOpPrograms::table = kPrograms.data();

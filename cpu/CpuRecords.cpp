/*
 * Turns an instruction or interrupt entry the processor has just carried out into a record for the
 * monitor and, when its trace channel is on, into a line of text. The record methods read the
 * processor's registers as the values after the event, so the caller has to pass in what is
 * overwritten by then, such as the old stack pointer. Storing and tracing are gated separately: a
 * line can appear with no record kept, and a record can be kept with no line. A branch takes
 * another path: it leaves a short note, and the full record is worked out here on demand.
 */
#include "cpu/CpuRecords.h"

#include <cstdio>
#include <string>

#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"

namespace {

// Trace texts are composed only after the trace gate has passed, so a plain formatter is enough.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char text[192];
    const int length = std::snprintf(text, sizeof text, pattern, args...);
    return std::string(text, length < 0 ? 0 : static_cast<size_t>(length));
}

bool traceOn(const CPU& c, TraceDetail detail) { return c.cpuTraceOn(static_cast<unsigned>(detail)); }

// A stack trace line, composed out of line: the jumps that may emit one stay small and keep a
// small frame on the common path, where the trace is off.
template <typename... Args>
[[gnu::noinline, gnu::cold]] void emitStackLine(const CPU& c, const char* pattern, Args... args) {
    c.traceManager->traceCpuStack(format(pattern, args...), c.traceTimestamp());
}

// An interrupt line goes to the NMI or the IRQ channel by its kind (BRK's is the IRQ channel's).
void emitInterruptLine(const CPU& c, InterruptKind kind, const std::string& text) {
    if (kind == InterruptKind::Nmi)
        c.traceManager->traceCpuNmi(text, c.traceTimestamp());
    else
        c.traceManager->traceCpuIrq(text, c.traceTimestamp());
}

// Makes the same split as emitInterruptLine, so the switch tested belongs to the channel written
// to. A BRK therefore depends on the IRQ switch.
bool interruptTraceOn(const CPU& c, InterruptKind kind) {
    return traceOn(c, kind == InterruptKind::Nmi ? TraceDetail::CpuNmi : TraceDetail::CpuIrq);
}

} // namespace

void CpuRecords::clear() {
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
    // The pending mark has to go together with the record: if it stayed set, the next lastBranch()
    // would work out the old note and bring the forgotten branch back. The note itself may stay,
    // as it is read only while the mark is set.
    branchRecord = BranchRecord{};
    branchNoted = false;
}

// ---------------------------------------------------------------------------------------------
// Lines without a record

void CpuRecords::logInstruction(const CPU& c, uint16_t fetchPC, uint8_t fetchedOpcode) {
    // This line depends on a logger being attached, not on the trace switches. The registers are
    // printed as they stand at the call, while the PC and opcode are the caller's.
    if (c.logger == nullptr) return;
    c.logger->log(LogLevel::INFO, format("PC = %x, OPCODE = %x, A = %x, X = %x, Y= %x, SP = %x", fetchPC,
                                         fetchedOpcode, c.a, c.x, c.y, c.sp));
}

void CpuRecords::traceExecuted(const CPU& c, uint16_t fetchPC, uint8_t fetchedOpcode) {
    if (c.traceManager == nullptr || !traceOn(c, TraceDetail::CpuExec)) return;
    c.traceManager->traceCpuExec(fetchPC, fetchedOpcode, c.traceTimestamp());
}

// The stack pointer is the caller's value from before the push, whereas tracePull prints the
// processor's current one.
void CpuRecords::tracePush(const CPU& c, uint16_t address, uint8_t value, uint8_t spBeforeDecrement) {
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "PUSH addr=$%04X value=$%02X SP=$%02X", address, value, spBeforeDecrement);
}

void CpuRecords::tracePull(const CPU& c, uint16_t address, uint8_t value) {
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "POP addr=$%04X value=$%02X SP=$%02X", address, value, c.sp);
}

// Chooses the channel and the wording by kind. For a BRK, `address` is that of the opcode, and the
// line adds the return address two bytes on, past the byte that follows the opcode: a BRK at $1000
// shows return=$1002.
void CpuRecords::traceInterruptAccepted(const CPU& c, InterruptKind kind, uint16_t address, uint8_t spBefore) {
    if (kind == InterruptKind::Nmi) {
        if (traceOn(c, TraceDetail::CpuNmi))
            c.traceManager->traceCpuNmi(format("NMI accepted at PC=$%04X SP=$%02X", address, spBefore),
                                        c.traceTimestamp());
        return;
    }
    if (!traceOn(c, TraceDetail::CpuIrq)) return;
    if (kind == InterruptKind::Brk) {
        c.traceManager->traceCpuIrq(format("BRK accepted at PC=$%04X return=$%04X SP=$%02X", address,
                                           static_cast<uint16_t>(address + 2), spBefore),
                                    c.traceTimestamp());
    } else {
        c.traceManager->traceCpuIrq(format("IRQ accepted at PC=$%04X SP=$%02X", address, spBefore),
                                    c.traceTimestamp());
    }
}

// The BRK line leaves out the return address, which traceInterruptAccepted has in its own BRK
// line; the NMI and IRQ lines give it here.
void CpuRecords::traceInterruptPushed(const CPU& c, InterruptKind kind, uint16_t returnAddress, uint8_t pushedSR) {
    if (!interruptTraceOn(c, kind)) return;
    emitInterruptLine(c, kind,
                      kind == InterruptKind::Brk
                          ? format("BRK pushed SR=$%02X", pushedSR)
                          : format("%s pushed return=$%04X SR=$%02X", interruptName(kind), returnAddress, pushedSR));
}

// ---------------------------------------------------------------------------------------------
// Records

void CpuRecords::recordInterruptEntry(const CPU& c, InterruptKind kind, uint16_t acceptedPC, uint16_t pushedReturn,
                                      uint8_t pushedSR, uint16_t vectorAddress, uint8_t spBefore) {
    // Stored without asking keepRecords, because the interrupt logic reads this record even when
    // nobody inspects the processor. c.pc is taken as the vector's target and c.sp as the pointer
    // after the pushes, so the call must come once the vector is loaded.
    lastInterrupt = InterruptEntryRecord{static_cast<uint8_t>(kind), spBefore, c.sp, acceptedPC, pushedReturn,
                                         pushedSR, vectorAddress, c.pc, c.totalCycles};
    if (!interruptTraceOn(c, kind)) return;
    emitInterruptLine(c, kind,
                      format("%s vector -> PC=$%04X SP $%02X->$%02X", interruptName(kind), c.pc, spBefore, c.sp));
}

// PHA leaves A unchanged, so c.a still is the pushed byte after the instruction.
void CpuRecords::recordPha(const CPU& c, uint16_t opcodePC, uint8_t spBefore) {
    if (c.keepRecords) lastPha = PhaRecord{true, opcodePC, c.a, spBefore, c.sp, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    c.traceManager->traceCpuStack(
        format("PHA at PC=$%04X pushed A=$%02X SP $%02X->$%02X", opcodePC, c.a, spBefore, c.sp), c.traceTimestamp());
}

// The pushed byte is passed in because it can differ from c.sr: the 6510 pushes the status with B
// and bit 5 set, without changing its own flags.
void CpuRecords::recordPhp(const CPU& c, uint16_t opcodePC, uint8_t pushedSR, uint8_t spBefore) {
    if (c.keepRecords) lastPhp = PhpRecord{true, opcodePC, c.sr, pushedSR, spBefore, c.sp, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "PHP at PC=$%04X internal SR=$%02X pushed SR=$%02X SP $%02X->$%02X", opcodePC, c.sr, pushedSR,
                  spBefore, c.sp);
}

void CpuRecords::recordPla(const CPU& c, uint16_t opcodePC, uint8_t spBefore) {
    // Z and N are worked out from the pulled byte rather than read from sr. A = $80 gives N=1 and
    // Z=0; A = $00 gives N=0 and Z=1.
    const bool z = c.a == 0;
    const bool n = (c.a & 0x80) != 0;
    // PLA loads the byte as it is, so c.a serves as both the pulled and the final value.
    if (c.keepRecords) lastPla = PlaRecord{true, opcodePC, c.a, c.a, z, n, spBefore, c.sp, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "PLA at PC=$%04X pulled A=$%02X final A=$%02X Z=%d N=%d SP $%02X->$%02X", opcodePC, c.a, c.a,
                  z ? 1 : 0, n ? 1 : 0, spBefore, c.sp);
}

// Reports on the IRQ channel, not the stack channel, although it is a pull. The pulled byte and
// c.sr are kept side by side, as the processor need not take over each bit it pulled. `suppress`
// is stored and adds a suffix to the line.
void CpuRecords::recordPlp(const CPU& c, uint16_t opcodePC, uint8_t pulled, uint8_t spBefore, bool oldI, bool newI,
                           bool suppress) {
    if (c.keepRecords)
        lastPlp = PlpRecord{true, opcodePC, pulled, c.sr, spBefore, c.sp, oldI, newI, suppress, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuIrq)) return;
    c.traceManager->traceCpuIrq(format("PLP at PC=$%04X pulled SR=$%02X final SR=$%02X SP $%02X->$%02X%s", opcodePC,
                                       pulled, c.sr, spBefore, c.sp, suppress ? " IRQ suppress set" : ""),
                                c.traceTimestamp());
}

// c.pc must already be the return address. RTI goes on at exactly the address it pulled, unlike
// RTS, so there is no separate final PC. Like PLP, it reports on the IRQ channel.
void CpuRecords::recordRti(const CPU& c, uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high,
                           uint8_t spBefore, bool oldI, bool newI) {
    // RTI's I acts at once (unlike CLI and PLP): there is no delay to record.
    if (c.keepRecords)
        lastRti = RtiRecord{true, opcodePC, pulledSR, c.sr, low, high, c.pc, spBefore, c.sp, oldI, newI, false,
                            c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuIrq)) return;
    c.traceManager->traceCpuIrq(format("RTI at PC=$%04X pulled SR=$%02X final SR=$%02X return=$%04X SP $%02X->$%02X",
                                       opcodePC, pulledSR, c.sr, c.pc, spBefore, c.sp),
                                c.traceTimestamp());
}

// Keeps both the pulled address and c.pc, because RTS goes on one byte after what it pulled: a JSR
// at $1000 pushes $1002, and its RTS ends at $1003.
void CpuRecords::recordRts(const CPU& c, uint16_t opcodePC, uint16_t pulledReturn, uint8_t low, uint8_t high,
                           uint8_t spBefore) {
    if (c.keepRecords)
        lastRts = RtsRecord{true, opcodePC, pulledReturn, c.pc, low, high, spBefore, c.sp, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "RTS at PC=$%04X pulled return=$%04X final PC=$%04X SP $%02X->$%02X", opcodePC, pulledReturn,
                  c.pc, spBefore, c.sp);
}

// To be called once c.pc holds the target. The return address is that of the JSR's last byte, and
// it is split here into the two bytes pushed: $1002 gives high $10 and low $02.
void CpuRecords::recordJsr(const CPU& c, uint16_t opcodePC, uint16_t returnAddress, uint8_t spBefore) {
    if (c.keepRecords)
        lastJsr = JsrRecord{true,
                            opcodePC,
                            c.pc,
                            returnAddress,
                            static_cast<uint8_t>(returnAddress >> 8),
                            static_cast<uint8_t>(returnAddress & 0xFF),
                            spBefore,
                            c.sp,
                            c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "JSR at PC=$%04X target=$%04X pushed return=$%04X SP $%02X->$%02X", opcodePC, c.pc,
                  returnAddress, spBefore, c.sp);
}

// The two target bytes come straight from the operand, so the read addresses are opcodePC + 1 and
// + 2, wrapped to 16 bits by the casts. There is no pointer, hence the 0 and the false page bug.
void CpuRecords::recordJmpAbsolute(const CPU& c, uint16_t opcodePC, uint8_t low, uint8_t high) {
    if (c.keepRecords)
        lastJmp = JmpRecord{true,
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
                            c.pc,
                            c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "JMP abs at PC=$%04X target=$%04X", opcodePC, c.pc);
}

void CpuRecords::recordJmpIndirect(const CPU& c, uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high) {
    // The 6510 does not carry into the pointer's high byte when it fetches the second target byte.
    // Pointer $1080 reads its high byte at $1081, but $10FF reads it at $1000 instead of $1100.
    const uint16_t highAddress = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const bool pageBug = (pointer & 0xFF) == 0xFF;
    if (c.keepRecords)
        lastJmp = JmpRecord{true, opcodePC, 0x6C, true, static_cast<uint16_t>(opcodePC + 1), pointer, pointer,
                            highAddress, low, high, pageBug, c.pc, c.totalCycles};
    if (!traceOn(c, TraceDetail::CpuStack)) return;
    emitStackLine(c, "JMP indirect at PC=$%04X pointer=$%04X lo@$%04X hi@$%04X final=$%04X pageBug=%s", opcodePC,
                  pointer, pointer, highAddress, c.pc, pageBug ? "yes" : "no");
}

// Works out from the note what noteBranch skipped on the busy path. It is const, so that a const
// reader can ask for the record too; the record and the pending mark are mutable for that reason.
void CpuRecords::settleBranchRecord() const {
    const BranchNote& n = branchNote;
    // A branch is two bytes long, and its offset counts from the instruction after it. With the
    // opcode at $10F0 and offset +$20, oldPC is $10F2 and the target $1112: the page changes, so
    // the branch costs two extra cycles. Not taken, the target equals oldPC, which gives no
    // crossing and no extra cycle.
    const auto oldPC = static_cast<uint16_t>(n.opcodePC + 2);
    const auto target = n.taken ? static_cast<uint16_t>(oldPC + n.offset) : oldPC;
    const bool crossed = ((oldPC ^ target) & 0xFF00) != 0;
    const uint8_t extra = n.taken ? (crossed ? 2 : 1) : 0;
    // The page dummy address joins the old page to the new low byte, $1012 for a branch from $10F2
    // to $1112. Both dummy addresses are 0 where no such read takes place. Unlike the other
    // records, totalCycles here holds the cycle the branch started at.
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
    // The work is done once per note: later calls of lastBranch() return the stored record until
    // another branch is noted.
    branchNoted = false;
    // The branch's own line is the per-instruction exec line the tick emits; a second copy under the
    // same gate would only repeat it, so the record has no line of its own.
}

void CpuRecords::recordIndirect(const CPU& c, IndirectMode mode, uint16_t operandPC, uint8_t zpOperand,
                                uint8_t indexValue, uint8_t pointerLow, uint8_t pointerHigh, uint8_t valueRead) {
    if (!c.keepRecords) return;
    // Built from defaults, so that the page-crossing fields of an earlier read do not show up in a
    // mode that does not set them.
    IndirectAddressRecord record;
    record.valid = true;
    record.mode = static_cast<uint8_t>(mode);
    record.operandPC = operandPC;
    record.zpOperand = zpOperand;
    record.indexValue = indexValue;
    // For (zp,X) the index is added to the operand within the zero page: $F0 with X = $20 gives
    // $10, not $0110. The other modes use the operand unchanged.
    record.indexedZP =
        mode == IndirectMode::IndexedIndirect ? static_cast<uint8_t>(zpOperand + indexValue) : zpOperand;
    record.pointerLowAddress = record.indexedZP;
    // The pointer's second byte wraps as well: a pointer at $FF takes its high byte from $00.
    record.pointerHighAddress = static_cast<uint8_t>(record.indexedZP + 1);
    record.pointerLow = pointerLow;
    record.pointerHigh = pointerHigh;
    record.baseAddress = static_cast<uint16_t>(pointerLow | (pointerHigh << 8));
    // With (zp,X) the index is already in the pointer's address; otherwise it is added to the
    // address the pointer holds.
    record.effectiveAddress = (mode == IndirectMode::IndexedIndirect)
                                  ? record.baseAddress
                                  : static_cast<uint16_t>(record.baseAddress + indexValue);
    // Only the read form fills these fields, valueRead included. Base $10F0 with Y = $20 gives
    // $1110: the page is crossed, and the dummy read goes to $1010, the old page with the new low
    // byte.
    if (mode == IndirectMode::IndirectIndexedRead) {
        record.pageCrossed = ((record.baseAddress ^ record.effectiveAddress) & 0xFF00) != 0;
        record.dummyRead = record.pageCrossed;
        record.dummyAddress = record.pageCrossed ? static_cast<uint16_t>((record.baseAddress & 0xFF00) |
                                                                         (record.effectiveAddress & 0x00FF))
                                                 : 0;
        record.valueRead = valueRead;
    }
    record.totalCycles = c.totalCycles;
    lastIndirect = record;
}

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cpu/BusAccess.h"
#include "cpu/CPUBus.h"
#include "cpu/CPUState.h"
#include "cpu/IRQLine.h"
#include "cpu/IVideoPosition.h"
#include "cpu/MicroOp.h"
#include "diagnostics/ITraceRegisterSource.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "vocabulary/VideoMode.h"

class Logger;
class StateReader;
class StateWriter;
class TraceManager;
struct ChunkHeader;

// What a JAM (KIL) opcode does. Halt is the chip's own: its timing logic locks up, and neither IRQ,
// NMI, RDY nor a DMA brings it back; only a reset does. FreezePC and NopCompat are there for programs
// that expect a softer processor. Values above NopCompat are kept as stored and behave as NopCompat.
enum class JamMode : uint8_t { Halt = 0, FreezePC = 1, NopCompat = 2 };

// The sources that drive the processor's NMI input. The input is a wired-OR of them: it is asserted
// while any source holds it, and an NMI is latched only when the set goes from empty to non-empty.
enum class NmiSource : uint8_t { CIA2 = 1, Restore = 2, Cartridge = 4 };

// Kind of the last interrupt entry (InterruptEntryRecord::kind).
enum class InterruptKind : uint8_t { None = 0, Irq = 1, Nmi = 2, Brk = 3 };

// Kind of the last indirect addressing (IndirectAddressRecord::mode).
enum class IndirectMode : uint8_t { None = 0, IndexedIndirect = 1, IndirectIndexed = 2, IndirectIndexedRead = 3 };

// The 6510 core shared by the C64 and every drive. One tick() is one clock cycle. On the instruction
// path a whole instruction runs on its first cycle and the rest only count down; on the micro-op path
// (microOpMode) each cycle runs one bus cycle so the VIC can hold the processor mid-instruction.
class CPU : public ITraceRegisterSource {
public:
    // Status register bits.
    static constexpr uint8_t FlagC = 0x01;
    static constexpr uint8_t FlagZ = 0x02;
    static constexpr uint8_t FlagI = 0x04;
    static constexpr uint8_t FlagD = 0x08;
    static constexpr uint8_t FlagB = 0x10;
    static constexpr uint8_t FlagU = 0x20;
    static constexpr uint8_t FlagV = 0x40;
    static constexpr uint8_t FlagN = 0x80;

    // One entry of the opcode table: a plain call of the opcode's handler on its processor.
    struct OpcodeHandler {
        CPU* cpu = nullptr;
        void (*run)(CPU&) = nullptr;
        void operator()() const { run(*cpu); }
        explicit operator bool() const { return run != nullptr && cpu != nullptr; }
    };

    struct InterruptEntryRecord {
        uint8_t kind = 0; // InterruptKind
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint16_t acceptedPC = 0;
        uint16_t pushedReturn = 0;
        uint8_t pushedSR = 0;
        uint16_t vectorAddress = 0;
        uint16_t vectorTarget = 0;
        uint32_t totalCycles = 0;
    };

    struct JmpRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t opcode = 0;
        bool indirect = false;
        uint16_t operandAddress = 0;
        uint16_t pointerAddress = 0;
        uint16_t lowReadAddress = 0;
        uint16_t highReadAddress = 0;
        uint8_t targetLow = 0;
        uint8_t targetHigh = 0;
        bool pageBug = false;
        uint16_t finalPC = 0;
        uint32_t totalCycles = 0;
    };

    struct JsrRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint16_t target = 0;
        uint16_t pushedReturn = 0;
        uint8_t pushedHigh = 0;
        uint8_t pushedLow = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint32_t totalCycles = 0;
    };

    struct RtsRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint16_t pulledReturn = 0;
        uint16_t finalPC = 0;
        uint8_t pulledLow = 0;
        uint8_t pulledHigh = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint32_t totalCycles = 0;
    };

    struct RtiRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t pulledSR = 0;
        uint8_t finalSR = 0;
        uint8_t pulledLow = 0;
        uint8_t pulledHigh = 0;
        uint16_t returnPC = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        bool oldI = false;
        bool newI = false;
        bool irqSuppress = false;
        uint32_t totalCycles = 0;
    };

    struct PhaRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t pushedA = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint32_t totalCycles = 0;
    };

    struct PhpRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t internalSR = 0;
        uint8_t pushedSR = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint32_t totalCycles = 0;
    };

    struct PlaRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t pulledA = 0;
        uint8_t finalA = 0;
        bool zFlag = false;
        bool nFlag = false;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        uint32_t totalCycles = 0;
    };

    struct PlpRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t pulledSR = 0;
        uint8_t finalSR = 0;
        uint8_t spBefore = 0;
        uint8_t spAfter = 0;
        bool oldI = false;
        bool newI = false;
        bool irqSuppress = false;
        uint32_t totalCycles = 0;
    };

    struct IndirectAddressRecord {
        bool valid = false;
        uint8_t mode = 0; // IndirectMode
        uint16_t operandPC = 0;
        uint8_t zpOperand = 0;
        uint8_t indexValue = 0;
        uint8_t indexedZP = 0;
        uint8_t pointerLowAddress = 0;
        uint8_t pointerHighAddress = 0;
        uint8_t pointerLow = 0;
        uint8_t pointerHigh = 0;
        uint16_t baseAddress = 0;
        uint16_t effectiveAddress = 0;
        bool pageCrossed = false;
        bool dummyRead = false;
        uint16_t dummyAddress = 0;
        uint8_t valueRead = 0;
        uint32_t totalCycles = 0;
    };

    struct BranchRecord {
        bool valid = false;
        uint16_t opcodePC = 0;
        uint8_t opcode = 0;
        const char* mnemonic = nullptr;
        bool condition = false;
        bool taken = false;
        int8_t offset = 0;
        uint16_t operandPC = 0;
        uint16_t oldPC = 0;
        uint16_t newPC = 0;
        bool pageCrossed = false;
        uint16_t takenDummyAddress = 0;
        uint16_t pageDummyAddress = 0;
        uint8_t extraCycles = 0;
        uint32_t totalCycles = 0;
    };

    // Cycle counts of every opcode without page-crossing and branch extras (JAM opcodes count 2).
    static const std::array<uint8_t, 256> baseCycles;

    CPU();
    virtual ~CPU();
    CPU(const CPU&) = delete;
    CPU& operator=(const CPU&) = delete;

    // ---- Core and cycle stepping ----
    void reset();
    // One clock cycle. Counting down inside an instruction is the common case and stays inline.
    void tick() {
        // The C64's processor runs one micro-op per cycle; skipping the boundary checks saves a
        // call and three tests on every machine cycle.
        if (!halted) [[likely]] {
            if (microOpMode) {
                tickMicroOp();
                return;
            }
            if (cyclesLeft != 0) {
                --cyclesLeft;
                ++totalCycles;
                if (cyclesLeft == samplePoint) samplePointReached();
                return;
            }
        }
        tickAtBoundary();
    }
    // The interrupt inputs as the processor sees them at the end of an instruction's second-to-last
    // cycle (a same-page taken branch: its first cycle): what the next boundary may take.
    void sampleInterrupts(uint8_t status) { sampleInterrupts(status, irqLine != nullptr && irqLine->active); }
    void sampleInterrupts(uint8_t status, bool irqLevel) {
        nmiSampled = nmiPending;
        irqSampled = irqLevel && (status & FlagI) == 0;
    }
    // The instruction path's sample point as a count of cycles still left. While BRK or an IRQ entry
    // counts down it marks the end of their fourth cycle instead, where a latched NMI takes over the
    // vector; otherwise entry sequences never sample.
    void samplePointReached() {
        if (!hijackPoint) {
            sampleInterrupts(sampleStatus);
            return;
        }
        hijackPointReached();
    }
    void hijackPointReached();
    static constexpr uint32_t NoSamplePoint = 0xFF;
    static constexpr bool isBranchOpcode(uint8_t op) { return (op & 0x1F) == 0x10; }
    uint32_t takeElapsedCycles() {
        const uint32_t elapsed = totalCycles - cycleMark;
        cycleMark = totalCycles;
        return elapsed;
    }
    void setVideoMode(VideoMode mode);
    void executeOpcode(uint8_t op) {
        const OpcodeHandler& handler = opcodeTable[op];
        if (handler)
            handler();
        else
            reportUnhandledOpcode(op);
    }
    void initializeOpcodeTable();

    // ---- Interrupts ----
    void checkNMI();
    void checkIRQ();
    void serviceNMI();
    void serviceIRQ();
    // New level of one NMI source (true = asserted, the physical line pulled low).
    void setNMILine(bool asserted, NmiSource source = NmiSource::CIA2);
    // A short NMI pulse from a cartridge's freeze button.
    void pulseNMI();
    void setSOLine(bool high);
    void pulseSO();
    // The NMI level as a saved state holds it; a loaded asserted level is attributed to CIA2, the
    // only source that holds the line for longer than a key press.
    void restoreNmiLevel(bool asserted);

    // The boundary tests of checkNMI/checkIRQ without the entry sequence: they consume the latch
    // (or the IRQ delay), emit the acceptance trace and say whether an entry sequence must run.
    bool acceptNMI();
    bool acceptIRQ();

    // ---- Records and traces shared by both execution paths ----
    // Each fills its last-instruction record from the registers as they stand after the instruction
    // and emits the instruction's trace line; the apply* forms also make the register effect.
    void logInstruction(uint16_t fetchPC, uint8_t fetchedOpcode);
    void traceExecuted(uint16_t fetchPC, uint8_t fetchedOpcode);
    void tracePush(uint16_t address, uint8_t value, uint8_t spBeforeDecrement);
    void tracePull(uint16_t address, uint8_t value);
    void traceInterruptAccepted(InterruptKind kind, uint16_t returnAddress, uint8_t spBefore);
    void traceInterruptPushed(InterruptKind kind, uint16_t returnAddress, uint8_t pushedSR);
    void recordInterruptEntry(InterruptKind kind, uint16_t acceptedPC, uint16_t pushedReturn, uint8_t pushedSR,
                              uint16_t vectorAddress, uint8_t spBefore);
    void recordPha(uint16_t opcodePC, uint8_t spBefore);
    void recordPhp(uint16_t opcodePC, uint8_t pushedSR, uint8_t spBefore);
    void recordPla(uint16_t opcodePC, uint8_t spBefore);
    void applyPlp(uint16_t opcodePC, uint8_t pulled, uint8_t spBefore);
    void applyRti(uint16_t opcodePC, uint8_t pulledSR, uint8_t low, uint8_t high, uint8_t spBefore);
    void applyRts(uint16_t opcodePC, uint8_t low, uint8_t high, uint8_t spBefore);
    void applyJsr(uint16_t opcodePC, uint8_t low, uint8_t high, uint16_t returnAddress, uint8_t spBefore);
    void applyJmpAbsolute(uint16_t opcodePC, uint8_t low, uint8_t high);
    void applyJmpIndirect(uint16_t opcodePC, uint16_t pointer, uint8_t low, uint8_t high);
    // A branch, the commonest recorded instruction, only notes what it did; its record is derived
    // from the note when someone asks for it (lastBranch()).
    void recordBranch(uint16_t opcodePC, uint8_t branchOpcode, const char* mnemonic, bool condition, int8_t offset) {
        noteBranch(opcodePC, branchOpcode, mnemonic, condition, offset, totalCycles);
    }
    void noteBranch(uint16_t opcodePC, uint8_t branchOpcode, const char* mnemonic, bool condition, int8_t offset,
                    uint32_t startCycle) {
        if (!keepRecords) return;
        branchNote = BranchNote{mnemonic, startCycle, opcodePC, branchOpcode, condition, offset};
        branchNoted = true;
    }
    void recordIndirect(IndirectMode mode, uint16_t operandPC, uint8_t zpOperand, uint8_t indexValue, uint8_t pointerLow,
                        uint8_t pointerHigh, uint8_t valueRead);

    // ---- Bus access ----
    // A fast page is plain memory: nothing reached from the call could see `busAccess`, so it is
    // left as it stands between accesses.
    uint8_t read(uint16_t address, BusAccessType type) {
        if (const uint8_t* page = bus->fastReadPage(address)) {
            const uint8_t value = page[address & 0xFF];
            bus->latchData(value);
            ++busCycle;
            return value;
        }
        if (!keepRecords) {
            const uint8_t value = bus->read(address);
            ++busCycle;
            return value;
        }
        busAccess.type = type;
        busAccess.address = address;
        busAccess.data = 0;
        busAccess.active = true;
        const uint8_t value = bus->read(address);
        busAccess = BusAccess{};
        ++busCycle;
        return value;
    }
    void write(uint16_t address, uint8_t value, BusAccessType type) {
        if (uint8_t* page = bus->fastWritePage(address)) {
            page[address & 0xFF] = value;
            bus->latchData(value);
            ++busCycle;
            return;
        }
        if (!keepRecords) {
            bus->write(address, value);
            ++busCycle;
            return;
        }
        busAccess.type = type;
        busAccess.address = address;
        busAccess.data = value;
        busAccess.active = true;
        bus->write(address, value);
        busAccess = BusAccess{};
        ++busCycle;
    }
    // A bus cycle of the per-cycle path. A fast page is plain memory and reaches no code, so only a
    // call into the bus can move the IRQ line within the cycle (an ICR read, a $D019 write) or see
    // the step executing: the slow path notes both, and the fast one is the plain access.
    uint8_t stepRead(uint16_t address, BusAccessType type, bool inStep = true) {
        if (const uint8_t* page = bus->fastReadPage(address)) {
            const uint8_t value = page[address & 0xFF];
            bus->latchData(value);
            return value;
        }
        return busCycleRead(address, type, inStep);
    }
    void stepWrite(uint16_t address, uint8_t value, BusAccessType type) {
        if (uint8_t* page = bus->fastWritePage(address)) {
            page[address & 0xFF] = value;
            bus->latchData(value);
            return;
        }
        busCycleWrite(address, value, type);
    }
    void writeModify(uint16_t address, uint8_t oldValue, uint8_t newValue) {
        write(address, oldValue, BusAccessType::DummyWrite);
        write(address, newValue, BusAccessType::Write);
    }

    // ---- Addressing (each advances pc past the operand bytes it fetches) ----
    uint8_t fetchByte() { return read(pc++, BusAccessType::Read); }
    uint16_t fetchWord() {
        const uint8_t low = fetchByte();
        const uint8_t high = fetchByte();
        return static_cast<uint16_t>(low | (high << 8));
    }
    uint8_t readZeroPage();
    uint8_t zeroPageIndexed(uint8_t index);
    uint8_t readZeroPageIndexed(uint8_t index);
    uint8_t readAbsolute();
    uint16_t absoluteIndexed(uint8_t index);
    // Byte in bits 0-7, page-crossed flag in bit 8.
    uint16_t readAbsoluteIndexed(uint8_t index);
    void dummyReadUnfixed(uint16_t address, uint8_t index);
    uint16_t indexedIndirect();
    uint16_t indirectIndexed();
    // Byte in bits 0-7, page-crossed flag in bit 8.
    uint16_t readIndirectIndexed();

    // ---- Stack and control flow ----
    void push(uint8_t value);
    uint8_t pull();
    void brk();
    void pha();
    void php();
    void pla();
    void plp();
    void jsr();
    void rts();
    void rti();
    void jmp(uint8_t opcode);

    // ---- Documented instruction families (the opcode selects the addressing mode) ----
    void lda(uint8_t opcode);
    void ldx(uint8_t opcode);
    void ldy(uint8_t opcode);
    void sta(uint8_t opcode);
    void stx(uint8_t opcode);
    void sty(uint8_t opcode);
    void ora(uint8_t opcode);
    void and_(uint8_t opcode);
    void eor(uint8_t opcode);
    void adc(uint8_t opcode);
    void sbc(uint8_t opcode);
    void cmp(uint8_t opcode);
    void cpx(uint8_t opcode);
    void cpy(uint8_t opcode);
    void bit(uint8_t opcode);
    void asl(uint8_t opcode);
    void lsr(uint8_t opcode);
    void rol(uint8_t opcode);
    void ror(uint8_t opcode);
    void inc(uint8_t opcode);
    void dec(uint8_t opcode);
    void tax();
    void tay();
    void txa();
    void tya();
    void tsx();
    void txs();
    void inx();
    void iny();
    void dex();
    void dey();
    void branch(bool condition, const char* mnemonic, uint8_t opcode);

    // ---- Undocumented instruction families ----
    void slo(uint8_t opcode);
    void rla(uint8_t opcode);
    void sre(uint8_t opcode);
    void rra(uint8_t opcode);
    void dcp(uint8_t opcode);
    void isc(uint8_t opcode);
    void lax(uint8_t opcode);
    void sax(uint8_t opcode);
    void anc(uint8_t opcode);
    void alr(uint8_t opcode);
    void arr(uint8_t opcode);
    void axs(uint8_t opcode);
    void xaa(uint8_t opcode);
    void las(uint8_t opcode);
    void ahx(uint8_t opcode);
    void tas(uint8_t opcode);
    void shy(uint8_t opcode);
    void shx(uint8_t opcode);
    void nop(uint8_t opcode);
    void jam(uint8_t opcode);

    // ---- Arithmetic and logic cores ----
    // These work on values and the registers only, never on the bus, so that the instruction path
    // and the micro-op path compute every result identically. Decimal mode follows the NMOS 6510.
    void setNZ(uint8_t value) {
        sr = static_cast<uint8_t>((sr & ~(FlagN | FlagZ)) | (value & FlagN) | (value == 0 ? FlagZ : 0));
    }
    void oraCore(uint8_t value) { a |= value; setNZ(a); }
    void andCore(uint8_t value) { a &= value; setNZ(a); }
    void eorCore(uint8_t value) { a ^= value; setNZ(a); }
    void setFlagTo(uint8_t mask, bool on) { sr = on ? static_cast<uint8_t>(sr | mask) : static_cast<uint8_t>(sr & ~mask); }
    void addWithCarry(uint8_t value);
    void subtractWithBorrow(uint8_t value);
    void compare(uint8_t reg, uint8_t value) {
        const unsigned diff = static_cast<unsigned>(reg) - value;
        setFlagTo(FlagC, reg >= value);
        setNZ(static_cast<uint8_t>(diff));
    }
    void bitTest(uint8_t value) {
        sr = static_cast<uint8_t>((sr & ~(FlagN | FlagV | FlagZ)) | (value & (FlagN | FlagV)) | ((a & value) == 0 ? FlagZ : 0));
    }
    uint8_t shiftLeft(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value << 1);
        setFlagTo(FlagC, value & 0x80);
        setNZ(result);
        return result;
    }
    uint8_t shiftRight(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value >> 1);
        setFlagTo(FlagC, value & 0x01);
        setNZ(result);
        return result;
    }
    uint8_t rotateLeft(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>((value << 1) | (sr & FlagC));
        setFlagTo(FlagC, value & 0x80);
        setNZ(result);
        return result;
    }
    uint8_t rotateRight(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>((value >> 1) | ((sr & FlagC) << 7));
        setFlagTo(FlagC, value & 0x01);
        setNZ(result);
        return result;
    }
    uint8_t increment(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value + 1);
        setNZ(result);
        return result;
    }
    uint8_t decrement(uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value - 1);
        setNZ(result);
        return result;
    }
    // Combined read-modify-write cores: each returns the byte to write back and applies its effect
    // on A and the flags.
    uint8_t sloCore(uint8_t value) { const uint8_t w = shiftLeft(value); a |= w; setNZ(a); return w; }
    uint8_t rlaCore(uint8_t value) { const uint8_t w = rotateLeft(value); a &= w; setNZ(a); return w; }
    uint8_t sreCore(uint8_t value) { const uint8_t w = shiftRight(value); a ^= w; setNZ(a); return w; }
    uint8_t rraCore(uint8_t value) { const uint8_t w = rotateRight(value); addWithCarry(w); return w; }
    uint8_t dcpCore(uint8_t value) { const uint8_t w = static_cast<uint8_t>(value - 1); compare(a, w); return w; }
    uint8_t iscCore(uint8_t value) { const uint8_t w = static_cast<uint8_t>(value + 1); subtractWithBorrow(w); return w; }
    // Immediate-only undocumented cores.
    void ancCore(uint8_t value) { a &= value; setNZ(a); setFlagTo(FlagC, a & 0x80); }
    void alrCore(uint8_t value) { a = shiftRight(static_cast<uint8_t>(a & value)); }
    void arrCore(uint8_t value);
    void axsCore(uint8_t value) {
        const uint8_t t = static_cast<uint8_t>(a & x);
        setFlagTo(FlagC, t >= value);
        x = static_cast<uint8_t>(t - value);
        setNZ(x);
    }
    // ANE ORs A with a constant of the chip before the AND (see aneConstant); LXA's constant is $EE
    // on the C64s measured as well as on the vectors' 6502.
    void xaaCore(uint8_t value) { a = static_cast<uint8_t>((a | aneConstant) & x & value); setNZ(a); }
    void lxaCore(uint8_t value) { a = x = static_cast<uint8_t>((a | 0xEE) & value); setNZ(a); }
    // The constant's bits ANE loses when RDY holds its operand fetch.
    static constexpr uint8_t AneBitsLostToRdy = 0x11;
    void lasCore(uint8_t value) { a = x = sp = static_cast<uint8_t>(value & sp); setNZ(a); }
    // The byte AHX/TAS/SHX/SHY store: the register value ANDed with the base's high byte plus one.
    static uint8_t highByteStoreValue(uint8_t value, uint16_t baseAddress) {
        return static_cast<uint8_t>(value & (((baseAddress >> 8) + 1) & 0xFF));
    }

    // ---- Collaborators (plain, non-owning; set once by the owner) ----
    IRQLine* irqLine = nullptr;
    Logger* logger = nullptr;
    CPUBus* bus = nullptr;
    TraceManager* traceManager = nullptr;
    const IVideoPosition* vic = nullptr;

    BusAccess busAccess;
    // Whether the last-instruction records below and `busAccess` are kept. A processor nobody
    // inspects (a drive's, until the monitor attaches to it) turns this off and skips that work on
    // every instruction; lastInterrupt is always kept, the interrupt logic reads it.
    bool keepRecords = true;

    // ---- Diagnostic records read by the monitor ----
    IndirectAddressRecord lastIndirect;
    const BranchRecord& lastBranch() const {
        if (branchNoted) settleBranchRecord();
        return branchRecord;
    }
    BranchRecord& lastBranch() {
        if (branchNoted) settleBranchRecord();
        return branchRecord;
    }
    InterruptEntryRecord lastInterrupt;
    JmpRecord lastJmp;
    JsrRecord lastJsr;
    RtsRecord lastRts;
    RtiRecord lastRti;
    PhaRecord lastPha;
    PhpRecord lastPhp;
    PlaRecord lastPla;
    PlpRecord lastPlp;

    // ---- Interrupt inputs ----
    bool nmiPending = false;
    // What the last sample saw: an NMI edge latched, an IRQ level with I clear.
    bool nmiSampled = false;
    bool irqSampled = false;
    // The IRQ level as the cycle began: the processor's sample of a cycle does not yet see what that
    // cycle's own access does to the line (an ICR read or a $D019 write that acknowledges). Only a
    // call into the bus can move the line, so the per-cycle path notes the level there
    // (busAccessThisCycle) and otherwise takes the line as it stands.
    bool irqBeforeAccess = false;
    bool busAccessThisCycle = false;
    bool irqLevelBeforeAccess() const {
        return busAccessThisCycle ? irqBeforeAccess : irqLine != nullptr && irqLine->active;
    }
    uint32_t samplePoint = NoSamplePoint;
    // The status the instruction path's later sample uses: PLP's I counts only after the next
    // instruction, so its sample sees the I from before it.
    uint8_t sampleStatus = 0;
    bool hijackPoint = false;
    bool nmiLine = false;      // the wired-OR level of all NMI sources
    uint8_t nmiSources = 0;    // NmiSource bits currently asserting the NMI input
    bool irqSuppress = false;

    JamMode jamModeValue = JamMode::Halt;
    // The bits ANE ORs into A differ from chip to chip (the analog result of fighting drivers
    // on an internal bus). $EE is the NMOS 6502 the per-opcode vectors were measured on; the machine
    // builder gives the C64's 6510 its own.
    uint8_t aneConstant = 0xEE;
    bool halted = false;

    // ---- Cycle accounting ----
    uint32_t cyclesLeft = 0;
    // On the instruction path, the bus cycles the instruction in progress has made before the access
    // being made: a 6502 makes one in every cycle, so this is the cycle of the instruction the access
    // falls on, which a chip that runs behind the processor catches up to before it answers.
    uint8_t busCycle = 0;
    uint32_t totalCycles = 0;
    uint32_t cycleMark = 0;

    // ---- Registers ----
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0xFD;
    uint8_t sr = 0x20;
    uint16_t pc = 0;
    uint16_t instructionPC = 0;
    uint8_t opcode = 0xEA;

    bool loggingEnabled = false;
    bool soLine = true;
    uint32_t cyclesPerFrame = 0;
    VideoMode videoMode = VideoMode::NTSC;

    std::array<OpcodeHandler, 256> opcodeTable{};
    // isMicroOpCapable of every opcode, taken once at construction for the instruction path's report.
    std::array<bool, 256> microOpCapableByOpcode{};

    // ---- Micro-op engine, state and views ----
    // Per-cycle path: one bus cycle per tick, reads held while the VIC pulls BA low.
    void tickMicroOp();
    bool executeMicroOp();
    void buildMicroOps(uint8_t opcode);
    bool isMicroOpCapable(uint8_t opcode) const;
    bool tryFetchOpcode(uint8_t& fetched);
    MicroOpView microOpView() const;
    std::string describeMicroOps() const;
    // Ends any program at once and clears the engine's state and its report of the last opcode.
    void clearMicroOpState();

    // Save state: "CPU0" (registers) and "CPUX" (run-time state); the payload forms are public so
    // that a drive can embed its processor in its own chunk.
    void saveState(StateWriter& writer) const;
    void saveRegisters(StateWriter& writer) const;
    void saveRuntime(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    bool loadRegisters(StateReader& reader);
    // Whether the run-time payload ends in the instruction in progress: a chunk of its own holds it
    // when anything follows the older fields; a drive's chunk says so by its version.
    enum class InstructionBlock : uint8_t { UpToChunkEnd, Present, Absent };
    bool loadRuntime(const ChunkHeader& header, StateReader& reader,
                     InstructionBlock block = InstructionBlock::UpToChunkEnd);
    // The instruction in progress, at the end of the run-time payload.
    void saveInstruction(StateWriter& writer) const;
    bool loadInstruction(StateReader& reader);
    // The block's own version: 2 adds the status the pending sample point uses and whether that
    // point watches for an NMI taking over BRK or an IRQ entry.
    static constexpr uint8_t kInstructionBlock = 2;
    static constexpr uint16_t kNoProgram = 0xFFFF;
    // Set by a load that brought the instruction in progress: the next resetCycleState keeps it.
    bool instructionLoaded = false;
    void resetCycleState();
    // The most cycles an instruction or interrupt sequence can still have to count down; a loaded
    // state claiming more is refused.
    static constexpr uint32_t maxCyclesLeft = 8;

    // Views for the monitor.
    CpuRegisterView registerView() const;
    CpuTimingView timingView() const;
    uint64_t packedRegisters() const;
    TraceRegisters traceRegisters() const override;
    uint8_t readBus(uint16_t address) const;
    TraceTimestamp traceTimestamp() const;
    JamMode jamMode() const { return jamModeValue; }
    void setJamMode(JamMode mode) { jamModeValue = mode; }
    void setFlag(uint8_t mask, bool on) { setFlagTo(mask, on); }

    // The running program: its steps in the built-once program table (null between programs).
    const MicroOp* microOps = nullptr;
    uint8_t microOpCount = 0;
    uint8_t microOpIndex = 0;
    bool microOpActive = false;
    bool microOpExecuting = false;
    uint8_t activeOpcode = 0xEA;
    uint16_t activeOpcodePC = 0;
    bool microOpMode = false;
    bool opcodeFetchPending = false;
    uint16_t pendingOpcodePC = 0;
    bool baHigh = true;  // the VIC's BA output, written by the VIC once per cycle
    bool aecHigh = true; // the VIC's AEC output, written by the VIC once per cycle
    bool busStallChecks = false;
    bool usedMicroOps = false;
    bool microOpCapable = false;
    uint8_t lastMicroOpCount = 0;
    uint8_t lastMicroOpEndIndex = 0;

    // Temporaries of the running program.
    uint16_t microAddress = 0;
    uint16_t microBaseAddress = 0;
    bool microPageCrossed = false;
    uint8_t microTemp = 0;
    uint8_t microPointer = 0;
    uint8_t microZeroPageOperand = 0;
    uint8_t microPointerLow = 0;
    uint8_t microPointerHigh = 0;
    uint16_t microIndirectPointer = 0;
    uint8_t microIndirectLow = 0;
    uint8_t microIndirectHigh = 0;
    int8_t microBranchOffset = 0;
    bool microBranchTaken = false;
    uint16_t microBranchBase = 0;
    uint16_t microReturnAddress = 0;
    uint8_t microPulledLow = 0;
    uint8_t microPulledHigh = 0;
    uint8_t microVectorLow = 0;
    uint8_t microVectorHigh = 0;
    uint8_t microModifyOld = 0;
    uint8_t microModifyNew = 0;
    uint8_t microPushedStatus = 0;
    uint8_t microSpBefore = 0;           // SP when the program started, for the records
    uint32_t microStartCycle = 0;        // totalCycles of the program's first cycle
    InterruptKind microInterrupt = InterruptKind::None;  // the program is an IRQ or NMI entry
    bool microNmiHijack = false;         // an NMI took over this BRK or IRQ entry's vector
    bool microHeldBeforeStore = false;   // BA held the cycle before the program's last (store) cycle
    bool microHeldLastStep = false;      // BA held the program's last cycle

private:
    uint8_t busCycleRead(uint16_t address, BusAccessType type, bool inStep);
    void busCycleWrite(uint16_t address, uint8_t value, BusAccessType type);
    void startMicroProgram(const MicroOpProgram& program);
    bool holdMicroStep(const MicroOp& step);
    void sampleHeldLastStep();
    void holdOpcodeFetch();
    bool startInterruptEntry();
    void runJamOpcode(uint16_t fetchPC, uint8_t fetched);
    void finishMicroProgram();
    void runMicroOpBoundary();
    void runMicroStep(const MicroOp& step);
    void runFullMicroStep(const MicroOp& step);
    void takeVectorForNmi();
    void applyMicroOperation(MicroOperation operation);
    void applyJumpOperation(MicroOperation operation);
    uint8_t microModifyValue(MicroOperation operation, uint8_t value);
    uint8_t microStoreValue(MicroOperation operation);
    uint8_t microPushValue(MicroOperation operation);
    void microPulled(MicroOperation operation, uint8_t value);
    void microBranchCondition(MicroOperation operation);
    void recordMicroInstruction();
    void traceMicroBa(const char* text);
public:
    // ---- end of micro-op block ----

private:
    // What a branch leaves for its record (see recordBranch).
    struct BranchNote {
        const char* mnemonic = nullptr;
        uint32_t startCycle = 0;
        uint16_t opcodePC = 0;
        uint8_t opcode = 0;
        bool taken = false;
        int8_t offset = 0;
    };
    BranchNote branchNote;
    mutable bool branchNoted = false;
    mutable BranchRecord branchRecord;
    void settleBranchRecord() const;
    void clearBranchRecord() {
        branchRecord = BranchRecord{};
        branchNoted = false;
    }

    void tickAtBoundary();
    // The boundary decision from the last sample (NMI first; CLI/PLP's delay spends itself here).
    InterruptKind boundaryInterrupt();
    void reportUnhandledOpcode(uint8_t op);
    // Inline master-switch test, so an attached but idle trace manager costs one load per instruction.
    bool tracing() const { return traceManager != nullptr && traceManager->enabled; }
    // The master switch first: every record and jump asks, and a switched-off manager answers no.
    bool cpuTraceOn(unsigned detailBit) const {
        return tracing() && traceManager->isCpuEnabled(uint64_t{1} << detailBit);
    }
    void serviceInterrupt(InterruptKind kind);
};

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cpu/ArithmeticLogic.h"
#include "cpu/BusAccess.h"
#include "cpu/CPUBus.h"
#include "cpu/CPUState.h"
#include "cpu/CpuRecords.h"
#include "cpu/CpuRegisters.h"
#include "cpu/IRQLine.h"
#include "cpu/InterruptKind.h"
#include "cpu/IVideoPosition.h"
#include "cpu/MicroOp.h"
#include "cpu/MicroOpEngine.h"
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

// The 6510 core shared by the C64 and every drive. One tick() is one clock cycle. On the instruction
// path a whole instruction runs on its first cycle and the rest only count down; on the micro-op path
// (microOpMode) each cycle runs one bus cycle so the VIC can hold the processor mid-instruction.
// The processor is where its parts meet: it holds the registers (CpuRegisters), the interrupt
// inputs, the bus access and the cycle count, and steps the cycle; the instruction path
// (InstructionPath), the per-cycle path (engine), the arithmetic (alu), the monitor's records
// (records) and the saved state (CpuStateCodec) are units of their own that work on it.
class CPU : public ITraceRegisterSource, public CpuRegisters {
public:
    // One entry of the opcode table: a plain call of the opcode's handler on its processor.
    struct OpcodeHandler {
        CPU* cpu = nullptr;
        void (*run)(CPU&) = nullptr;
        void operator()() const { run(*cpu); }
        explicit operator bool() const { return run != nullptr && cpu != nullptr; }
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
                MicroOpEngine::tick(*this);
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
    // New level of one NMI source (true = asserted, the physical line pulled low).
    void setNMILine(bool asserted, NmiSource source = NmiSource::CIA2);
    // A short NMI pulse from a cartridge's freeze button.
    void pulseNMI();
    void setSOLine(bool high);
    void pulseSO();
    // The NMI level as a saved state holds it; a loaded asserted level is attributed to CIA2, the
    // only source that holds the line for longer than a key press.
    void restoreNmiLevel(bool asserted);

    // Takes a latched NMI: consumes the latch and emits the acceptance trace.
    bool acceptNMI();
    // The boundary decision from the last sample (NMI first; CLI/PLP's delay spends itself here).
    InterruptKind boundaryInterrupt();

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
    void writeModify(uint16_t address, uint8_t oldValue, uint8_t newValue) {
        write(address, oldValue, BusAccessType::DummyWrite);
        write(address, newValue, BusAccessType::Write);
    }

    // ---- Arithmetic and logic ----
    ArithmeticLogic alu;

    // ---- Collaborators (plain, non-owning; set once by the owner) ----
    IRQLine* irqLine = nullptr;
    Logger* logger = nullptr;
    CPUBus* bus = nullptr;
    TraceManager* traceManager = nullptr;
    const IVideoPosition* vic = nullptr;
    // Inline master-switch test, so an attached but idle trace manager costs one load per instruction.
    bool tracing() const { return traceManager != nullptr && traceManager->enabled; }
    // The master switch first: every record and jump asks, and a switched-off manager answers no.
    bool cpuTraceOn(unsigned detailBit) const {
        return tracing() && traceManager->isCpuEnabled(uint64_t{1} << detailBit);
    }

    BusAccess busAccess;
    // Whether the last-instruction records and `busAccess` are kept. A processor nobody inspects (a
    // drive's, until the monitor attaches to it) turns this off and skips that work on every
    // instruction; records.lastInterrupt is always kept, the interrupt logic reads it.
    bool keepRecords = true;
    CpuRecords records;

    // ---- Interrupt inputs ----
    bool nmiPending = false;
    // What the last sample saw: an NMI edge latched, an IRQ level with I clear.
    bool nmiSampled = false;
    bool irqSampled = false;
    uint32_t samplePoint = NoSamplePoint;
    // The status the instruction path's later sample uses: PLP's I counts only after the next
    // instruction, so its sample sees the I from before it.
    uint8_t sampleStatus = 0;
    bool hijackPoint = false;
    bool nmiLine = false;      // the wired-OR level of all NMI sources
    uint8_t nmiSources = 0;    // NmiSource bits currently asserting the NMI input
    bool irqSuppress = false;

    JamMode jamModeValue = JamMode::Halt;
    bool halted = false;

    // ---- Cycle accounting ----
    uint32_t cyclesLeft = 0;
    // On the instruction path, the bus cycles the instruction in progress has made before the access
    // being made: a 6502 makes one in every cycle, so this is the cycle of the instruction the access
    // falls on, which a chip that runs behind the processor catches up to before it answers.
    uint8_t busCycle = 0;
    uint32_t totalCycles = 0;
    uint32_t cycleMark = 0;

    // ---- The instruction in progress (the registers are CpuRegisters') ----
    uint16_t instructionPC = 0;
    uint8_t opcode = 0xEA;

    bool loggingEnabled = false;
    bool soLine = true;
    uint32_t cyclesPerFrame = 0;
    VideoMode videoMode = VideoMode::NTSC;

    std::array<OpcodeHandler, 256> opcodeTable{};
    // MicroOpEngine::isCapable of every opcode, taken once at construction for the instruction path's
    // report.
    std::array<bool, 256> microOpCapableByOpcode{};

    // ---- The per-cycle path ----
    // The micro-op engine runs every cycle while microOpMode is on: one bus cycle per tick, reads
    // held while the VIC pulls BA low (with busStallChecks).
    MicroOpEngine engine;
    bool microOpMode = false;
    bool busStallChecks = false;
    bool baHigh = true;  // the VIC's BA output, written by the VIC once per cycle
    bool aecHigh = true; // the VIC's AEC output, written by the VIC once per cycle

    // Save state: the chunks "CPU0" and "CPUX" are CpuStateCodec's; these are the entry points
    // every chip offers the state manager.
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    // Set by a load that brought the instruction in progress: the next resetCycleState keeps it.
    bool instructionLoaded = false;
    void resetCycleState();

    // Views for the monitor.
    CpuRegisterView registerView() const;
    CpuTimingView timingView() const;
    uint64_t packedRegisters() const;
    TraceRegisters traceRegisters() const override;
    uint8_t readBus(uint16_t address) const;
    TraceTimestamp traceTimestamp() const;
    JamMode jamMode() const { return jamModeValue; }
    void setJamMode(JamMode mode) { jamModeValue = mode; }

private:
    void tickAtBoundary();
    void reportUnhandledOpcode(uint8_t op);
};

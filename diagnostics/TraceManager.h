#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/CartTraceChannel.h"
#include "diagnostics/CiaTraceChannel.h"
#include "diagnostics/CpuTraceChannel.h"
#include "diagnostics/ITraceRegisterSource.h"
#include "diagnostics/MemoryTraceChannel.h"
#include "diagnostics/SidTraceChannel.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceSwitches.h"
#include "diagnostics/TraceText.h"
#include "diagnostics/TraceTimestamp.h"
#include "diagnostics/VicTraceChannel.h"

// The machine's switchboard for trace output, wiring three parts: the switches (what is traced:
// the global switch, category and detail masks and address ranges, inherited so hot paths read
// them through the one pointer they hold), the log (a bounded ring of stamped lines, the oldest
// giving way, and the trace file while one is open) and one channel per chip that formats its
// lines.
//
// Components test a predicate (or `enabled` and the masks directly) before they build a stamp or a
// text; every emitter tests its own gate inline first, so with tracing off a call costs a few
// compares and never allocates.
class TraceManager : public TraceSwitches {
public:
    static constexpr size_t defaultBufferLimit = TraceLog::defaultBufferLimit;

    TraceManager() = default;
    virtual ~TraceManager();

    TraceManager(const TraceManager&) = delete;
    TraceManager& operator=(const TraceManager&) = delete;

    // Turning tracing off prints and empties the buffer.
    void setEnabled(bool on);
    // A finished line, kept while tracing is on.
    void record(std::string line);

    // Closes any open trace file, then opens (truncating) the new one; false when it cannot be
    // opened, output then going to the buffer only.
    bool openFile(const std::string& path) { return log_.openFile(path); }
    // Prints every buffered line, oldest first, to standard output and empties the buffer.
    void dumpBuffer() { log_.dumpBuffer(); }
    std::string formatStamp(const TraceTimestamp& t) const { return TraceText::formatStamp(t); }

    TraceLog& log() { return log_; }
    const TraceLog& log() const { return log_; }
    void clearBuffer() { log_.clearBuffer(); }
    std::vector<std::string> bufferedLines() const { return log_.bufferedLines(); }
    size_t bufferedLineCount() const { return log_.bufferedLineCount(); }

    // --- text emitters: stamp + tag + the caller's body -----------------------------------------
    void traceCpuIrq(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuIrq)) log_.storeTagged("[CPU:IRQ] ", body, t);
    }
    void traceCpuNmi(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuNmi)) log_.storeTagged("[CPU:NMI] ", body, t);
    }
    void traceCpuStack(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuStack)) log_.storeTagged("[CPU:STACK] ", body, t);
    }
    void traceCpuBa(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuBa)) log_.storeTagged("[CPU:BA] ", body, t);
    }
    void traceCpuJam(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuJam)) log_.storeTagged("[CPU:JAM] ", body, t);
    }
    void traceVicReg(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicReg)) log_.storeTagged("[VIC:REG] ", body, t);
    }
    void traceVicBadline(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicBadline)) log_.storeTagged("[VIC:BADLINE] ", body, t);
    }
    void traceVicSprite(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicSprite)) log_.storeTagged("[VIC:SPRITE] ", body, t);
    }
    void traceVicBus(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicBus)) log_.storeTagged("[VIC:BUS] ", body, t);
    }
    void traceVicEvent(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicEvent)) log_.storeTagged("[VIC] ", body, t);
    }
    // The cartridge's bodies carry their own tags.
    void traceCartMem(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartMem)) log_.storeTagged({}, body, t);
    }
    void traceCartCtrl(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartCtrl)) log_.storeTagged({}, body, t);
    }
    void traceCartLine(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartLine)) log_.storeTagged({}, body, t);
    }
    // Only the global switch: the CIAs and memory test their own predicates before calling.
    void traceStamped(std::string_view body, const TraceTimestamp& t) {
        if (enabled) log_.storeTagged({}, body, t);
    }

    // --- formatted emitters -------------------------------------------------------------------
    void traceCpuExec(uint16_t pc, uint8_t opcode, const TraceTimestamp& t) {
        if (cpu != nullptr && isCpuEnabled(TraceDetail::CpuExec)) cpuChannel_.exec(*cpu, pc, opcode, t);
    }
    void traceCiaIrq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t) {
        if (isCiaEnabled(chip, TraceDetail::CiaIrq)) ciaChannel_.irq(chip, icr, raised, t);
    }
    void traceCiaTimer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t) {
        if (isCiaEnabled(chip, TraceDetail::CiaTimer)) ciaChannel_.timer(chip, timer, value, underflow, t);
    }
    void traceSidWrite(uint16_t reg, uint8_t value, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Sid)) sidChannel_.write(reg, value, t);
    }
    // Memory tests its detail bits and the address ranges before calling.
    void traceMemRead(uint16_t address, uint8_t value, uint16_t pc, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Mem)) memoryChannel_.access("READ", address, value, pc, t);
    }
    void traceMemWrite(uint16_t address, uint8_t value, uint16_t pc, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Mem)) memoryChannel_.access("WRITE", address, value, pc, t);
    }
    void traceCartBank(std::string_view mapperName, int bank, uint16_t windowStart, uint16_t windowEnd,
                       const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartBank)) cartChannel_.bank(mapperName, bank, windowStart, windowEnd, t);
    }
    void tracePlaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                       const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaMode)) memoryChannel_.plaLines(mode, game, exrom, charen, hiram, loram, t);
    }
    void tracePlaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen,
                           bool hiram, bool loram, const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaPort)) {
            memoryChannel_.plaPortWrite(oldValue, newValue, game, exrom, charen, hiram, loram, t);
        }
    }
    void tracePlaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr,
                         uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                         const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaResolve)) {
            memoryChannel_.plaResolve(address, region, offset, mcr, mode, game, exrom, charen, hiram, loram, t);
        }
    }
    void traceVicRaster(uint16_t line, uint16_t dot, bool irq, uint8_t d011, uint8_t d012,
                        const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicRaster)) vicChannel_.raster(line, dot, irq, d011, d012, t);
    }

    // The C64 processor, set once by the debug manager while the machine is wired.
    const ITraceRegisterSource* cpu = nullptr;

private:
    TraceLog log_;
    CpuTraceChannel cpuChannel_{log_};
    CiaTraceChannel ciaChannel_{log_};
    SidTraceChannel sidChannel_{log_};
    MemoryTraceChannel memoryChannel_{log_};
    VicTraceChannel vicChannel_{log_};
    CartTraceChannel cartChannel_{log_};
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/ITraceRegisterSource.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceTimestamp.h"

// One traced memory range, both ends inclusive.
struct TraceRange {
    uint16_t lo = 0;
    uint16_t hi = 0;
};

// The machine's switchboard for trace output: a global switch, category and detail masks, traced
// address ranges, and the stamped lines themselves, kept in a bounded ring (the oldest lines give
// way) and, while a trace file is open, written to it in full.
//
// Components test a predicate (or `enabled` and the masks directly) before they build a stamp or a
// text; every emitter tests its own gate inline first, so with tracing off a call costs a few
// compares and never allocates.
class TraceManager {
public:
    static constexpr size_t defaultBufferLimit = 100000;

    TraceManager() = default;
    virtual ~TraceManager();

    TraceManager(const TraceManager&) = delete;
    TraceManager& operator=(const TraceManager&) = delete;

    // --- predicates ---------------------------------------------------------------------------
    bool isEnabled() const { return enabled; }
    bool isCpuEnabled(uint64_t details) const { return gate(TraceCategory::Cpu, details); }
    bool isVicEnabled(uint64_t details) const { return gate(TraceCategory::Vic, details); }
    bool isPlaEnabled(uint64_t details) const { return gate(TraceCategory::Pla, details); }
    bool isMemEnabled(uint64_t details) const { return gate(TraceCategory::Mem, details); }
    bool isCartEnabled(uint64_t details) const { return gate(TraceCategory::Cart, details); }
    bool isCiaEnabled(int chip, uint64_t details) const {
        if (chip == 1) {
            return gate(TraceCategory::Cia1, details);
        }
        if (chip == 2) {
            return gate(TraceCategory::Cia2, details);
        }
        return false;
    }
    // Convenience forms taking one detail; the same as passing traceBit(detail).
    bool isCpuEnabled(TraceDetail detail) const { return isCpuEnabled(traceBit(detail)); }
    bool isVicEnabled(TraceDetail detail) const { return isVicEnabled(traceBit(detail)); }
    bool isPlaEnabled(TraceDetail detail) const { return isPlaEnabled(traceBit(detail)); }
    bool isMemEnabled(TraceDetail detail) const { return isMemEnabled(traceBit(detail)); }
    bool isCartEnabled(TraceDetail detail) const { return isCartEnabled(traceBit(detail)); }
    bool isCiaEnabled(int chip, TraceDetail detail) const { return isCiaEnabled(chip, traceBit(detail)); }
    bool hasCategory(TraceCategory category) const { return (categoryMask & traceBit(category)) != 0; }
    bool isAddressTraced(uint16_t address) const;

    // --- switches and masks -------------------------------------------------------------------
    void setEnabled(bool on);
    void setAllCategories(bool on);
    void setCategory(uint32_t bits, bool on);
    void setCategory(TraceCategory category, bool on) { setCategory(traceBit(category), on); }
    void setDetail(uint64_t bits, bool on);
    void setDetail(TraceDetail detail, bool on) { setDetail(traceBit(detail), on); }
    void setCpuDetails(bool on);
    void setVicDetails(bool on);
    void setCiaDetails(bool on);
    void setPlaDetails(bool on);
    void setMemDetails(bool on);
    void setCartDetails(bool on);
    void setAllDetails(bool on);
    void addMemoryRange(uint16_t lo, uint16_t hi);
    void clearMemoryRanges();
    const std::vector<TraceRange>& memoryRanges() const { return memoryRanges_; }

    // --- buffer and file ----------------------------------------------------------------------
    // Closes any open trace file, then opens (truncating) the new one. Returns false when it cannot
    // be opened; output then goes to the buffer only.
    bool openFile(const std::string& path);
    bool isFileOpen() const { return traceFile_.is_open(); }
    // Hands the trace file's buffered lines to the system, so a crash or a look at the file while the
    // program runs finds them; called once per pass of the run loop, not per line.
    void flushFile() {
        if (traceFile_.is_open()) traceFile_.flush();
    }
    // Prints every buffered line, oldest first, to standard output and empties the buffer.
    void dumpBuffer();
    void clearBuffer();
    void record(std::string line);
    std::string formatStamp(const TraceTimestamp& t) const;

    // Lines currently held, oldest first.
    std::vector<std::string> bufferedLines() const;
    size_t bufferedLineCount() const { return ringCount_; }
    // Lines pushed out of the full ring since it was last emptied.
    uint64_t droppedLineCount() const { return droppedLines_; }
    size_t bufferLimit() const { return bufferLimit_; }
    // Changes the ring's size (at least one line); keeps the newest lines that still fit.
    void setBufferLimit(size_t lines);

    // --- status texts -------------------------------------------------------------------------
    std::string describeStatus() const;
    std::string describeDetails() const;
    std::string describeMemoryRanges() const;

    // --- text emitters: stamp + tag + the caller's body -----------------------------------------
    void traceCpuIrq(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuIrq)) recordTagged("[CPU:IRQ] ", body, t);
    }
    void traceCpuNmi(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuNmi)) recordTagged("[CPU:NMI] ", body, t);
    }
    void traceCpuStack(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuStack)) recordTagged("[CPU:STACK] ", body, t);
    }
    void traceCpuBa(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuBa)) recordTagged("[CPU:BA] ", body, t);
    }
    void traceCpuJam(std::string_view body, const TraceTimestamp& t) {
        if (isCpuEnabled(TraceDetail::CpuJam)) recordTagged("[CPU:JAM] ", body, t);
    }
    void traceVicReg(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicReg)) recordTagged("[VIC:REG] ", body, t);
    }
    void traceVicBadline(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicBadline)) recordTagged("[VIC:BADLINE] ", body, t);
    }
    void traceVicSprite(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicSprite)) recordTagged("[VIC:SPRITE] ", body, t);
    }
    void traceVicBus(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicBus)) recordTagged("[VIC:BUS] ", body, t);
    }
    void traceVicEvent(std::string_view body, const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicEvent)) recordTagged("[VIC] ", body, t);
    }
    // The cartridge's bodies carry their own tags.
    void traceCartMem(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartMem)) recordTagged({}, body, t);
    }
    void traceCartCtrl(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartCtrl)) recordTagged({}, body, t);
    }
    void traceCartLine(std::string_view body, const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartLine)) recordTagged({}, body, t);
    }
    // Only the global switch: the CIAs and memory test their own predicates before calling.
    void traceStamped(std::string_view body, const TraceTimestamp& t) {
        if (enabled) recordTagged({}, body, t);
    }

    // --- formatted emitters -------------------------------------------------------------------
    void traceCpuExec(uint16_t pc, uint8_t opcode, const TraceTimestamp& t) {
        if (cpu != nullptr && isCpuEnabled(TraceDetail::CpuExec)) emitCpuExec(pc, opcode, t);
    }
    void traceCiaIrq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t) {
        if (isCiaEnabled(chip, TraceDetail::CiaIrq)) emitCiaIrq(chip, icr, raised, t);
    }
    void traceCiaTimer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t) {
        if (isCiaEnabled(chip, TraceDetail::CiaTimer)) emitCiaTimer(chip, timer, value, underflow, t);
    }
    void traceSidWrite(uint16_t reg, uint8_t value, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Sid)) emitSidWrite(reg, value, t);
    }
    // Memory tests its detail bits and the address ranges before calling.
    void traceMemRead(uint16_t address, uint8_t value, uint16_t pc, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Mem)) emitMemAccess("READ", address, value, pc, t);
    }
    void traceMemWrite(uint16_t address, uint8_t value, uint16_t pc, const TraceTimestamp& t) {
        if (enabled && hasCategory(TraceCategory::Mem)) emitMemAccess("WRITE", address, value, pc, t);
    }
    void traceCartBank(std::string_view mapperName, int bank, uint16_t windowStart, uint16_t windowEnd,
                       const TraceTimestamp& t) {
        if (isCartEnabled(TraceDetail::CartBank)) emitCartBank(mapperName, bank, windowStart, windowEnd, t);
    }
    void tracePlaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                       const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaMode)) emitPlaLines(mode, game, exrom, charen, hiram, loram, t);
    }
    void tracePlaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen,
                           bool hiram, bool loram, const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaPort)) {
            emitPlaPortWrite(oldValue, newValue, game, exrom, charen, hiram, loram, t);
        }
    }
    void tracePlaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr,
                         uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                         const TraceTimestamp& t) {
        if (isPlaEnabled(TraceDetail::PlaResolve)) {
            emitPlaResolve(address, region, offset, mcr, mode, game, exrom, charen, hiram, loram, t);
        }
    }
    void traceVicRaster(uint16_t line, uint16_t dot, bool irq, uint8_t d011, uint8_t d012,
                        const TraceTimestamp& t) {
        if (isVicEnabled(TraceDetail::VicRaster)) emitVicRaster(line, dot, irq, d011, d012, t);
    }

    // The C64 processor, set once by the debug manager while the machine is wired.
    const ITraceRegisterSource* cpu = nullptr;

    // Read directly by hot paths; changed through the operations above.
    bool enabled = false;
    uint32_t categoryMask = 0;
    uint64_t detailMask = 0;

private:
    bool gate(TraceCategory category, uint64_t details) const {
        return enabled && (categoryMask & traceBit(category)) != 0 && (details & detailMask) != 0;
    }

    void recordTagged(std::string_view tag, std::string_view body, const TraceTimestamp& t);
    void appendStamp(std::string& out, const TraceTimestamp& t) const;
    std::string stampedLine(const TraceTimestamp& t, size_t extraLength = 0) const;
    void store(std::string&& line);

    void emitCpuExec(uint16_t pc, uint8_t opcode, const TraceTimestamp& t);
    void emitCiaIrq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t);
    void emitCiaTimer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t);
    void emitSidWrite(uint16_t reg, uint8_t value, const TraceTimestamp& t);
    void emitMemAccess(std::string_view kind, uint16_t address, uint8_t value, uint16_t pc,
                       const TraceTimestamp& t);
    void emitCartBank(std::string_view mapperName, int bank, uint16_t windowStart, uint16_t windowEnd,
                      const TraceTimestamp& t);
    void emitPlaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                      const TraceTimestamp& t);
    void emitPlaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen,
                          bool hiram, bool loram, const TraceTimestamp& t);
    void emitPlaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr,
                        uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                        const TraceTimestamp& t);
    void emitVicRaster(uint16_t line, uint16_t dot, bool irq, uint8_t d011, uint8_t d012,
                       const TraceTimestamp& t);

    std::ofstream traceFile_;
    // Ring of the newest lines: ring_[(ringStart_ + i) % ring_.size()] is the i-th oldest.
    std::vector<std::string> ring_;
    size_t ringStart_ = 0;
    size_t ringCount_ = 0;
    size_t bufferLimit_ = defaultBufferLimit;
    uint64_t droppedLines_ = 0;
    std::vector<TraceRange> memoryRanges_;
};

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/VicMemoryView.h"

struct VicRuntimeChunk;

// The chip's side of the memory bus: the 16K bank its top address lines select, the reads of its
// accesses through the board's view, and the span of RAM whose writes the board must report (what a
// line draws later than it fetched). The bank lines come straight from CIA2's port, so a line's
// fetches may read several banks: the bank at the line's start and each change in the line with the
// cycle whose fetches see it first. The bank of each line is logged for the line's render and the
// monitor. Every read takes the board's view (null: the chip sees no memory and reads $FF).
class VicBus {
public:
    // The bank changes of a line kept with their cycles; later ones replace the last one's bank.
    static constexpr int kBankChangesKept = 24;

    // --- the bank of each line ---
    void fitLines(size_t lines, bool keep);
    void resetLines(size_t lines, uint16_t bank);
    size_t lines() const { return lineBank_.size(); }
    // The bank `line` started with, or changed to last (0 outside the frame).
    uint16_t lineBank(int line) const {
        return line >= 0 && size_t(line) < lineBank_.size() ? lineBank_[size_t(line)] : 0;
    }
    void setLineBank(int line, uint16_t bank) { lineBank_[size_t(line)] = bank; }
    // Cycle 0 of `line`: the bank the lines select now.
    void startLine(int line, uint16_t bank);
    // The port moved the lines while the chip stands before `cycle`: its write lands in phi2 of the
    // cycle the chip ran last, so the fetches from `cycle`'s phi1 on read the new bank. False when the
    // line's bank stays.
    bool bankChanged(int line, int cycle, uint16_t bank);
    bool bankChangedInLine() const { return bankChanges_ != 0; }
    // The bank the phi1 access of `cycle` in the line being run reads.
    uint16_t fetchBank(int cycle) const {
        uint16_t bank = lineStartBank_;
        for (int i = 0; i < bankChanges_ && bankChangeCycle_[size_t(i)] <= cycle; ++i) bank = bankChangeBase_[size_t(i)];
        return bank;
    }
    // The bank of the line being run's idle fetch, as `line`'s log holds it.
    void settleIdleBank(int line) { idleBank_ = lineBank(line); }

    // --- reads ---
    // The byte at `address` ($0000-$3FFF) of the bank logged for `line`.
    uint8_t read(const VicMemoryView* memory, uint16_t address, int line) const {
        if (!memory) return 0xFF;
        const uint16_t l = uint16_t(line);
        const uint16_t base = l < lineBank_.size() ? lineBank_[l] : 0;
        return memory->read(uint16_t(address & 0x3FFF), base);
    }
    // The idle fetch reads $3FFF of the line's bank; that address never falls into the character ROM
    // window, so outside the Ultimax view (where it is the cartridge's $FFFF) the byte comes straight
    // from RAM.
    uint8_t idleFetch(const VicMemoryView* memory, int line) const {
        if (!memory) return 0xFF;
        const uint16_t base = lineBank(line);
        if (memory->ultimaxView()) [[unlikely]] return memory->read(0x3FFF, base);
        return memory->ramByte(size_t(base | 0x3FFF));
    }
    // idleFetch of the line being run, with the bank settleIdleBank keeps.
    uint8_t idleByte(const VicMemoryView* memory) const {
        if (!memory) [[unlikely]] return 0xFF;
        if (memory->ultimaxView()) [[unlikely]] return memory->read(0x3FFF, idleBank_);
        return memory->ramByte(idleBank_ | 0x3FFFu);
    }
    // The byte the g-access of `cycle` reads at `address` ($0000-$3FFF) of that cycle's bank.
    uint8_t cycleRead(const VicMemoryView* memory, int cycle, uint16_t address) const {
        if (!memory) return 0xFF;
        return memory->read(uint16_t(address & 0x3FFF), fetchBank(cycle));
    }

    // --- the watched span ---
    // Sets the span of RAM ($0000-$FFFF, `from` to `to`) the board reports writes into. Within a line
    // the span only grows; `fresh` starts the line's span over.
    void watch(WriteWatch& watch, int from, int to, bool fresh);

    // --- the bases of character set, matrix and bitmap (the monitor's) ---
    void updatePointers(uint16_t bank, uint8_t d018) {
        charBase_ = uint16_t(bank + ((d018 >> 1) & 7) * 2048);
        matrixBase_ = uint16_t(bank + (d018 >> 4) * 1024);
        bitmapBase_ = uint16_t(bank + ((d018 >> 3) & 1) * 8192);
    }
    uint16_t charBase() const { return charBase_; }
    uint16_t matrixBase() const { return matrixBase_; }
    uint16_t bitmapBase() const { return bitmapBase_; }

    // --- saved state ---
    void save(VicRuntimeChunk& chunk) const;
    // The loaded log in place of this one (any length until fitLoaded).
    void adoptLoaded(VicRuntimeChunk& chunk);
    // A log of another length than `lines` becomes one of `lines` lines in `bank`; a base past the 64K
    // would read outside RAM, so each keeps its bank bits only.
    void fitLoaded(size_t lines, uint16_t bank);
    // After a load without the line's bank changes: the line being run starts from its logged bank,
    // unchanged.
    void settleLoaded(int line) {
        lineStartBank_ = lineBank(line);
        bankChanges_ = 0;
    }
    // The line's bank at its start, its changes so far, the span of RAM watched over it.
    void saveLine(VicRuntimeChunk& chunk) const;
    void loadLine(const VicRuntimeChunk& chunk);
    // The board watches the span the line watched when it was saved; false when there was none (no
    // write watch, or a span out of range), which leaves the span to be set anew.
    bool rewatch(WriteWatch& watch);

private:
    std::vector<uint16_t> lineBank_;
    uint16_t lineStartBank_ = 0;
    uint8_t bankChanges_ = 0;
    std::array<uint8_t, kBankChangesKept> bankChangeCycle_{};
    std::array<uint16_t, kBankChangesKept> bankChangeBase_{};
    uint16_t idleBank_ = 0;
    int lineWatchFrom_ = 0x10000;
    int lineWatchTo_ = -1;
    uint16_t charBase_ = 0;
    uint16_t matrixBase_ = 0;
    uint16_t bitmapBase_ = 0;
};

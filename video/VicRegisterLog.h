#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/VicRegisterFile.h"

struct VicRuntimeChunk;

// Register-change kinds of the frame's change list.
enum class VicChangeKind : uint8_t {
    Color = 0,
    D011 = 1,
    D016 = 2,
    D018 = 3,
    D01B = 4,
    D01C = 5,
    D01D = 6,
    D015 = 7,
    SpriteX = 8,
};

struct VicRegisterChange {
    uint8_t kind = 0;
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint16_t address = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

struct VicRegisterWrite {
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint16_t address = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

struct VicMaskWrite {
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

using VicLineChanges = std::span<const VicRegisterChange>;

// The frame's write logs as a saved state holds them.
struct VicFrameLogs {
    std::vector<VicRegisterChange> changes, previousChanges;
    std::vector<VicRegisterWrite> xWrites, colorWrites;
    std::array<std::vector<VicMaskWrite>, 4> maskWrites;
    int32_t modeChangeLine = -1, cselChangeLine = -1;
};

// What the registers did while the frame ran: the values of $D011, $D016 and $D018 each line latched
// as it started, and every write of the frame with its line and cycle. A line is drawn after its last
// cycle, so everything that asks what a register held at a position of a line (the g-accesses, the
// border, VicTimelines' per-pixel timelines, the monitor) asks this log.
class VicRegisterLog {
public:
    enum class MaskRegister { D015, D01B, D01C, D01D };

    VicRegisterLog();

    // --- the registers each line latched ($D011, $D016, $D018, indexed by raster line) ---
    void fitLines(size_t lines, bool keep);
    void resetLines(size_t lines); // the power-on values on every line
    // Cycle 0: the line's own latch.
    void latchLine(int line, const VicRegisterFile& registers) {
        lineD011_[size_t(line)] = registers.d011 & 0x7F;
        lineD016_[size_t(line)] = registers.d016 & 0x1F;
        lineD018_[size_t(line)] = registers.d018 & 0xFE;
    }
    // The first cycle of the bad-line hold: the next line's latch as the registers stand now.
    void latchNextLine(int next, const VicRegisterFile& registers) {
        lineD011_[size_t(next)] = registers.d011 & 0x7F;
        lineD016_[size_t(next)] = registers.d016;
        lineD018_[size_t(next)] = registers.d018;
    }
    uint8_t latchedD011(int line) const { return lineD011_[size_t(line)]; }
    uint8_t latchedD016(int line) const { return lineD016_[size_t(line)]; }
    uint8_t latchedD018(int line) const { return lineD018_[size_t(line)]; }
    size_t lines() const { return lineD011_.size(); }
    // A loader's tables in place of these (swapped; any length until fitLatches).
    void adoptLatches(std::vector<uint8_t>& d011, std::vector<uint8_t>& d016, std::vector<uint8_t>& d018);
    // A table of another length than `lines` becomes one of `lines` lines holding its fill.
    void fitLatches(size_t lines, uint8_t fillD011, uint8_t fillD016, uint8_t fillD018);
    // $D011 without bit 7, $D018 without bit 0, as the latches hold them.
    void maskLatches();
    void save(VicRuntimeChunk& chunk) const;
    void saveLogs(VicFrameLogs& logs) const;
    // A loader's logs in place of these (moved).
    void adoptLogs(VicFrameLogs& logs);

    // --- the frame's writes ---
    void frameStart();
    // A write that changed the register; one that changed ECM, BMM or MCM, or CSEL, marks its line
    // (the mode line and the border's compares then follow the line's writes).
    void logChange(VicChangeKind kind, uint32_t raster, uint32_t cycle, uint16_t address, uint8_t oldValue,
                   uint8_t newValue) {
        if (oldValue == newValue) return;
        changes_.push_back(VicRegisterChange{uint8_t(kind), raster, cycle, address, oldValue, newValue});
        const uint8_t changed = uint8_t(oldValue ^ newValue);
        if ((kind == VicChangeKind::D011 && (changed & 0x60)) || (kind == VicChangeKind::D016 && (changed & 0x10)))
            modeChangeLine_ = int(raster);
        if (kind == VicChangeKind::D016 && (changed & 0x08)) cselChangeLine_ = int(raster);
    }
    void logX(uint32_t raster, uint32_t cycle, uint16_t address, uint8_t oldValue, uint8_t newValue) {
        xWrites_.push_back(VicRegisterWrite{raster, cycle, address, oldValue, newValue});
    }
    void logColour(uint32_t raster, uint32_t cycle, uint16_t address, uint8_t oldValue, uint8_t newValue) {
        colorWrites_.push_back(VicRegisterWrite{raster, cycle, address, oldValue, newValue});
    }
    void logMask(MaskRegister which, uint32_t raster, uint32_t cycle, uint8_t oldValue, uint8_t newValue) {
        maskWrites_[size_t(which)].push_back(VicMaskWrite{raster, cycle, oldValue, newValue});
    }
    // A write on `line` changed CSEL; one changed ECM, BMM or MCM.
    bool cselChangedOn(int line) const { return cselChangeLine_ == line; }
    bool modeChangedOn(int line) const { return modeChangeLine_ == line; }
    const std::vector<VicRegisterChange>& changes() const { return changes_; }
    const std::vector<VicRegisterChange>& previousChanges() const { return previousChanges_; }
    const std::vector<VicRegisterWrite>& colorWrites() const { return colorWrites_; }
    const std::vector<VicMaskWrite>& maskWrites(MaskRegister which) const { return maskWrites_[size_t(which)]; }
    // The writes of `line` (the line being run or drawn: the last the logs hold).
    VicLineChanges lineChanges(int line) const;
    std::span<const VicRegisterWrite> lineXWrites(int line) const;
    std::span<const VicRegisterWrite> lineColourWrites(int line) const;
    std::span<const VicMaskWrite> lineMaskWrites(MaskRegister which, int line) const;

    // --- a register at a position of the line being run, from its writes so far ---
    // $D016 or $D018 (`kind`) at frame x `x` of `line`, from `latched` on.
    uint8_t valueAt(VicChangeKind kind, uint8_t latched, int line, int x) const;
    // BMM and ECM as the g-access in phi1 of `cycle` sees them: a write logged as standing before
    // cycle c is made in phi2 of c - 1, after that cycle's g-access.
    uint8_t modeFetchBits(int line, int cycle, uint8_t latched) const;
    // A write in `cycle` (logged before it) cleared BMM: that cycle's g-access is the mixed one.
    bool bitmapEndsInFetch(int line, int cycle) const;
    // $D018 at frame x `x` of `raster` in this frame or the last, from `latched` (the line's latch).
    uint8_t d018At(int raster, int x, bool previousFrame, uint8_t latched) const;

private:
    std::vector<uint8_t> lineD011_;
    std::vector<uint8_t> lineD016_;
    std::vector<uint8_t> lineD018_;

    std::vector<VicRegisterChange> changes_;
    std::vector<VicRegisterChange> previousChanges_;
    std::vector<VicRegisterWrite> xWrites_;
    std::vector<VicRegisterWrite> colorWrites_;
    std::array<std::vector<VicMaskWrite>, 4> maskWrites_;
    // The last line on which a write changed ECM, BMM or MCM, and CSEL (-1: none this frame).
    int modeChangeLine_ = -1;
    int cselChangeLine_ = -1;
};

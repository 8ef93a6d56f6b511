#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/VicRegisterFile.h"
#include "video/VicTiming.h"

struct VicRuntimeChunk;

// When a register write reaches each part of the chip. A write the logs hold as standing before
// cycle c is made in the processor's phi2 of cycle c - 1; a part sees it from frame x 8c - lead (the
// sprite parts, which run over the whole line: from line pixel 8c - lead; line pixel p is frame x
// p - 93). The leads come from the splits of the test programs named where each is used.
struct VicWriteLead {
    static constexpr int kGraphics = 93;        // $D016's XSCROLL and $D018 to the graphics (cycleToX)
    static constexpr int kColour = 104;         // $D020-$D02E, past the graphics pipeline
    static constexpr int kBorderCompare = 101;  // CSEL as the border compares see it
    static constexpr int kModeSet = 101;        // ECM or BMM set, and MCM either way, to the decoder
    static constexpr int kModeClear = 99;       // ECM or BMM cleared (one pixel less when both end)
    static constexpr int kPairLatch = 98;       // MCM to the sequencer's pixel-pair latch
    static constexpr int kPairLow = 97;         // MCM to the pair's low bit
    static constexpr int kScrollPhase = 98;     // XSCROLL's low bit to the pair latch's phase
    static constexpr int kSpriteMode = 5;       // $D01C, $D01D to the sprite sequencers (line pixels)
    static constexpr int kSpritePriority = 6;   // $D01B to the output multiplexer (line pixels)
    static constexpr int kSpriteX = 4;          // a sprite's X to its comparator (line pixels)
    static constexpr int kSpriteEnable = 0;     // $D015 (line pixels; the monitor's view only)
};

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

// The sprite registers of the line being drawn at each line pixel (bit s: sprite s), and the value
// each holds all line (-1: it varies).
struct VicSpriteTimelines {
    enum Register { Enable = 0, Multicolor = 1, ExpandX = 2, Priority = 3 };
    std::array<std::array<uint8_t, VicTiming::kLineBufferSize>, 4> lines{};
    std::array<int16_t, 4> uniform{-1, -1, -1, -1};
    const uint8_t* operator[](Register r) const { return lines[size_t(r)].data(); }
};

using VicLineChanges = std::span<const VicRegisterChange>;

// The frame's write logs as a saved state holds them.
struct VicFrameLogs {
    std::vector<VicRegisterChange> changes, previousChanges;
    std::vector<VicRegisterWrite> xWrites, colorWrites;
    std::array<std::vector<VicMaskWrite>, 4> maskWrites;
    int32_t modeChangeLine = -1, cselChangeLine = -1;
};

// The per-line register timelines: the registers each line latched as it started, every write of
// the frame in logs, and from them what each register held at every pixel of the line being drawn.
// The chip draws a line after its last cycle from RAM and these timelines, so a write shows at the
// pixel the chip would have shown it at (VicWriteLead).
class VicTimelines {
public:
    // ECM, BMM and MCM (bits 6, 5, 4) of modeLine(), with MCM as the pair latch and the pair's low bit
    // take it, and XSCROLL's low bit as the pair latch's phase takes it.
    static constexpr uint8_t kModePairLatch = 0x01, kModePairLow = 0x02, kModeScrollOdd = 0x04;
    enum class MaskRegister { D015, D01B, D01C, D01D };

    VicTimelines();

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

    // --- the frame's write logs ---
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
    // A write on `line` changed CSEL.
    bool cselChangedOn(int line) const { return cselChangeLine_ == line; }
    const std::vector<VicRegisterChange>& changes() const { return changes_; }
    const std::vector<VicRegisterChange>& previousChanges() const { return previousChanges_; }
    const std::vector<VicRegisterWrite>& colorWrites() const { return colorWrites_; }
    const std::vector<VicMaskWrite>& maskWrites(MaskRegister which) const { return maskWrites_[size_t(which)]; }
    // The writes of `line` (the line being run or drawn: the last the logs hold).
    VicLineChanges lineChanges(int line) const;
    std::span<const VicRegisterWrite> lineXWrites(int line) const;

    // --- the timelines of the line being drawn ---
    // Every timeline of `line` from its latch and writes (`registers` as they stand now: what the
    // line's last write left).
    void build(int line, int lines, const VicRegisterFile& registers);
    // ECM, BMM and MCM at each pixel of `line` into modeLine(); false (and nothing built) when no
    // write on the line changed one of them.
    bool buildModeLine(int line);
    const VicSpriteTimelines& spriteLines() const { return sprites_; }
    // Colour register `reg` ($D020 + reg) at frame x `x`; `colors` as they stand now.
    uint8_t colorAt(int reg, int x, const std::array<uint8_t, 15>& colors) const {
        return (colorVaries_ & (1u << reg)) ? colorLine_[size_t(reg)][size_t(x)] : colors[size_t(reg)];
    }
    uint16_t colorVaries() const { return colorVaries_; } // bit n: $D020 + n was written on the line
    const uint8_t* colorLine(int reg) const { return colorLine_[size_t(reg)].data(); }
    bool d016Varies() const { return d016Varies_; }
    bool d018Varies() const { return d018Varies_; }
    uint8_t d016At(int x) const { return d016Line_[size_t(x)]; }
    uint8_t d018At(int x) const { return d018Line_[size_t(x)]; }
    uint8_t modeAt(int x) const { return modeLine_[size_t(x)]; }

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

    VicSpriteTimelines sprites_;
    // Colour registers replayed over the line: a per-pixel copy for each register written on it.
    std::array<std::array<uint8_t, VicTiming::kFrameWidth>, 15> colorLine_{};
    uint16_t colorVaries_ = 0;
    bool d016Varies_ = false;
    bool d018Varies_ = false;
    // The value the $D016 and $D018 timelines hold at every pixel, -1 where they vary: a line that
    // keeps it needs no refill.
    std::array<int16_t, 2> uniform_{-1, -1};
    std::array<uint8_t, VicTiming::kFrameWidth> d016Line_{};
    std::array<uint8_t, VicTiming::kFrameWidth> d018Line_{};
    std::array<uint8_t, VicTiming::kFrameWidth> modeLine_{};
};

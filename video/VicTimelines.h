#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/VicRegisterFile.h"
#include "video/VicRegisterLog.h"
#include "video/VicTiming.h"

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

// The sprite registers of the line being drawn at each line pixel (bit s: sprite s), and the value
// each holds all line (-1: it varies).
struct VicSpriteTimelines {
    enum Register { Enable = 0, Multicolor = 1, ExpandX = 2, Priority = 3 };
    std::array<std::array<uint8_t, VicTiming::kLineBufferSize>, 4> lines{};
    std::array<int16_t, 4> uniform{-1, -1, -1, -1};
    const uint8_t* operator[](Register r) const { return lines[size_t(r)].data(); }
};

// The per-pixel register timelines of the line being drawn: what each register held at every pixel
// of the line, built after its last cycle from the line's latch and writes in VicRegisterLog. The
// chip draws a line from RAM and these timelines, so a write shows at the pixel the chip would have
// shown it at (VicWriteLead).
class VicTimelines {
public:
    // ECM, BMM and MCM (bits 6, 5, 4) of modeLine(), with MCM as the pair latch and the pair's low bit
    // take it, and XSCROLL's low bit as the pair latch's phase takes it.
    static constexpr uint8_t kModePairLatch = 0x01, kModePairLow = 0x02, kModeScrollOdd = 0x04;

    // Every timeline of `line` from its latch and writes in `log` (`registers` as they stand now:
    // what the line's last write left).
    void build(const VicRegisterLog& log, int line, int lines, const VicRegisterFile& registers);
    // ECM, BMM and MCM at each pixel of `line` into modeLine(); false (and nothing built) when no
    // write on the line changed one of them.
    bool buildModeLine(const VicRegisterLog& log, int line);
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

private:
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

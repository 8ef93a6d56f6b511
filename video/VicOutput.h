#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/VicGraphics.h"
#include "video/VicTiming.h"

class FrameSink;
class VicSpriteUnit;
class VicTimelines;

// The row state a drawn line left, kept per line for the monitor.
struct VicRowSnapshot {
    bool valid = false;
    int32_t raster = 0;
    int32_t firstBadlineY = -1;
    uint8_t rc = 0;
    uint16_t vcBase = 0;
    uint16_t vmliBase = 0;
    uint8_t vmliFetchIndex = 0;
    bool displayEnabled = false;
    bool displayEnabledNext = false;
    bool badLine = false;
    bool badLineSampled = false;
    uint8_t d011 = 0;
    uint8_t d016 = 0;
    uint8_t d018 = 0;
};

// The planes of a drawn line, kept per line for the monitor: the line is drawn into them.
struct VicPixelSnapshot {
    bool valid = false;
    int32_t raster = 0;
    std::array<uint8_t, VicTiming::kFrameWidth> graphicsColor{};
    std::array<uint8_t, VicTiming::kFrameWidth> graphicsForeground{};
    std::array<uint8_t, VicTiming::kFrameWidth> graphicsSource{};
    std::array<uint8_t, VicTiming::kFrameWidth> borderMask{};
    std::array<uint8_t, VicTiming::kFrameWidth> finalColor{};
    std::array<uint8_t, VicTiming::kFrameWidth> spriteMask{};
};

// What the output multiplexer mixes a line from besides the planes: the line's register timelines
// (the colour registers as written over the line), the colours as they stand now, the sprite unit's
// planes, and the border's state at the line's start.
struct VicOutputLine {
    int line;
    int frameRow; // the frame row the line is drawn on
    const VicTimelines& timelines;
    const std::array<uint8_t, 15>& colors;
    const VicSpriteUnit& sprites;
    // The main border flip-flop was set at the line's start, and the line lies in the vertical border
    // (it then shows border all along).
    bool closedAtStart;
    bool verticalBorderLine;
};

// The pixel output: the multiplexer that puts border, sprites and graphics together by their
// priorities into the colours of a line, which go to the frame sink; and the planes and row states of
// the drawn lines, kept for the monitor (this frame's and the last).
class VicOutput {
public:
    void fitLines(size_t lines, int line);
    void reset();
    void frameStart();

    // Points the planes at `line`'s snapshot, which the line is then drawn into.
    void seat(int line) { seat(pixelSnapshots_[size_t(line)]); }
    VicGraphicsPlanes graphicsPlanes() const { return {graphicsColor_, graphicsForeground_, graphicsSource_}; }
    std::span<uint8_t> borderMask() const { return borderMask_; }
    // Mixes the seated line and puts it out. True when its sprites met its graphics (the pixels where
    // sprite-background collisions can arise); false when none of its sprite pixels shows.
    bool compose(const VicOutputLine& in, FrameSink& sink);
    // The line's snapshot holds its planes as drawn (a chip without a frame sink draws nothing: the
    // planes as the last drawing left them) and its sprite mask.
    void keepLine(int line, bool drawn, const uint8_t* spritePresent);
    void keepRow(const VicRowSnapshot& row) { rowSnapshots_[size_t(row.raster)] = row; }
    // The border rows below the last line of the frame.
    static void finishFrame(FrameSink* sink, const VicTiming& timing, uint8_t border);

    const std::vector<VicRowSnapshot>& rowSnapshots() const { return rowSnapshots_; }
    const std::vector<VicRowSnapshot>& previousRowSnapshots() const { return previousRowSnapshots_; }
    const std::vector<VicPixelSnapshot>& pixelSnapshots() const { return pixelSnapshots_; }
    const std::vector<VicPixelSnapshot>& previousPixelSnapshots() const { return previousPixelSnapshots_; }

private:
    void seat(VicPixelSnapshot& snapshot);
    void applySpriteColors(const VicOutputLine& in);

    std::vector<VicRowSnapshot> rowSnapshots_;
    std::vector<VicRowSnapshot> previousRowSnapshots_;
    std::vector<VicPixelSnapshot> pixelSnapshots_;
    std::vector<VicPixelSnapshot> previousPixelSnapshots_;
    // The planes of the line being drawn are the planes of its pixel snapshot, so keeping the
    // snapshot costs no copy.
    std::span<uint8_t> graphicsColor_;
    std::span<uint8_t> graphicsForeground_;
    std::span<uint8_t> graphicsSource_;
    std::span<uint8_t> borderMask_;
    std::span<uint8_t> finalColor_;
    // Each sprite's colour at each line pixel it shows.
    std::array<std::array<uint8_t, VicTiming::kLineBufferSize>, 8> spriteColor_{};
};

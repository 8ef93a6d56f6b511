#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "video/VicCyclePlan.h"

class Vic;

// Plain records the monitor's vic reports format. VicViews fills them on request from the chip's live
// state; filling one changes nothing and costs nothing while no one asks.

struct VicRasterSample {
    bool valid = false;
    int32_t raster = -1;
    int32_t cycle = -1;
    uint16_t visibleRaster = 0;
    uint16_t target = 0;
    bool targetInRange = false;
    bool matched = false;
    bool sampledBefore = false;
    std::string reason;
};

struct VicCollisionTiming {
    bool seen = false;
    int32_t raster = 0;
    int32_t firstX = 0;
    int32_t approxCycle = -1;
    uint8_t newlySet = 0;
};

struct VicRegisterView {
    uint16_t raster = 0;
    int32_t cycle = 0;
    std::array<uint8_t, 8> spriteX{};
    std::array<uint8_t, 8> spriteY{};
    uint8_t d010 = 0, d015 = 0, d017 = 0, d01b = 0, d01c = 0, d01d = 0;
    uint8_t d011 = 0;  // bits 0-6; bit 7 is bit 8 of the raster line
    uint8_t d016 = 0;
    uint8_t d018 = 0;
    uint16_t rasterCompare = 0;
    uint8_t d019 = 0, d01a = 0;
    bool irqLineActive = false;
    bool compareSampledThisLine = false;
    int32_t compareCycle = 0;
    bool compareMatch = false;
    uint8_t targetInRange = 0;
    uint8_t d01e = 0, d01f = 0;
    std::array<uint8_t, 7> colors{};  // $D020-$D026
    std::array<uint8_t, 8> spriteColor{};
    uint8_t d013 = 0, d014 = 0;
    uint8_t latchedD011 = 0, latchedD016 = 0, latchedD018 = 0;
    uint16_t liveBankBase = 0;  // what CIA2 selects now ("DD00 bank")
    bool verticalBorder = false, leftBorder = false, rightBorder = false;
    int32_t openX = 0, closeX = 0;
    bool lineVerticalBorder = false;
    int32_t lineOpenX = 0, lineCloseX = 0, innerX0 = 0, innerX1 = 0, topOpen = 0, bottomClose = 0;
    bool inWindow = false;
    uint16_t charBase = 0, screenBase = 0, bitmapBase = 0;
    uint16_t lineBankBase = 0;  // the bank the current line fetches from ("VIC bank")
    VicRasterSample rasterIrqSample;
};

struct VicSpriteDmaEntry {
    bool enable = false;
    int32_t y = 0, x = 0;
    bool dma = false, rowLatched = false, yExpand = false;
    uint8_t mc = 0, mcBase = 0;
    int32_t row = 0, currentRow = 0;
    uint8_t pointer = 0;
    uint16_t dataBase = 0;
    std::array<uint8_t, 3> shiftBytes{};
    bool rowPrepared = false;
    int32_t xStart = 0, width = 0, outBit = 0, repeat = 0;
    bool modeAtX = false, expandAtX = false, enableAtX = false;
};

struct VicSpriteDmaView {
    int32_t raster = 0, cycle = 0;
    uint8_t d015 = 0, d017 = 0, d01b = 0, d01c = 0, d01d = 0;
    std::array<VicSpriteDmaEntry, 8> sprites{};
    VicCollisionTiming spriteSprite;
    VicCollisionTiming spriteBackground;
};

struct VicBadlineView {
    uint16_t raster = 0;
    int32_t cycle = 0;
    bool badLine = false, badLineSampled = false, displayEnabled = false, displayEnabledNext = false,
         denSeenOn30 = false;
    int32_t firstBadlineY = -1;
    uint16_t vcBase = 0, vmliBase = 0;
    uint8_t vmliFetchIndex = 0, rc = 0;
};

struct VicBorderWindowRow {
    bool valid = false;
    int32_t raster = 0;
    uint8_t verticalBorder = 0;
    int32_t openX = 0, closeX = 0, topOpen = 0, bottomClose = 0;
    uint8_t inWindow = 0;
    uint8_t d011 = 0, d016 = 0;
};

// The cycle view of the monitor: the bus record of one position and the chip's live sequencer state.
struct VicTimelineCell {
    bool valid = false;
    bool isCurrent = false;
    int32_t requestedRaster = 0, requestedCycle = 0;
    int32_t currentRaster = 0, currentCycle = 0;
    std::string message;
    VicBusCycleInfo bus;
    bool rasterIrqSample = false;  // the compare is sampled in this cycle (the line's last)
    uint16_t irqTarget = 0;
    bool irqInRange = false, irqMatch = false, irqEnabled = false, irqPending = false, irqLine = false;
    bool badlineActive = false, denAtRaster = false, denSeenOn30 = false;
    uint16_t vcBase = 0;
    uint8_t vmli = 0, rc = 0;
    int32_t displayRow = 0;
    uint8_t fineY = 0, fineX = 0;
    bool spriteDetailValid = false, spriteActive = false, spriteRowLatched = false;
    uint8_t spriteMc = 0, spriteMcBase = 0;
    int32_t spriteRow = 0, spriteCurrentRow = 0;
    uint8_t spritePointer = 0;
    uint16_t spriteDataBase = 0;
    std::array<bool, 8> dmaActive{};
    std::array<bool, 8> rowLatched{};
};

// The monitor's views of the chip: records and texts built from its units' state when asked for. None
// changes the chip.
class VicViews {
public:
    explicit VicViews(const Vic& vic) : vic(vic) {}

    VicRegisterView registerView() const;
    VicSpriteDmaView spriteDmaView() const;
    VicBadlineView badlineView() const;
    VicBorderWindowRow borderWindowRow(int raster) const;
    VicTimelineCell describeRasterTimeline(int raster, int cycle) const;
    std::string describeBanks() const;
    std::string describePixelComposition(int raster, int x0, int x1) const;
    std::string graphicsModeName() const;
    // $D018 at frame x `x` of `raster`, in this frame or the last.
    uint8_t memoryPointersAt(int raster, int x, bool previousFrame = false) const;
    // The bad-line condition of `raster`: the live one on the line being run, else by the line's latch.
    bool isBadLine(int raster) const;

private:
    const Vic& vic;
};

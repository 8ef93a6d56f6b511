#pragma once

#include <array>
#include <cstdint>
#include <string>

// Plain records the monitor's vic reports format. The chip fills them on request from its live state;
// filling one changes nothing and costs nothing while no one asks.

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

// The monitor's views of the chip: records and texts filled from the live state when asked for.

#include <algorithm>
#include <cstdio>

#include "video/Vic.h"
#include "video/VicBankSource.h"

namespace {

std::string hex4(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    return buffer;
}

std::string hex2(unsigned value) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

// First line of the open window and last line inside it, by the line's RSEL.
int windowTop(uint8_t d011Value) { return (d011Value & 0x08) ? 51 : 55; }
int windowBottom(uint8_t d011Value) { return (d011Value & 0x08) ? 250 : 246; }

bool bitOf(uint8_t value, int bit) { return (value >> bit) & 1; }

}  // namespace

VicRegisterView Vic::registerView() const {
    VicRegisterView v;
    const int lines = timing->lines;
    // The line latches are those of the current line, of the last one when the raster is out of range.
    const size_t line = rasterLine < lines ? rasterLine : size_t(lines - 1);
    v.raster = rasterLine;
    v.cycle = rasterCycle;
    v.spriteX = spriteX;
    v.spriteY = spriteY;
    v.d010 = d010;
    v.d015 = d015;
    v.d017 = d017;
    v.d01b = d01b;
    v.d01c = d01c;
    v.d01d = d01d;
    v.d011 = d011 & 0x7F;
    v.d016 = d016;
    v.d018 = d018 & 0xFE;
    v.rasterCompare = rasterCompare & 0x1FF;
    v.d019 = irqPending;
    v.d01a = irqEnable;
    v.irqLineActive = (irqPending & irqEnable & 0x0F) != 0;
    v.compareSampledThisLine = rasterIrqSampled;
    v.compareCycle = timing->cyclesPerLine - 1;
    v.targetInRange = v.rasterCompare < lines;
    v.compareMatch = v.targetInRange && v.rasterCompare == visibleRaster();
    v.d01e = d01e;
    v.d01f = d01f;
    for (size_t i = 0; i < v.colors.size(); ++i) v.colors[i] = colors[i] & 0x0F;
    for (size_t i = 0; i < v.spriteColor.size(); ++i) v.spriteColor[i] = colors[7 + i] & 0x0F;
    v.d013 = d013;
    v.d014 = d014;
    v.latchedD011 = lineD011[line];
    v.latchedD016 = lineD016[line];
    v.latchedD018 = lineD018[line];
    v.lineBankBase = lineBankBase[line];
    v.liveBankBase = bankSource != nullptr ? bankSource->vicBankBase() : v.lineBankBase;
    v.charBase = charBase;
    v.screenBase = matrixBase;
    v.bitmapBase = bitmapBase;
    v.rasterIrqSample = lastRasterSample;
    v.verticalBorder = verticalBorder;
    v.leftBorder = leftBorder;
    v.rightBorder = rightBorder;
    v.openX = leftBorderOpenX;
    v.closeX = rightBorderCloseX;
    v.lineVerticalBorder = lineVerticalBorder[line] != 0;
    v.lineOpenX = lineBorderOpenX[line];
    v.lineCloseX = lineBorderCloseX[line];
    // The open part of the last drawn line's border mask: its first open pixel to the end of its last
    // open run.
    if (!v.lineVerticalBorder) {
        const auto first = std::find(borderMask.begin(), borderMask.begin() + kFrameWidth, 0);
        if (first != borderMask.begin() + kFrameWidth) {
            int last = kFrameWidth - 1;
            while (borderMask[size_t(last)] != 0) --last;
            v.innerX0 = int32_t(first - borderMask.begin());
            v.innerX1 = last + 1;
        }
    }
    v.topOpen = windowTop(v.latchedD011);
    v.bottomClose = windowBottom(v.latchedD011);
    v.inWindow = v.topOpen <= int(line) && int(line) <= v.bottomClose;
    return v;
}

VicSpriteDmaView Vic::spriteDmaView() const {
    VicSpriteDmaView v;
    v.raster = rasterLine;
    v.cycle = rasterCycle;
    v.d015 = d015;
    v.d017 = d017;
    v.d01b = d01b;
    v.d01c = d01c;
    v.d01d = d01d;
    for (int i = 0; i < 8; ++i) {
        const VicSpriteUnit& unit = sprites[size_t(i)];
        VicSpriteDmaEntry& e = v.sprites[size_t(i)];
        e.enable = bitOf(d015, i);
        e.y = spriteY[size_t(i)];
        e.x = spriteX[size_t(i)] | (bitOf(d010, i) ? 0x100 : 0);
        e.dma = unit.dma;
        e.rowLatched = unit.rowDataLatched;
        e.yExpand = unit.yExpand;
        e.mc = unit.mc;
        e.mcBase = unit.mcBase;
        e.row = unit.mcBase / 3;
        e.currentRow = unit.currentRow;
        e.pointer = unit.pointer;
        e.dataBase = unit.dataBase;
        e.shiftBytes = unit.shiftBytes;
        e.rowPrepared = unit.rowPrepared;
        e.xStart = unit.xStart;
        e.width = unit.width;
        e.outBit = unit.outBit;
        e.repeat = unit.repeat;
        const size_t x = size_t(std::clamp(unit.xStart + kFramePixel, 0, kLineBufferSize - 1));
        e.modeAtX = bitOf(spriteMulticolorLine[x], i);
        e.expandAtX = bitOf(spriteExpandXLine[x], i);
        e.enableAtX = bitOf(spriteEnableLine[x], i);
    }
    v.spriteSprite = spriteSpriteTiming;
    v.spriteBackground = spriteBackgroundTiming;
    return v;
}

VicBadlineView Vic::badlineView() const {
    VicBadlineView v;
    v.raster = rasterLine;
    v.cycle = rasterCycle;
    v.badLine = badLine;
    v.badLineSampled = badLineSampled;
    v.displayEnabled = displayEnabled;
    v.displayEnabledNext = displayEnabledNext;
    v.denSeenOn30 = denSeenOn30;
    v.firstBadlineY = firstBadlineY;
    v.vcBase = vcBase;
    v.vmliBase = vmliBase;
    v.vmliFetchIndex = vmliFetchIndex;
    v.rc = rc;
    return v;
}

VicBorderWindowRow Vic::borderWindowRow(int raster) const {
    VicBorderWindowRow row;
    if (raster < 0 || raster >= timing->lines) return row;
    const size_t r = size_t(raster);
    row.valid = true;
    row.raster = raster;
    row.verticalBorder = lineVerticalBorder[r] != 0;
    row.openX = lineBorderOpenX[r];
    row.closeX = lineBorderCloseX[r];
    row.topOpen = windowTop(lineD011[r]);
    row.bottomClose = windowBottom(lineD011[r]);
    row.inWindow = row.topOpen <= raster && raster <= row.bottomClose;
    row.d011 = lineD011[r] & 0x7F;
    row.d016 = lineD016[r] & 0x1F;
    return row;
}

VicTimelineCell Vic::describeRasterTimeline(int raster, int cycle) const {
    VicTimelineCell cell;
    cell.requestedRaster = raster;
    cell.requestedCycle = cycle;
    cell.currentRaster = rasterLine;
    cell.currentCycle = rasterCycle;
    cell.isCurrent = raster == int(rasterLine) && cycle == rasterCycle;
    if (raster < 0 || raster >= timing->lines) {
        cell.message = "Invalid raster: " + std::to_string(raster);
        return cell;
    }
    if (cycle < 0 || cycle >= timing->cyclesPerLine) {
        cell.message = "Invalid cycle: " + std::to_string(cycle);
        return cell;
    }
    const size_t r = size_t(raster);
    cell.valid = true;
    cell.bus = busCycleInfo(raster, cycle);
    cell.rasterIrqSample = cell.bus.lastCycle;
    cell.irqTarget = rasterCompare & 0x1FF;
    cell.irqInRange = cell.irqTarget < timing->lines;
    cell.irqMatch = cell.irqTarget == raster;
    cell.irqEnabled = irqEnable & 1;
    cell.irqPending = irqPending & 1;
    cell.irqLine = (irqPending & irqEnable & 0x0F) != 0;
    cell.badlineActive = isBadLine(raster);
    cell.denAtRaster = lineD011[r] & 0x10;
    cell.denSeenOn30 = denSeenOn30;
    cell.vcBase = vcBase;
    cell.vmli = vmliFetchIndex;
    cell.rc = rc;
    cell.displayRow = (displayEnabled ? vmliBase : vcBase) / 40;
    const bool currentLine = raster == int(rasterLine);
    cell.fineY = uint8_t((currentLine ? d011 : lineD011[r]) & 7);
    cell.fineX = uint8_t((currentLine ? d016 : lineD016[r]) & 7);
    if (cell.bus.spriteIndex >= 0 && cell.bus.spriteIndex < 8) {
        const VicSpriteUnit& unit = sprites[size_t(cell.bus.spriteIndex)];
        cell.spriteDetailValid = true;
        cell.spriteActive = unit.dma;
        cell.spriteRowLatched = unit.rowDataLatched;
        cell.spriteMc = unit.mc;
        cell.spriteMcBase = unit.mcBase;
        cell.spriteRow = unit.mcBase / 3;
        cell.spriteCurrentRow = unit.currentRow;
        cell.spritePointer = unit.pointer;
        cell.spriteDataBase = unit.dataBase;
    }
    for (size_t i = 0; i < 8; ++i) {
        cell.dmaActive[i] = sprites[i].dma;
        cell.rowLatched[i] = sprites[i].rowDataLatched;
    }
    return cell;
}

std::string Vic::describeBanks() const {
    const int lines = timing->lines;
    const int line = rasterLine < lines ? rasterLine : lines - 1;
    const unsigned base = lineBankBase[size_t(line)];
    const unsigned d = memoryPointersAt(line, 31, false);
    const unsigned charOffset = ((d >> 1) & 7) << 11;
    const unsigned screenOffset = (d << 6) & 0x3C00;
    const unsigned bitmapOffset = ((d >> 3) & 1) << 13;
    return "Active VIC Bank = " + std::to_string(base >> 14) + " ($" + hex4(base) + "-$" + hex4(base + 0x3FFF) +
           ")\n\n" + "CHAR Base   = offset $" + hex4(charOffset) + "  ->  address $" + hex4(base + charOffset) + "\n" +
           "Screen Base = offset $" + hex4(screenOffset) + "  ->  address $" + hex4(base + screenOffset) + "\n" +
           "Bitmap Base = offset $" + hex4(bitmapOffset) + "  ->  address $" + hex4(base + bitmapOffset) + "\n";
}

std::string Vic::describePixelComposition(int raster, int x0, int x1) const {
    if (raster < 0 || raster >= timing->lines) return "Raster " + std::to_string(raster) + " is out of range\n";
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::clamp(x0, 0, kFrameWidth - 1);
    x1 = std::clamp(x1, 0, kFrameWidth - 1);
    const size_t r = size_t(raster);
    const bool previous = r < previousPixelSnapshots.size() && previousPixelSnapshots[r].valid;
    const bool current = r < pixelSnapshots.size() && pixelSnapshots[r].valid;
    if (!previous && !current)
        return "No pixel composition snapshot available for raster " + std::to_string(raster) + "\n";
    const VicPixelSnapshot& snap = previous ? previousPixelSnapshots[r] : pixelSnapshots[r];
    std::string out = "Raster Pixel Composition Debug\n------------------------------\n";
    out += std::string("snapshot: ") + (previous ? "previous frame" : "current frame") + "\n";
    out += "raster: " + std::to_string(raster) + "\n";
    out += "fbY: " + std::to_string(raster - 51 + 32) + "\n";
    out += "x range: " + std::to_string(x0) + " - " + std::to_string(x1) + "\n\n";
    out += "  x    bgOpq bgCol bgSrc border final sprMask flags\n";
    out += "  --------------------------------------------------\n";
    char number[8];
    for (int x = x0; x <= x1; ++x) {
        const size_t i = size_t(x);
        const bool foreground = snap.graphicsForeground[i] != 0;
        const bool border = snap.borderMask[i] != 0;
        const bool sprite = snap.spriteMask[i] != 0;
        const uint8_t graphics = snap.graphicsColor[i];
        const uint8_t final = snap.finalColor[i];
        std::string flags;
        if (border) {
            flags = "BORDER";
            if (sprite) flags += ",SPR";
            if (!foreground) flags += ",BG-TRANSPARENT";
        } else if (sprite) {
            flags = foreground ? "SPR" : "SPR,BG-TRANSPARENT";
        } else if (foreground) {
            flags = final == graphics ? "-" : "FINAL!=BG";
        } else {
            flags = final == graphics ? "BG-TRANSPARENT" : "BG-TRANSPARENT,FINAL!=BG";
        }
        std::snprintf(number, sizeof number, "%3d", x);
        out += std::string("  ") + number + "     " + (foreground ? "1" : "0") + "    $" + hex2(graphics) + "   " +
               std::to_string(snap.graphicsSource[i]) + "      " + (border ? "1" : "0") + "    $" + hex2(final) +
               "   $" + hex2(snap.spriteMask[i]) + "   " + flags + "\n";
    }
    return out;
}

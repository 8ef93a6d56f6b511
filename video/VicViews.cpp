
/*
 * Copies the chip's state into plain view structures and readable text for inspection. Live values
 * come from the registers and units, while values belonging to a particular raster line come from
 * the register log, the border's line records and the output snapshots. Methods that take a raster
 * check it against the frame's line count before they index those per-line records.
 * memoryPointersAt() and isBadLine() settle which source applies to a line, and describeBanks()
 * and describeRasterTimeline() build on them.
 */
#include <algorithm>
#include <cstdio>

#include "video/Vic.h"
#include "video/VicBankSource.h"
#include "video/VicBusRecord.h"

namespace {

// The mask limits the text to four digits, so it fits the buffer whatever the caller passes.
std::string hex4(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    return buffer;
}

// Masked to one byte, which with the terminator needs three of the four buffer bytes.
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

// Puts live registers and the latches of the current line side by side, so the two can differ
// after a write in the middle of a line.
VicRegisterView VicViews::registerView() const {
    VicRegisterView v;
    const int lines = vic.timing->lines;
    const VicRegisterFile& r = vic.registers;
    const VicInterrupts& irq = vic.interrupts;
    const VicBorder& border = vic.border;
    // The line latches are those of the current line, of the last one when the raster is out of range.
    const size_t line = vic.rasterLine < lines ? vic.rasterLine : size_t(lines - 1);
    v.raster = vic.rasterLine;
    v.cycle = vic.rasterCycle;
    v.spriteX = r.spriteX;
    v.spriteY = r.spriteY;
    v.d010 = r.d010;
    v.d015 = r.d015;
    v.d017 = r.d017;
    v.d01b = r.d01b;
    v.d01c = r.d01c;
    v.d01d = r.d01d;
    // On a read of D011 bit 7 is bit 8 of the raster counter, not stored control state. It is
    // dropped here because the whole raster is already in `raster`.
    v.d011 = r.d011 & 0x7F;
    v.d016 = r.d016;
    // Bit 0 of D018 has no function in the chip and is cleared, as memoryPointersAt() does for the
    // live register.
    v.d018 = r.d018 & 0xFE;
    v.rasterCompare = irq.compareLine() & 0x1FF;
    v.d019 = irq.pending();
    v.d01a = irq.enabled();
    v.irqLineActive = irq.lineActive();
    v.compareSampledThisLine = irq.comparedMatch();
    // The compare is shown at the last cycle of the line, which is cycle 62 on a 63-cycle line.
    v.compareCycle = vic.timing->cyclesPerLine - 1;
    // Nine bits reach 511, beyond the last line of the frame. Such a target is reported as out of
    // range and forces compareMatch to false below.
    v.targetInRange = v.rasterCompare < lines;
    v.compareMatch = v.targetInRange && v.rasterCompare == vic.visibleRaster();
    v.d01e = vic.collisions.latch(VicCollisions::SpriteSprite);
    v.d01f = vic.collisions.latch(VicCollisions::SpriteBackground);
    // Colour registers have four significant bits, so the upper half is masked off.
    for (size_t i = 0; i < v.colors.size(); ++i) v.colors[i] = r.colors[i] & 0x0F;
    // The sprite colours follow the border, background and shared multicolour registers, so sprite
    // 0 is at index 7 of the colour array.
    for (size_t i = 0; i < v.spriteColor.size(); ++i) v.spriteColor[i] = r.colors[7 + i] & 0x0F;
    v.d013 = vic.lightPen.x();
    v.d014 = vic.lightPen.y();
    v.latchedD011 = vic.registerLog.latchedD011(int(line));
    v.latchedD016 = vic.registerLog.latchedD016(int(line));
    v.latchedD018 = vic.registerLog.latchedD018(int(line));
    v.lineBankBase = vic.bus.lineBank(int(line));
    // Needs lineBankBase to be filled in first, since that is the fallback when no bank source is
    // attached.
    v.liveBankBase = vic.bankSource != nullptr ? vic.bankSource->vicBankBase() : v.lineBankBase;
    v.charBase = vic.bus.charBase();
    v.screenBase = vic.bus.matrixBase();
    v.bitmapBase = vic.bus.bitmapBase();
    v.rasterIrqSample = irq.lastSample();
    v.verticalBorder = border.vertical();
    v.leftBorder = border.left();
    v.rightBorder = border.right();
    v.openX = border.openX();
    v.closeX = border.closeX();
    v.lineVerticalBorder = border.verticalAt(int(line));
    v.lineOpenX = border.openXAt(int(line));
    v.lineCloseX = border.closeXAt(int(line));
    const std::span<uint8_t> borderMask = vic.output.borderMask();
    // The open part of the last drawn line's border mask: its first open pixel to the end of its last
    // open run.
    if (!v.lineVerticalBorder) {
        // The search stops at the frame width. If no pixel is open, innerX0 and innerX1 keep the
        // values the view was created with.
        const auto first = std::find(borderMask.begin(), borderMask.begin() + Vic::kFrameWidth, 0);
        if (first != borderMask.begin() + Vic::kFrameWidth) {
            // The backward scan needs no lower bound, because the search above has already found
            // an open pixel.
            int last = Vic::kFrameWidth - 1;
            while (borderMask[size_t(last)] != 0) --last;
            v.innerX0 = int32_t(first - borderMask.begin());
            // The end is one past the last open pixel. A mask open from 31 to 350 gives 31 and
            // 351, a width of 320. Closed pixels between two open runs count as inside.
            v.innerX1 = last + 1;
        }
    }
    // The vertical limits follow the RSEL bit latched for the line, not the live register, so they
    // agree with the other line fields.
    v.topOpen = windowTop(v.latchedD011);
    v.bottomClose = windowBottom(v.latchedD011);
    v.inWindow = v.topOpen <= int(line) && int(line) <= v.bottomClose;
    return v;
}

// Joins three sources for each sprite: the live registers, the state of its sequencer unit, and
// the register bits recorded along the line at the sprite's starting position.
VicSpriteDmaView VicViews::spriteDmaView() const {
    VicSpriteDmaView v;
    const VicRegisterFile& r = vic.registers;
    const VicSpriteTimelines& lines = vic.timelines.spriteLines();
    v.raster = vic.rasterLine;
    v.cycle = vic.rasterCycle;
    v.d015 = r.d015;
    v.d017 = r.d017;
    v.d01b = r.d01b;
    v.d01c = r.d01c;
    v.d01d = r.d01d;
    for (int i = 0; i < 8; ++i) {
        const VicSprite& unit = vic.sprites.sprite(i);
        VicSpriteDmaEntry& e = v.sprites[size_t(i)];
        e.enable = bitOf(r.d015, i);
        e.y = r.spriteY[size_t(i)];
        // The ninth X bit comes from the sprite's bit in D010: a register value of 0x20 with that
        // bit set is X 0x120, or 288.
        e.x = r.spriteX[size_t(i)] | (bitOf(r.d010, i) ? 0x100 : 0);
        e.dma = unit.dma;
        e.rowLatched = unit.rowDataLatched;
        e.yExpand = unit.yExpand;
        e.mc = unit.mc;
        e.mcBase = unit.mcBase;
        // A sprite row takes three data bytes, so mcBase 6 is row 2. This is derived from the
        // counter and is separate from the unit's own currentRow below.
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
        // The timelines are indexed by line pixel, while xStart is a frame x, so the frame offset
        // is added back; with the offset of 93, frame x 31 is line pixel 124. The clamp keeps the
        // index inside the line buffer for a sprite that starts beyond either edge.
        const size_t x = size_t(std::clamp(unit.xStart + Vic::kFramePixel, 0, Vic::kLineBufferSize - 1));
        // Each timeline entry holds one bit per sprite. These three values can differ from the
        // live registers copied above when a register was written during the line.
        e.modeAtX = bitOf(lines[VicSpriteTimelines::Multicolor][x], i);
        e.expandAtX = bitOf(lines[VicSpriteTimelines::ExpandX][x], i);
        e.enableAtX = bitOf(lines[VicSpriteTimelines::Enable][x], i);
    }
    v.spriteSprite = vic.collisions.record(VicCollisions::SpriteSprite);
    v.spriteBackground = vic.collisions.record(VicCollisions::SpriteBackground);
    return v;
}

// Copies the row counters unchanged as they stand now. It takes no raster, because these counters
// describe the present moment and not a chosen line.
VicBadlineView VicViews::badlineView() const {
    VicBadlineView v;
    const VicRowCounters& c = vic.matrix.counters();
    v.raster = vic.rasterLine;
    v.cycle = vic.rasterCycle;
    v.badLine = c.badLine;
    v.badLineSampled = c.badLineSampled;
    v.displayEnabled = c.displayEnabled;
    v.displayEnabledNext = c.displayEnabledNext;
    v.denSeenOn30 = c.denSeenOn30;
    v.firstBadlineY = c.firstBadlineY;
    v.vcBase = c.vcBase;
    v.vmliBase = c.vmliBase;
    v.vmliFetchIndex = c.vmliFetchIndex;
    v.rc = c.rc;
    return v;
}

// Describes any line of the frame from its latched values, so a line other than the current one
// can be asked for.
VicBorderWindowRow VicViews::borderWindowRow(int raster) const {
    VicBorderWindowRow row;
    // Returns the default row for a line outside the frame; callers should look at `valid` before
    // using the other fields.
    if (raster < 0 || raster >= vic.timing->lines) return row;
    const uint8_t d011 = vic.registerLog.latchedD011(raster);
    row.valid = true;
    row.raster = raster;
    row.verticalBorder = vic.border.verticalAt(raster);
    row.openX = vic.border.openXAt(raster);
    row.closeX = vic.border.closeXAt(raster);
    row.topOpen = windowTop(d011);
    row.bottomClose = windowBottom(d011);
    row.inWindow = row.topOpen <= raster && raster <= row.bottomClose;
    row.d011 = d011 & 0x7F;
    row.d016 = vic.registerLog.latchedD016(raster) & 0x1F;
    return row;
}

// Describes one cell of the frame's grid of lines and cycles. The bus record, bad-line state and
// scroll values are worked out for the requested cell, but the row counters, interrupt flags and
// sprite units are those of the present moment, whichever cell was asked for.
VicTimelineCell VicViews::describeRasterTimeline(int raster, int cycle) const {
    VicTimelineCell cell;
    const VicRowCounters& c = vic.matrix.counters();
    const VicInterrupts& irq = vic.interrupts;
    cell.requestedRaster = raster;
    cell.requestedCycle = cycle;
    cell.currentRaster = vic.rasterLine;
    cell.currentCycle = vic.rasterCycle;
    cell.isCurrent = raster == int(vic.rasterLine) && cycle == vic.rasterCycle;
    if (raster < 0 || raster >= vic.timing->lines) {
        // The current position has already been filled in, so a rejected request still tells the
        // caller where the chip stands, along with the reason.
        cell.message = "Invalid raster: " + std::to_string(raster);
        return cell;
    }
    if (cycle < 0 || cycle >= vic.timing->cyclesPerLine) {
        cell.message = "Invalid cycle: " + std::to_string(cycle);
        return cell;
    }
    cell.valid = true;
    cell.bus = VicBusRecord::of(vic, raster, cycle);
    cell.rasterIrqSample = cell.bus.lastCycle;
    cell.irqTarget = irq.compareLine() & 0x1FF;
    cell.irqInRange = cell.irqTarget < vic.timing->lines;
    // Compares the target with the requested line, not the one being drawn, so it tells whether
    // the interrupt is aimed at this cell's line.
    cell.irqMatch = cell.irqTarget == raster;
    cell.irqEnabled = irq.enabled() & 1;
    cell.irqPending = irq.pending() & 1;
    cell.irqLine = irq.lineActive();
    cell.badlineActive = isBadLine(raster);
    cell.denAtRaster = vic.registerLog.latchedD011(raster) & 0x10;
    cell.denSeenOn30 = c.denSeenOn30;
    cell.vcBase = c.vcBase;
    cell.vmli = c.vmliFetchIndex;
    cell.rc = c.rc;
    cell.displayRow = (c.displayEnabled ? c.vmliBase : c.vcBase) / 40;
    // The current line takes its scroll values from the live registers, and other lines from the
    // log. The low three bits are the scroll: D011 of 0x1B gives fineY 3.
    const bool currentLine = raster == int(vic.rasterLine);
    cell.fineY = uint8_t((currentLine ? vic.registers.d011 : vic.registerLog.latchedD011(raster)) & 7);
    cell.fineX = uint8_t((currentLine ? vic.registers.d016 : vic.registerLog.latchedD016(raster)) & 7);
    // An index outside 0 to 7 means the cycle belongs to no sprite. The sprite detail fields are
    // then left alone and spriteDetailValid is not set.
    if (cell.bus.spriteIndex >= 0 && cell.bus.spriteIndex < 8) {
        const VicSprite& unit = vic.sprites.sprite(cell.bus.spriteIndex);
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
        cell.dmaActive[i] = vic.sprites.sprite(int(i)).dma;
        cell.rowLatched[i] = vic.sprites.sprite(int(i)).rowDataLatched;
    }
    return cell;
}

std::string VicViews::describeBanks() const {
    const int lines = vic.timing->lines;
    // Falls back to the last line when the raster is outside the frame, as registerView() does, to
    // keep the lookups below in range.
    const int line = vic.rasterLine < lines ? vic.rasterLine : lines - 1;
    const unsigned base = vic.bus.lineBank(line);
    // Takes D018 as it applies at frame x 31, the first pixel of the 40-column window, so a write
    // that shows further right on the line does not change the text.
    const unsigned d = memoryPointersAt(line, 31, false);
    // D018 packs three offsets within the 16K bank: bits 1 to 3 choose the character base in 2K
    // steps, bits 4 to 7 the screen in 1K steps, and bit 3 the bitmap half. A value of 0x15 gives
    // characters at $1000, the screen at $0400 and the bitmap at $0000.
    const unsigned charOffset = ((d >> 1) & 7) << 11;
    const unsigned screenOffset = (d << 6) & 0x3C00;
    const unsigned bitmapOffset = ((d >> 3) & 1) << 13;
    // A bank is 16K, so the top two address bits are its number: base $8000 is bank 2, covering
    // $8000 to $BFFF.
    return "Active VIC Bank = " + std::to_string(base >> 14) + " ($" + hex4(base) + "-$" + hex4(base + 0x3FFF) +
           ")\n\n" + "CHAR Base   = offset $" + hex4(charOffset) + "  ->  address $" + hex4(base + charOffset) + "\n" +
           "Screen Base = offset $" + hex4(screenOffset) + "  ->  address $" + hex4(base + screenOffset) + "\n" +
           "Bitmap Base = offset $" + hex4(bitmapOffset) + "  ->  address $" + hex4(base + bitmapOffset) + "\n";
}

// Prints one table row per pixel from the stored snapshot of a line. It redraws nothing, so a line
// without a valid snapshot yields a message instead of a table.
std::string VicViews::describePixelComposition(int raster, int x0, int x1) const {
    const std::vector<VicPixelSnapshot>& pixelSnapshots = vic.output.pixelSnapshots();
    const std::vector<VicPixelSnapshot>& previousPixelSnapshots = vic.output.previousPixelSnapshots();
    if (raster < 0 || raster >= vic.timing->lines) return "Raster " + std::to_string(raster) + " is out of range\n";
    // The ends may come in either order. After clamping, a range wholly outside the frame shrinks
    // to its edge pixel: 400 to 500 prints x 383 alone.
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::clamp(x0, 0, Vic::kFrameWidth - 1);
    x1 = std::clamp(x1, 0, Vic::kFrameWidth - 1);
    const size_t r = size_t(raster);
    // The size is tested before the entry is read, since the snapshot lists may be shorter than
    // the frame.
    const bool previous = r < previousPixelSnapshots.size() && previousPixelSnapshots[r].valid;
    const bool current = r < pixelSnapshots.size() && pixelSnapshots[r].valid;
    if (!previous && !current)
        return "No pixel composition snapshot available for raster " + std::to_string(raster) + "\n";
    // The previous frame is preferred when it has this line, and the current frame fills in
    // otherwise. The snapshot line in the text names the one that was used.
    const VicPixelSnapshot& snap = previous ? previousPixelSnapshots[r] : pixelSnapshots[r];
    std::string out = "Raster Pixel Composition Debug\n------------------------------\n";
    out += std::string("snapshot: ") + (previous ? "previous frame" : "current frame") + "\n";
    out += "raster: " + std::to_string(raster) + "\n";
    // Raster 51 falls on frame row 32, so lines above raster 19 give a negative row.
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
        // The border is tested first because it covers both sprites and graphics. The final colour
        // is compared with the graphics colour where neither border nor sprite covers the pixel,
        // since either of those can replace it.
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

// Names the mode from the live registers. ECM is named when it stands alone; together with BMM or
// MCM the name follows those two bits, so ECM with BMM reads "Bitmap".
std::string VicViews::graphicsModeName() const {
    const uint8_t d011 = vic.registers.d011, d016 = vic.registers.d016;
    const bool ecm = d011 & 0x40, bmm = d011 & 0x20, mcm = d016 & 0x10;
    if (ecm && !bmm && !mcm) return "ECM (Extended Color Mode)";
    if (bmm) return mcm ? "Multicolor Bitmap" : "Bitmap";
    return mcm ? "Multicolor Text" : "Text";
}

// The line log holds this frame's value once the line has been drawn again; the previous frame's
// own start value is in its row record.
uint8_t VicViews::memoryPointersAt(int raster, int x, bool previousFrame) const {
    // A raster outside the frame has no logged line and gets the live register. The test must come
    // before the row snapshot below is indexed.
    if (raster < 0 || raster >= vic.timing->lines) return vic.registers.d018 & 0xFE;
    const VicRowSnapshot& previousRow = vic.output.previousRowSnapshots()[size_t(raster)];
    const uint8_t latched = previousFrame && previousRow.valid ? previousRow.d018 : vic.registerLog.latchedD018(raster);
    // The latched value is what the line started with; the log needs it along with x to settle the
    // value at that position.
    return vic.registerLog.d018At(raster, x, previousFrame, latched);
}

// The current line asks the matrix unit for its live state, since D011 may have changed since the
// line was latched. Other lines are evaluated from their latched D011, and a raster outside the
// frame is never a bad line.
bool VicViews::isBadLine(int raster) const {
    if (raster < 0 || raster >= vic.timing->lines) return false;
    if (raster == vic.rasterLine) return vic.matrix.liveBadLine();
    return vic.matrix.condition(raster, vic.timing->lines, vic.registerLog.latchedD011(raster));
}

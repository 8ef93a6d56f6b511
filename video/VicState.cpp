// Reset, saving the "VIC0"/"VICX" chunks, and what loading them and switching the standard share.
#include <algorithm>

#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "video/FrameSink.h"
#include "video/Vic.h"
#include "video/VicStateChunks.h"

namespace {

void writeSprite(StateWriter& w, const VicSpriteUnit& s) {
    w.writeBool(s.dma);
    w.writeBool(s.yExpand);
    w.writeU8(s.mc);
    w.writeU8(s.mcBase);
    w.writeU8(s.pointer);
    w.writeU16(s.dataBase);
    w.writeBytes(s.shiftBytes.data(), 3);
    w.writeI32(s.currentRow);
    w.writeI32(s.startY);
    w.writeI32(s.outBit);
    w.writeI32(s.repeat);
    w.writeBool(s.rowPrepared);
    w.writeBool(s.rowDataLatched);
    w.writeI32(s.xStart);
    w.writeI32(s.width);
    w.writeBytes(s.fetchedBytes.data(), 3);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reset and video standard
// ---------------------------------------------------------------------------------------------

void Vic::reset() {
    spriteX = {};
    spriteY = {};
    d010 = 0;
    d011 = 0x1B;
    rasterLine = 0;
    d013 = d014 = 0;
    lightPenLow = lightPenLatched = false;
    d015 = 0;
    d016 = 0x08;
    d017 = 0;
    d018 = 0x14;
    irqPending = 0;
    irqEnable = 0;
    d01b = d01c = d01d = d01e = d01f = 0;
    colors = {};
    // The compare register powers up at 0, so line 0 latches the raster flag in $D019 every frame
    // until a program sets another line.
    rasterCompare = 0;

    rasterCycle = 0;
    aecHigh = 1;
    rasterIrqSampled = false;
    lastRasterSample = VicRasterSample{};

    verticalBorder = true;
    leftBorder = rightBorder = false;
    leftBorderOpenX = 31;
    rightBorderCloseX = 351;
    topOpen = bottomClose = -1;

    vcBase = vmliBase = 0;
    vmliFetchIndex = 0;
    rc = 0;
    displayEnabled = displayEnabledNext = badLine = badLineSampled = false;
    firstBadlineY = -1;
    denSeenOn30 = false;
    frameReady = 0;
    displayFrom_ = 99;
    badLineBaFrom_ = -1;
    renderCellFrom_ = 40;
    renderVc_ = 0;
    renderRc_ = 0;

    baOut = aecOut = true;
    busValue = 0xFF;

    sprites = {};
    spriteDataBase = {};
    dmaMask_ = 0;
    clearCollisionSchedule();

    for (auto& s : rowSnapshots) s = VicRowSnapshot{};
    for (auto& s : previousRowSnapshots) s = VicRowSnapshot{};
    for (auto& s : pixelSnapshots) s.valid = false;
    for (auto& s : previousPixelSnapshots) s.valid = false;
    for (std::span<uint8_t> plane : {graphicsColor, graphicsForeground, graphicsSource, borderMask, finalColor})
        std::fill(plane.begin(), plane.end(), uint8_t(0));
    spriteSpriteTiming = VicCollisionTiming{};
    spriteSpriteReadAt_ = spriteBackgroundReadAt_ = -1;
    spriteBackgroundTiming = VicCollisionTiming{};

    const size_t lines = timing->lines;
    lineD011.assign(lines, 0x1B);
    lineD016.assign(lines, 0x08);
    lineD018.assign(lines, 0x14);
    lineBankBase.assign(lines, bankBase());
    lineStartBank_ = bankBase();
    bankChanges_ = 0;
    rebuildBorderTables();

    updateMemoryPointers(rasterLine);
    videoMatrixLine = VicVideoMatrixLine{};
    matrixLatch = VicMatrixLatch{};
    loggingEnabled = false;
    d018WriteLine_ = -1;
    d017WrittenAt_ = -1;
    compareWrittenAt_ = -1;
    flopsAtFirstStep_ = 0xFF;
    startedAt54_ = 0;
    startedLate_ = 0;
    currentMode = graphicsModeOf(d011, d016);
    refreshLiveBadLine();
    watchLineFetches(true);
    busSlot = busCycleInfo(rasterLine, rasterCycle);
}

// ---------------------------------------------------------------------------------------------
// Saved state
// ---------------------------------------------------------------------------------------------

void Vic::saveState(StateWriter& w) const {
    w.beginChunk("VIC0");
    w.writeU32(kVicChunkVersion);
    for (int i = 0; i < 8; ++i) {
        w.writeU8(spriteX[size_t(i)]);
        w.writeU8(spriteY[size_t(i)]);
    }
    w.writeU8(d010);
    w.writeU8(d015);
    w.writeU8(d017);
    w.writeU8(d01b);
    w.writeU8(d01c);
    w.writeU8(d01d);
    w.writeU8(d011 & 0x7F);
    w.writeU8(d016);
    w.writeU8(d018);
    w.writeBytes(colors.data(), 15);
    w.writeU16(rasterLine);
    w.writeU8(irqPending);
    w.writeU8(irqEnable);
    w.writeU16(rasterCompare);
    w.writeU8(d013);
    w.writeU8(d014);
    w.writeU8(d01e);
    w.writeU8(d01f);
    w.endChunk();

    w.beginChunk("VICX");
    w.writeU32(kVicChunkVersion);
    w.writeU8(uint8_t(videoMode));
    w.writeI32(rasterCycle);
    for (uint16_t base : spriteDataBase) w.writeU16(base);
    w.writeBytes(videoMatrixLine.codes.data(), 40);
    w.writeBytes(videoMatrixLine.colors.data(), 40);
    w.writeBool(denSeenOn30);
    w.writeI32(firstBadlineY);
    w.writeBool(aecHigh != 0);
    w.writeU16(vcBase);
    w.writeU16(vmliBase);
    w.writeU8(vmliFetchIndex);
    w.writeU8(rc);
    w.writeBool(displayEnabled);
    w.writeBool(displayEnabledNext);
    w.writeBool(badLine);
    w.writeBool(badLineSampled);
    w.writeBool(verticalBorder);
    w.writeBool(leftBorder);
    w.writeBool(rightBorder);
    w.writeI32(leftBorderOpenX);
    w.writeI32(rightBorderCloseX);
    w.writeI32(topOpen);
    w.writeI32(bottomClose);
    w.writeBool(baOut);
    w.writeBool(aecOut);
    w.writeU8(busValue);
    w.writeBool(rasterIrqSampled);
    for (const auto& s : sprites) writeSprite(w, s);
    w.writeByteVector(lineD011);
    w.writeByteVector(lineD016);
    w.writeByteVector(lineD018);
    w.writeU16Vector(lineBankBase);
    w.writeBool(frameReady != 0);
    for (const auto& s : sprites) w.writeU8(uint8_t((s.sequenceActive ? 1 : 0) | (s.rowPending ? 2 : 0)));
    for (const auto& s : sprites) w.writeU8(uint8_t((s.display ? 1 : 0) | (s.expandFlop ? 2 : 0)));
    w.writeU8(uint8_t(displayFrom_));
    w.writeU8(uint8_t(badLineBaFrom_));
    w.writeU8(renderCellFrom_);
    w.writeU16(renderVc_);
    w.writeU8(renderRc_);
    w.writeU8(uint8_t((lightPenLow ? 1 : 0) | (lightPenLatched ? 2 : 0)));
    w.writeU8(keptCells_);
    w.writeBytes(keptPatterns_.data(), 40);
    w.writeU8(keptIdleSprites_);
    w.writeBytes(keptSpriteIdle_.data(), 8);
    w.endChunk();
}


// ---------------------------------------------------------------------------------------------
// What both loaders and both standard switches share
// ---------------------------------------------------------------------------------------------

// The registers of a "VIC0" payload as the file holds them; false (nothing changed) on a short read.
// $D011 keeps bits 0-6 (bit 7 lives in the raster compare); the colours are nibbles; the raster line
// wraps into the frame so no line table is indexed past its end.
bool Vic::readRegisters(StateReader& reader) {
    VicRegisterChunk c;
    if (!readVicRegisterChunk(reader, c)) return false;
    // Until a "VICX" says otherwise, the line is drawn from RAM.
    keptCells_ = keptIdleSprites_ = 0;
    spriteX = c.spriteX;
    spriteY = c.spriteY;
    d010 = c.d010;
    d015 = c.d015;
    d017 = c.d017;
    d01b = c.d01b;
    d01c = c.d01c;
    d01d = c.d01d;
    d011 = c.d011 & 0x7F;
    d016 = c.d016;
    d018 = c.d018;
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = c.colors[i] & 0x0F;
    rasterLine = uint16_t(c.rasterLine % timing->lines);
    irqPending = c.irqPending;
    irqEnable = c.irqEnable;
    rasterCompare = c.rasterCompare & 0x1FF;
    d013 = c.d013;
    d014 = c.d014;
    d01e = c.d01e;
    d01f = c.d01f;
    return true;
}

// The run-time fields of "VICX" except the per-line logs. Values that index tables or bound loops
// (position, counters, the sprites' shifter state, the renderer's cell range) are brought into range
// here; everything else is taken as stored.
void Vic::adoptRuntimeChunk(VicRuntimeChunk& c) {
    const int lines = timing->lines;
    rasterLine = uint16_t(rasterLine % lines);
    rasterCycle = c.rasterCycle < 0 ? 0 : c.rasterCycle % timing->cyclesPerLine;
    spriteDataBase = c.spriteDataBase;
    videoMatrixLine = c.matrixLine;
    for (auto& colour : videoMatrixLine.colors) colour &= 0x0F;
    denSeenOn30 = c.denSeenOn30;
    firstBadlineY = std::clamp(c.firstBadlineY, -1, lines - 1);
    aecHigh = c.aecHigh;
    vcBase = c.vcBase;
    vmliBase = c.vmliBase;
    vmliFetchIndex = std::min<uint8_t>(c.vmliFetchIndex, 40);
    rc = c.rc & 7;
    displayEnabled = c.displayEnabled;
    displayEnabledNext = c.displayEnabledNext;
    badLine = c.badLine;
    badLineSampled = c.badLineSampled;
    verticalBorder = c.verticalBorder;
    leftBorder = c.leftBorder;
    rightBorder = c.rightBorder;
    leftBorderOpenX = c.leftBorderOpenX;
    rightBorderCloseX = c.rightBorderCloseX;
    topOpen = c.topOpen;
    bottomClose = c.bottomClose;
    baOut = c.baOut;
    aecOut = c.aecOut;
    busValue = c.busValue;
    rasterIrqSampled = c.rasterIrqSampled;
    sprites = c.sprites;
    for (auto& s : sprites) {
        s.mc &= 0x3F;
        s.mcBase &= 0x3F;
        s.outBit = std::clamp(s.outBit, 0, 24);
        s.repeat = std::clamp(s.repeat, 0, 4);
        s.xStart = std::clamp(s.xStart, -512, 512);
        s.width = std::clamp(s.width, 0, 64);
        s.currentRow = std::clamp(s.currentRow, 0, 64);
        // The file keeps no shift register: it starts over from the row the line shows, unshifted.
        s.displayBefore = s.display;
        s.slotDma = s.dma;
        s.shiftData = uint32_t(s.shiftBytes[0]) << 16 | uint32_t(s.shiftBytes[1]) << 8 | s.shiftBytes[2];
        s.shiftSpent = !s.rowDataLatched;
        s.shifting = s.frozen = false;
        s.shiftPos = s.shiftStep = s.lastSelect = 0;
    }
    frameReady = c.frameReady;
    displayFrom_ = int8_t(std::min<int>(c.displayFrom, 99));
    badLineBaFrom_ = c.badLineBaFrom < 64 ? int8_t(c.badLineBaFrom) : int8_t(-1);
    renderCellFrom_ = std::min<uint8_t>(c.renderCellFrom, 40);
    renderVc_ = c.renderVc & 0x3FF;
    renderRc_ = c.renderRc & 7;
    // Older files: a light-pen interrupt flag still set says the latch took this frame's trigger.
    lightPenLow = c.lightPenStored && c.lightPenLow;
    lightPenLatched = c.lightPenStored ? c.lightPenLatched : (irqPending & 0x08) != 0;
    keptCells_ = std::min<uint8_t>(c.keptCells, 40);
    keptPatterns_ = c.keptPatterns;
    keptIdleSprites_ = c.keptIdleSprites;
    keptSpriteIdle_ = c.keptSpriteIdle;
}

// A per-line log of the wrong length (another standard's, or damaged) becomes one of this standard's
// length holding `fill` on every line; one of the right length is kept.
void Vic::resizeLineBuffer(std::vector<uint8_t>& log, uint8_t fill) {
    if (log.size() != size_t(timing->lines)) log.assign(size_t(timing->lines), fill);
}

// The chip's own bookkeeping that no chunk carries, rebuilt after a load.
void Vic::settleLoadedState() {
    resizeLineTables(true);
    dmaMask_ = 0;
    for (int i = 0; i < 8; ++i)
        if (sprites[size_t(i)].dma) dmaMask_ = uint8_t(dmaMask_ | (1 << i));
    // A loaded line's collisions are raised when it is drawn; it is drawn with the bytes it kept.
    const uint8_t keptCells = keptCells_, keptIdleSprites = keptIdleSprites_;
    clearCollisionSchedule();
    keptCells_ = keptCells;
    keptIdleSprites_ = keptIdleSprites;
    d018WriteLine_ = -1;
    d017WrittenAt_ = -1;
    compareWrittenAt_ = -1;
    flopsAtFirstStep_ = 0xFF;
    startedAt54_ = 0;
    startedLate_ = 0;
    lineStartBank_ = size_t(rasterLine) < lineBankBase.size() ? lineBankBase[rasterLine] : 0;
    bankChanges_ = 0;
    refreshLiveBadLine();
    watchLineFetches(true);
    lastRasterSample = VicRasterSample{};
}

// The timing record, every per-line table and the position moved to `mode`'s frame.
void Vic::switchStandard(VideoMode mode) {
    applyTiming(mode);
    resizeLineTables(true);
    rebuildBorderTables();
    if (rasterLine >= timing->lines) rasterLine = 0;
    rasterCycle = rasterCycle < 0 ? 0 : rasterCycle % timing->cyclesPerLine;
    refreshLiveBadLine();
    watchLineFetches(true);
    driveBusLines();
    updateMemoryPointers(rasterLine);
    if (frameSink) frameSink->setFrameSize(320, timing->displayHeight, 32);
}

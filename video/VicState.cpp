// Reset, video standard switch and the "VIC0"/"VICX" save-state chunks.
#include <algorithm>

#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/IO.h"
#include "video/Vic.h"

namespace {

// Version 2 appends each sprite's display flag and Y-expansion flip-flop to "VICX"; version 3 the
// line's display-state start, bad-line BA start and the renderer's cell, VC and RC.
constexpr uint32_t kChunkVersion = 3;

// "VIC0" payload after the version, read whole before anything is applied.
struct VicRegisterChunk {
    std::array<uint8_t, 8> spriteX{}, spriteY{};
    uint8_t d010 = 0, d015 = 0, d017 = 0, d01b = 0, d01c = 0, d01d = 0, d011 = 0, d016 = 0, d018 = 0;
    std::array<uint8_t, 15> colors{};
    uint16_t rasterLine = 0;
    uint8_t irqPending = 0, irqEnable = 0;
    uint16_t rasterCompare = 0;
    uint8_t d013 = 0, d014 = 0, d01e = 0, d01f = 0;
};

// "VICX" payload after the version.
struct VicRuntimeChunk {
    uint8_t videoMode = 0;
    int32_t rasterCycle = 0;
    std::array<uint16_t, 8> spriteDataBase{};
    VicVideoMatrixLine matrixLine;
    bool denSeenOn30 = false;
    int32_t firstBadlineY = -1;
    bool aecHigh = true;
    uint16_t vcBase = 0, vmliBase = 0;
    uint8_t vmliFetchIndex = 0, rc = 0;
    bool displayEnabled = false, displayEnabledNext = false, badLine = false, badLineSampled = false;
    bool verticalBorder = true, leftBorder = false, rightBorder = false;
    int32_t leftBorderOpenX = 31, rightBorderCloseX = 351, topOpen = -1, bottomClose = -1;
    bool baOut = true, aecOut = true;
    uint8_t busValue = 0xFF;
    bool rasterIrqSampled = false;
    std::array<VicSpriteUnit, 8> sprites{};
    std::vector<uint8_t> lineD011, lineD016, lineD018;
    std::vector<uint16_t> lineBankBase;
    bool frameReady = false;
    uint8_t displayFrom = 99, badLineBaFrom = 0xFF, renderCellFrom = 40, renderRc = 0;
    uint16_t renderVc = 0;
};

bool readBytes(StateReader& r, uint8_t* data, size_t n) { return r.readBytes(data, n); }

bool readRegisterChunk(StateReader& r, VicRegisterChunk& c) {
    for (int i = 0; i < 8; ++i)
        if (!r.readU8(c.spriteX[size_t(i)]) || !r.readU8(c.spriteY[size_t(i)])) return false;
    return r.readU8(c.d010) && r.readU8(c.d015) && r.readU8(c.d017) && r.readU8(c.d01b) && r.readU8(c.d01c) &&
           r.readU8(c.d01d) && r.readU8(c.d011) && r.readU8(c.d016) && r.readU8(c.d018) &&
           readBytes(r, c.colors.data(), 15) && r.readU16(c.rasterLine) && r.readU8(c.irqPending) &&
           r.readU8(c.irqEnable) && r.readU16(c.rasterCompare) && r.readU8(c.d013) && r.readU8(c.d014) &&
           r.readU8(c.d01e) && r.readU8(c.d01f);
}

bool readSprite(StateReader& r, VicSpriteUnit& s) {
    return r.readBool(s.dma) && r.readBool(s.yExpand) && r.readU8(s.mc) && r.readU8(s.mcBase) &&
           r.readU8(s.pointer) && r.readU16(s.dataBase) && readBytes(r, s.shiftBytes.data(), 3) &&
           r.readI32(s.currentRow) && r.readI32(s.startY) && r.readI32(s.outBit) && r.readI32(s.repeat) &&
           r.readBool(s.rowPrepared) && r.readBool(s.rowDataLatched) && r.readI32(s.xStart) && r.readI32(s.width) &&
           readBytes(r, s.fetchedBytes.data(), 3);
}

bool readRuntimeChunk(StateReader& r, VicRuntimeChunk& c, uint32_t version) {
    if (!r.readU8(c.videoMode) || !r.readI32(c.rasterCycle)) return false;
    for (auto& base : c.spriteDataBase)
        if (!r.readU16(base)) return false;
    if (!readBytes(r, c.matrixLine.codes.data(), 40) || !readBytes(r, c.matrixLine.colors.data(), 40)) return false;
    if (!(r.readBool(c.denSeenOn30) && r.readI32(c.firstBadlineY) && r.readBool(c.aecHigh) && r.readU16(c.vcBase) &&
          r.readU16(c.vmliBase) && r.readU8(c.vmliFetchIndex) && r.readU8(c.rc) && r.readBool(c.displayEnabled) &&
          r.readBool(c.displayEnabledNext) && r.readBool(c.badLine) && r.readBool(c.badLineSampled) &&
          r.readBool(c.verticalBorder) && r.readBool(c.leftBorder) && r.readBool(c.rightBorder) &&
          r.readI32(c.leftBorderOpenX) && r.readI32(c.rightBorderCloseX) && r.readI32(c.topOpen) &&
          r.readI32(c.bottomClose) && r.readBool(c.baOut) && r.readBool(c.aecOut) && r.readU8(c.busValue) &&
          r.readBool(c.rasterIrqSampled)))
        return false;
    for (auto& s : c.sprites)
        if (!readSprite(r, s)) return false;
    if (!(r.readByteVector(c.lineD011) && r.readByteVector(c.lineD016) && r.readByteVector(c.lineD018) &&
          r.readU16Vector(c.lineBankBase) && r.readBool(c.frameReady)))
        return false;
    // Fetch-sequence flags follow the documented fields; files without them start with none.
    for (auto& s : c.sprites) {
        uint8_t flags = 0;
        if (!r.readU8(flags)) {
            for (auto& t : c.sprites) t.sequenceActive = t.rowPending = false;
            break;
        }
        s.sequenceActive = flags & 1;
        s.rowPending = flags & 2;
    }
    if (version < 2) {
        // Older files knew no display flag: a sprite with DMA running or a row to show was displaying.
        for (auto& s : c.sprites) {
            s.display = s.dma || s.rowDataLatched || s.rowPending;
            s.expandFlop = true;
        }
    } else {
        for (auto& s : c.sprites) {
            uint8_t flags = 0;
            if (!r.readU8(flags)) return false;
            s.display = flags & 1;
            s.expandFlop = flags & 2;
        }
    }
    if (version < 3) {
        // The line runs on as its display state says.
        c.displayFrom = c.displayEnabled ? 0 : 99;
        c.renderCellFrom = c.displayEnabled ? 0 : 40;
        c.renderVc = c.vmliBase;
        c.renderRc = c.rc;
        return true;
    }
    return r.readU8(c.displayFrom) && r.readU8(c.badLineBaFrom) && r.readU8(c.renderCellFrom) &&
           r.readU16(c.renderVc) && r.readU8(c.renderRc);
}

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
    d015 = 0;
    d016 = 0x08;
    d017 = 0;
    d018 = 0x14;
    irqPending = 0;
    irqEnable = 0;
    d01b = d01c = d01d = d01e = d01f = 0;
    colors = {};
    rasterCompare = 0x1FF;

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
    graphicsColor = {};
    graphicsForeground = {};
    graphicsSource = {};
    borderMask = {};
    finalColor = {};
    spriteSpriteTiming = VicCollisionTiming{};
    spriteBackgroundTiming = VicCollisionTiming{};

    const size_t lines = timing->lines;
    lineD011.assign(lines, 0x1B);
    lineD016.assign(lines, 0x08);
    lineD018.assign(lines, 0x14);
    lineBankBase.assign(lines, bankBase());
    rebuildBorderTables();

    updateMemoryPointers(rasterLine);
    videoMatrixLine = VicVideoMatrixLine{};
    matrixLatch = VicMatrixLatch{};
    loggingEnabled = false;
    d018WriteLine_ = -1;
    currentMode = graphicsModeOf(d011, d016);
    refreshLiveBadLine();
    busSlot = busCycleInfo(rasterLine, rasterCycle);
}

void Vic::setVideoMode(VideoMode mode) {
    applyTiming(mode);
    resizeLineTables(true);
    rebuildBorderTables();
    if (rasterLine >= timing->lines) rasterLine = 0;
    rasterCycle = rasterCycle < 0 ? 0 : rasterCycle % timing->cyclesPerLine;
    vmliFetchIndex = 0;
    videoMatrixLine = VicVideoMatrixLine{};
    matrixLatch = VicMatrixLatch{};
    displayEnabled = displayEnabledNext = badLine = badLineSampled = false;
    refreshLiveBadLine();
    driveBusLines();
    updateMemoryPointers(rasterLine);
    if (io) io->setFrameSize(320, timing->displayHeight, 32);
}

// ---------------------------------------------------------------------------------------------
// Saved state
// ---------------------------------------------------------------------------------------------

void Vic::saveState(StateWriter& w) const {
    w.beginChunk("VIC0");
    w.writeU32(kChunkVersion);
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
    w.writeU32(kChunkVersion);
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
    w.endChunk();
}

bool Vic::loadState(const ChunkHeader& header, StateReader& reader) {
    const bool registers = header.tagIs("VIC0");
    if (!registers && !header.tagIs("VICX")) return false;
    reader.enterChunk(header);
    uint32_t version = 0;
    bool ok = reader.readU32(version) && version >= 1 && version <= kChunkVersion;

    if (ok && registers) {
        VicRegisterChunk c;
        ok = readRegisterChunk(reader, c);
        if (ok) {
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
            d018 = c.d018 & 0xFE;
            for (size_t i = 0; i < colors.size(); ++i) colors[i] = c.colors[i] & 0x0F;
            rasterLine = uint16_t(c.rasterLine % timing->lines);
            irqPending = c.irqPending & 0x0F;
            irqEnable = c.irqEnable & 0x0F;
            rasterCompare = c.rasterCompare & 0x1FF;
            d013 = c.d013;
            d014 = c.d014;
            d01e = c.d01e;
            d01f = c.d01f;
        }
    } else if (ok) {
        VicRuntimeChunk c;
        ok = readRuntimeChunk(reader, c, version) && c.videoMode <= 1;
        if (ok) {
            const VideoMode mode = c.videoMode == 1 ? VideoMode::PAL : VideoMode::NTSC;
            if (mode != videoMode) applyTiming(mode);
            const int lines = timing->lines;
            const int n = timing->cyclesPerLine;
            rasterLine = uint16_t(rasterLine % lines);
            rasterCycle = c.rasterCycle < 0 ? 0 : c.rasterCycle % n;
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
                s.width = std::clamp(s.width, 0, 48);
                s.currentRow = std::clamp(s.currentRow, 0, 64);
            }
            auto adopt = [&](auto& table, auto& loaded, auto fill) {
                if (loaded.size() == size_t(lines))
                    table.swap(loaded);
                else
                    table.assign(size_t(lines), fill);
            };
            adopt(lineD011, c.lineD011, uint8_t(d011));
            adopt(lineD016, c.lineD016, uint8_t(d016));
            adopt(lineD018, c.lineD018, uint8_t(d018));
            adopt(lineBankBase, c.lineBankBase, bankBase());
            for (auto& v : lineD011) v &= 0x7F;
            for (auto& v : lineD018) v &= 0xFE;
            for (auto& v : lineBankBase) v &= 0xC000;
            frameReady = c.frameReady;
            displayFrom_ = int8_t(std::min<int>(c.displayFrom, 99));
            badLineBaFrom_ = c.badLineBaFrom < 64 ? int8_t(c.badLineBaFrom) : int8_t(-1);
            renderCellFrom_ = std::min<uint8_t>(c.renderCellFrom, 40);
            renderVc_ = c.renderVc & 0x3FF;
            renderRc_ = c.renderRc & 7;
        }
    }

    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }

    // Rebuild what the file does not carry.
    const int lines = timing->lines;
    if (rasterLine >= lines) rasterLine = uint16_t(rasterLine % lines);
    resizeLineTables(true);
    if (lineVerticalBorder.size() != size_t(lines)) lineVerticalBorder.assign(size_t(lines), verticalBorder);
    dmaMask_ = 0;
    for (int i = 0; i < 8; ++i)
        if (sprites[size_t(i)].dma) dmaMask_ = uint8_t(dmaMask_ | (1 << i));
    clearCollisionSchedule(); // a loaded line's collisions are raised when it is drawn
    d018WriteLine_ = -1;
    refreshLiveBadLine();
    busSlot = busCycleInfo(rasterLine, rasterCycle);
    currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
    // The processor continues with the bus lines it saw when the state was saved.
    if (cpu) {
        cpu->baHigh = baOut;
        cpu->aecHigh = aecOut;
    }
    updateIrqLine();
    updateMemoryPointers(rasterLine);
    lastRasterSample = VicRasterSample{};
    reader.leaveChunk(header);
    return true;
}

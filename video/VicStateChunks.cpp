#include "video/VicStateChunks.h"

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"

namespace {

bool readBytes(StateReader& r, uint8_t* data, size_t n) { return r.readBytes(data, n); }

bool readSprite(StateReader& r, VicSpriteUnit& s) {
    return r.readBool(s.dma) && r.readBool(s.yExpand) && r.readU8(s.mc) && r.readU8(s.mcBase) &&
           r.readU8(s.pointer) && r.readU16(s.dataBase) && readBytes(r, s.shiftBytes.data(), 3) &&
           r.readI32(s.currentRow) && r.readI32(s.startY) && r.readI32(s.outBit) && r.readI32(s.repeat) &&
           r.readBool(s.rowPrepared) && r.readBool(s.rowDataLatched) && r.readI32(s.xStart) && r.readI32(s.width) &&
           readBytes(r, s.fetchedBytes.data(), 3);
}

} // namespace

int32_t openVicChunk(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("VIC0") && !header.tagIs("VICX")) return -1;
    reader.enterChunk(header);
    uint32_t version = 0;
    return reader.readU32(version) && version >= 1 && version <= kVicChunkVersion ? int32_t(version) : 0;
}

bool readVicRegisterChunk(StateReader& r, VicRegisterChunk& c) {
    for (int i = 0; i < 8; ++i)
        if (!r.readU8(c.spriteX[size_t(i)]) || !r.readU8(c.spriteY[size_t(i)])) return false;
    return r.readU8(c.d010) && r.readU8(c.d015) && r.readU8(c.d017) && r.readU8(c.d01b) && r.readU8(c.d01c) &&
           r.readU8(c.d01d) && r.readU8(c.d011) && r.readU8(c.d016) && r.readU8(c.d018) &&
           readBytes(r, c.colors.data(), 15) && r.readU16(c.rasterLine) && r.readU8(c.irqPending) &&
           r.readU8(c.irqEnable) && r.readU16(c.rasterCompare) && r.readU8(c.d013) && r.readU8(c.d014) &&
           r.readU8(c.d01e) && r.readU8(c.d01f);
}

bool readVicRuntimeChunk(StateReader& r, VicRuntimeChunk& c, uint32_t version) {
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
    if (!(r.readU8(c.displayFrom) && r.readU8(c.badLineBaFrom) && r.readU8(c.renderCellFrom) &&
          r.readU16(c.renderVc) && r.readU8(c.renderRc)))
        return false;
    if (version < 4) return true; // the loader derives the light pen's latch from its interrupt flag
    uint8_t lightPen = 0;
    if (!r.readU8(lightPen)) return false;
    c.lightPenStored = true;
    c.lightPenLow = lightPen & 1;
    c.lightPenLatched = lightPen & 2;
    if (version < 5) return true; // nothing kept: the line is drawn from RAM
    return r.readU8(c.keptCells) && readBytes(r, c.keptPatterns.data(), 40) && r.readU8(c.keptIdleSprites) &&
           readBytes(r, c.keptSpriteIdle.data(), 8);
}

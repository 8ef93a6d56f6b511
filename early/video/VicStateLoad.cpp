// Loading the "VIC0"/"VICX" chunks and switching the video standard, the earlier way: a "VICX" of
// the other standard is refused, loaded counters and windows are clamped into range, and a standard
// switch keeps the frame's fetch state.
#include <algorithm>
#include <utility>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "video/Vic.h"
#include "video/VicStateChunks.h"

namespace {

// Logged registers of lines a "VICX" of another length did not carry: the power-on values.
constexpr uint8_t kFillD011 = 27;
constexpr uint8_t kFillD016 = 8;
constexpr uint8_t kFillD018 = 20;

// The video-matrix count after the 25 rows of a frame.
constexpr uint16_t kLastRowEnd = 1000;

// A pair limited to lo..hi each and put in order.
void limitPair(int32_t& first, int32_t& second, int32_t lo, int32_t hi) {
    first = std::clamp(first, lo, hi);
    second = std::clamp(second, lo, hi);
    if (second < first) std::swap(first, second);
}

} // namespace

// The fetch index, line buffer, row snapshot and display flags carry on into the new standard.
void Vic::setVideoMode(VideoMode mode) { switchStandard(mode); }

bool Vic::loadState(const ChunkHeader& header, StateReader& reader) {
    const int32_t version = openVicChunk(header, reader);
    if (version < 0) return false;
    bool ok = version > 0;
    if (header.tagIs("VIC0")) {
        // A raster line at or past the line count wraps into the frame (never left to index the line
        // tables).
        ok = ok && readRegisters(reader);
        if (ok) {
            currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
            updateIrqLine();
            updateMemoryPointers(rasterLine);
        }
        reader.leaveChunk(header);
        return ok;
    }

    VicRuntimeChunk c;
    ok = ok && readVicRuntimeChunk(reader, c, uint32_t(version)) && c.videoMode == uint8_t(videoMode);
    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }
    adoptRuntimeChunk(c);
    const int lines = timing->lines;
    // Row bases fall on whole rows, at most the count the chip holds below its 25th row (every frame
    // ends with 1000 there, so a tighter limit would alter ordinary saves).
    vcBase = std::min<uint16_t>(uint16_t(vcBase / 40 * 40), kLastRowEnd);
    vmliBase = uint16_t(vmliBase / 40 * 40);
    if (vmliBase > kLastRowEnd) vmliBase = vcBase;
    limitPair(leftBorderOpenX, rightBorderCloseX, 0, 384);
    // Where the frame's border opened and closed: -1 until it happened, each on its own.
    topOpen = std::clamp(topOpen, -1, lines);
    bottomClose = std::clamp(bottomClose, -1, lines);

    lineD011.swap(c.lineD011);
    lineD016.swap(c.lineD016);
    lineD018.swap(c.lineD018);
    resizeLineBuffer(lineD011, kFillD011);
    resizeLineBuffer(lineD016, kFillD016);
    resizeLineBuffer(lineD018, kFillD018);
    lineBankBase.swap(c.lineBankBase);
    if (lineBankBase.size() != size_t(lines)) lineBankBase.assign(size_t(lines), bankBase());
    for (auto& base : lineBankBase) base &= 0xC000; // a bank base past the 64 KB would read outside RAM

    settleLoadedState();
    currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
    if (bankSource) lineBankBase[rasterLine] = bankBase();
    rebuildBorderTables();
    updateMemoryPointers(rasterLine);
    driveBusLines();
    updateIrqLine();
    reader.leaveChunk(header);
    return true;
}

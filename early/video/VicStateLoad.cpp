// Loading the "VIC0"/"VICX" chunks and switching the video standard, the earlier way: a "VICX" of
// the other standard is refused, loaded windows are put in order within the frame, and a standard
// switch keeps the frame's fetch state.
#include <algorithm>
#include <utility>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "video/Vic.h"
#include "video/VicBankSource.h"
#include "video/VicStateChunks.h"
#include "video/VicStateLoader.h"

namespace {

// Logged registers of lines a "VICX" of another length did not carry: the power-on values.
constexpr uint8_t kFillD011 = 27;
constexpr uint8_t kFillD016 = 8;
constexpr uint8_t kFillD018 = 20;

// A pair limited to lo..hi each and put in order.
void limitPair(int32_t& first, int32_t& second, int32_t lo, int32_t hi) {
    first = std::clamp(first, lo, hi);
    second = std::clamp(second, lo, hi);
    if (second < first) std::swap(first, second);
}

} // namespace

// The fetch index, line buffer, row snapshot and display flags carry on into the new standard.
void Vic::setVideoMode(VideoMode mode) { VicStateLoader(*this).switchStandard(mode); }

bool Vic::loadState(const ChunkHeader& header, StateReader& reader) {
    const int32_t version = openVicChunk(header, reader);
    if (version < 0) return false;
    VicStateLoader loader(*this);
    bool ok = version > 0;
    if (header.tagIs("VIC0")) {
        // A raster line at or past the line count wraps into the frame (never left to index the line
        // tables).
        VicRegisterChunk c;
        ok = ok && readVicRegisterChunk(reader, c);
        if (ok) {
            loader.adoptRegisters(c);
            interrupts.driveLine(irqLine, kIrqSource);
            loader.updatePointers();
        }
        reader.leaveChunk(header);
        return ok;
    }

    VicRuntimeChunk c;
    ok = ok && readVicRuntimeChunk(reader, c, uint32_t(version)) &&
         (c.videoMode == uint8_t(videoMode) ||
          reader.refuse("videoMode (not the standard the machine runs)", c.videoMode)) &&
         (loader.lineFits() || reader.refuse("VIC0 rasterLine", loadedLine_));
    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }
    const int lines = timing->lines;
    limitPair(c.leftBorderOpenX, c.rightBorderCloseX, 0, 384);
    // Where the frame's border opened and closed: -1 until it happened, each on its own.
    c.topOpen = std::clamp(c.topOpen, -1, lines);
    c.bottomClose = std::clamp(c.bottomClose, -1, lines);
    loader.adoptRuntime(c);
    // The frame's write logs and per-line border fields decide the lines still to be drawn; a chunk
    // without them (before version 6) has the lines rebuilt from the registers below.
    const bool linesLoaded = c.hasLogs && c.lineVertical.size() == size_t(lines) &&
                             c.lineOpenX.size() == size_t(lines) && c.lineCloseX.size() == size_t(lines);
    if (linesLoaded) {
        registerLog.adoptLogs(c.logs);
        border.loadLines(c, size_t(lines));
    }

    registerLog.adoptLatches(c.lineD011, c.lineD016, c.lineD018);
    registerLog.fitLatches(size_t(lines), kFillD011, kFillD016, kFillD018);
    // A bank base past the 64 KB would read outside RAM.
    bus.adoptLoaded(c);
    bus.fitLoaded(size_t(lines), vicBankOf(bankSource));

    loader.settle();
    if (bankSource) bus.setLineBank(rasterLine, vicBankOf(bankSource));
    if (!linesLoaded) border.rebuildTables(lines, registerLog, registers.d011);
    loader.updatePointers();
    // The processor goes on with the bus lines the chip drove when the state was saved.
    settleCyclePlan();
    if (cpu) {
        cpu->baHigh = baOut;
        cpu->aecHigh = aecOut;
    }
    interrupts.driveLine(irqLine, kIrqSource);
    reader.leaveChunk(header);
    return true;
}

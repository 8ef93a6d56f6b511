/*
 * Formats one raster event, stamp first, and moves the finished line into the log;
 * TraceManager::traceVicRaster() tests the gate before calling.
 */
#include "diagnostics/VicTraceChannel.h"

#include <string>
#include <utility>

#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

void VicTraceChannel::raster(uint16_t line_, uint16_t dot, bool irq, uint8_t d011, uint8_t d012,
                             const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[VIC] Raster Line=";
    TraceText::appendDec(line, line_);
    line += " Dot=";
    TraceText::appendDec(line, dot);
    line += irq ? " IRQ=ON" : " IRQ=OFF";
    line += " D011=$";
    // Register bytes print in lower-case hex, so 0x1B appears as 1b.
    TraceText::appendHex(line, d011, 2, false);
    line += " D012=$";
    TraceText::appendHex(line, d012, 2, false);
    log_.store(std::move(line));
}

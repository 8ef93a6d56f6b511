// The vic command's fetch map: one table row per cycle of a raster line.
#include <iomanip>
#include <sstream>

#include "monitor/MLMonitorBackend.h"
#include "monitor/VicReports.h"
#include "video/VicBusRecord.h"

namespace {

// Slots are told by kind. The strings fit the ten-character column of the table, and a kind beyond
// the six entries becomes "?" instead of reading past the array.
const char* mapKindName(VicFetchKind kind) {
    static const char* const names[] = {"CPU", "BADLINE", "SPRITEPTR", "SPRITEDATA", "REFRESH", "IDLE"};
    const auto index = uint32_t(kind);
    return index < 6 ? names[index] : "?";
}

// Joins the words of the set markers in table order, one space apart; a cycle with none set gives
// "-", so the last column is not blank.
std::string flagsText(const VicBusCycleInfo& info) {
    const struct {
        bool on;
        const char* word;
    } markers[] = {{info.lastCycle, "IRQ"},       {info.cycle0, "LATCH"},       {info.cycle14, "BADSMPL"},
                   {info.cycle15, "SPRDMA"},      {info.cycle58, "DISPXFER"},   {info.latchCycle, "DMASTART"},
                   {info.refresh, "REFRESH"}};
    std::string text;
    for (const auto& marker : markers)
        if (marker.on) text = appendFlagWord(text, marker.word);
    return text.empty() ? "-" : text;
}

// A negative number means the cycle has no such column, sprite or byte. Both branches give three
// characters for values up to 999, which keeps the rows aligned.
std::string numberOrDash(int32_t value) {
    std::ostringstream out;
    if (value < 0)
        out << "  -";
    else
        out << std::setw(3) << value;
    return out.str();
}

} // namespace

std::string printRasterFetchMap(const MLMonitorBackend& backend, uint32_t raster) {
    bool valid = false;
    const std::string heading = rasterFetchMapHeading(backend, raster, valid);
    // Past this check backend.vic and its timing are known to be non-null, which the loop relies
    // on.
    if (!valid) return heading;
    const Vic& vic = *backend.vic;
    std::ostringstream out;
    out << heading;
    out << "Cyc BA AEC Owner      Fetch        Mtx Spr Byt Flags\n";
    for (int c = 0; c < vic.timing->cyclesPerLine; ++c) {
        // The zero fill stays set on the stream, so it goes back to a space before the padded
        // names follow.
        const VicBusCycleInfo info = VicBusRecord::of(vic, int(raster), c);
        out << std::setw(2) << std::setfill('0') << c << std::setfill(' ') << "  " << (info.baLow ? "L" : "H") << "  "
            << (info.aecLow ? "L" : "H") << "   " << std::left << std::setw(10) << mapKindName(info.fetchKind) << " "
            << std::setw(12) << busSlotName(int32_t(info.owner)) << std::right << " " << numberOrDash(info.matrixColumn)
            << " " << numberOrDash(info.spriteIndex) << " " << numberOrDash(info.spriteByte) << " " << flagsText(info)
            << "\n";
    }
    return out.str();
}

// The vic command's fetch map, the earlier way: one short line per cycle naming the bus slot that
// owns it.
#include <iomanip>
#include <sstream>

#include "monitor/MLMonitorBackend.h"
#include "monitor/VicReports.h"

std::string printRasterFetchMap(const MLMonitorBackend& backend, uint32_t raster) {
    if (backend.vic == nullptr) return "VIC not available\n";
    const Vic& vic = *backend.vic;
    if (vic.timing == nullptr || raster >= vic.timing->lines)
        return "Invalid raster: " + std::to_string(int32_t(raster)) + "\n";
    std::ostringstream out;
    out << "VIC Raster Fetch Map\n\nRaster: " << raster << "\nBadline: " << (vic.isBadLine(int(raster)) ? "Yes" : "No")
        << "\n\n";
    for (int c = 0; c < vic.timing->cyclesPerLine; ++c)
        out << std::setw(2) << c << ": " << vicBusSlotName(vic.busCycleInfo(int(raster), c).owner) << "\n";
    return out.str();
}

// The vic command's fetch map, the earlier way: one short line per cycle naming the bus slot that
// owns it.
#include <iomanip>
#include <sstream>

#include "monitor/MLMonitorBackend.h"
#include "monitor/VicReports.h"
#include "video/VicBusRecord.h"

std::string printRasterFetchMap(const MLMonitorBackend& backend, uint32_t raster) {
    bool valid = false;
    const std::string heading = rasterFetchMapHeading(backend, raster, valid);
    if (!valid) return heading;
    const Vic& vic = *backend.vic;
    std::ostringstream out;
    out << heading;
    for (int c = 0; c < vic.timing->cyclesPerLine; ++c)
        out << std::setw(2) << c << ": " << vicBusSlotName(VicBusRecord::of(vic, int(raster), c).owner) << "\n";
    return out.str();
}

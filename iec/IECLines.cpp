/*
 * Rebuilds the three pull counts from zero, each set flag adding one to its line.
 */
#include "iec/IECLines.h"

void IECLines::recount(const std::vector<IECDevice>& entries) {
    clkPullCount = dataPullCount = atnPullCount = 0;
    for (const IECDevice& entry : entries) {
        clkPullCount += entry.clkPull;
        dataPullCount += entry.dataPull;
        atnPullCount += entry.atnPull;
    }
}
